/*
 * Loads regular files into one reusable aligned block, or reads pieces of them by offset. The
 * buffer's three read methods open the file through Open, drop the old text by setting size_ to 0,
 * and let Reserve supply room before bytes arrive. They fill the block in one sequential loop, in
 * 4 MiB parts on the thread pool, or as a window that a parser consumes. The parallel read falls
 * back to the sequential one when the file's size changes under it. A view from Text() must not be
 * used after the next read or Shrink.
 */
#include "base/FileBuffer.h"

#include "base/FileDescriptor.h"
#include "base/HugePages.h"
#include "base/InputFile.h"
#include "base/ThreadPool.h"
#include "base/VorError.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include <unistd.h>

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

} // namespace

void TFileBuffer::FreeDeleter::operator()(char* p) const
{
    std::free(p);
}

// The text goes with the block, so Text() is empty afterwards; a block within keepBytes keeps
// both.
void TFileBuffer::Shrink(std::size_t keepBytes)
{
    if (capacity_ > keepBytes) {
        data_.reset();
        capacity_ = 0;
        size_ = 0;
    }
}

namespace {

std::string TooLargeMessage(const std::string& path, std::size_t size, std::size_t maxBytes)
{
    return "The file " + path + " is too large to read: " + std::to_string(size) +
           " bytes, more than " + std::to_string(maxBytes);
}

std::string ReadErrorMessage(const std::string& path, int error)
{
    return "Cannot read the file " + path + ": " + std::strerror(error);
}

} // namespace

void TFileBuffer::Reserve(std::size_t bytes)
{
    if (bytes <= capacity_) return;
    // A large block starts on a huge-page boundary, so all of it can be huge pages.
    const std::size_t align = bytes >= kHugePageWorthBytes ? kHugePage : kPage;
    // aligned_alloc wants a size that is a multiple of the alignment: 5000 bytes become 8192, and
    // 5 MiB become 6 MiB.
    const std::size_t rounded = (bytes + align - 1) / align * align;
    // The sum above wraps around for sizes near the top of the range, which shows as a result
    // smaller than the request.
    if (rounded < bytes) throw std::bad_alloc();
    void* block = std::aligned_alloc(align, rounded);
    if (block == nullptr) throw std::bad_alloc();
    AdviseHugePages(block, rounded);
    // The copy must come before reset, which frees the old block. Only the size_ bytes in use
    // move, so readers that set size_ to 0 first pay for no copy.
    if (size_ > 0) std::memcpy(block, data_.get(), size_);
    data_.reset(static_cast<char*>(block));
    capacity_ = rounded;
}

TFileDescriptor TFileBuffer::Open(const std::string& path, std::size_t& size)
{
    TInputFileInfo info;
    TFileDescriptor file = OpenInputFile(path, info, openProblem_);
    size = static_cast<std::size_t>(info.size);
    return file;
}

bool TFileBuffer::ReadFile(const std::string& path, std::size_t maxBytes)
{
    std::size_t fileSize = 0;
    const TFileDescriptor file = Open(path, fileSize);
    if (!file.IsOpen()) return false;
    if (fileSize > maxBytes) throw TVorError(TooLargeMessage(path, fileSize, maxBytes));

    size_ = 0;
    // One byte beyond the expected size lets the loop see the end of the file in one read.
    std::size_t wanted = fileSize + 1;
    // A file of 4095 bytes gets a 4096-byte block: the first read takes 4095 bytes, and the
    // second, into the spare byte, returns 0 and ends the loop. Reserve does nothing on rounds
    // where wanted has not grown.
    for (;;) {
        Reserve(wanted);
        const ssize_t got = ::read(file.Get(), data_.get() + size_, capacity_ - size_);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw TVorError(ReadErrorMessage(path, errno));
        }
        if (got == 0) return true;
        size_ += static_cast<std::size_t>(got);
        if (size_ > maxBytes) {
            // Empties the buffer before throwing, so Text() does not show the oversized part,
            // while the message still gets the count.
            const std::size_t read = std::exchange(size_, 0);
            throw TVorError(TooLargeMessage(path, read, maxBytes));
        }
        // The file grew (or has no size, like a pipe): make room and keep reading.
        if (size_ == capacity_) wanted = capacity_ * 2;
    }
}

bool TFileBuffer::ReadFileParallel(const std::string& path)
{
    constexpr std::size_t kPart = 4u << 20;
    std::size_t fileSize = 0;
    const TFileDescriptor file = Open(path, fileSize);
    if (!file.IsOpen()) return false;

    size_ = 0;
    Reserve(fileSize + 1);
    // Rounds up, so 9 MiB make three parts, the last of 1 MiB. An empty file makes none and goes
    // straight to the check past the end.
    const std::size_t parts = (fileSize + kPart - 1) / kPart;
    std::atomic<int> error{0};
    std::atomic<bool> changed{false}; // the file is not the size it had: read it in one go
    TThreadPool::Shared().ParallelFor(parts, [&](std::size_t part) {
        std::size_t at = part * kPart;
        const std::size_t stop = std::min(fileSize, at + kPart);
        while (at < stop) {
            // pread takes its own offset and leaves the descriptor's position alone, so the parts
            // can share one descriptor and write to separate ranges of the block.
            const ssize_t got =
                ::pread(file.Get(), data_.get() + at, stop - at, static_cast<off_t>(at));
            if (got < 0) {
                if (errno == EINTR) continue;
                int none = 0;
                // Keeps the first error only: the exchange succeeds while error is still 0. The
                // exception is thrown after the join, on the calling thread.
                error.compare_exchange_strong(none, errno);
                return;
            }
            if (got == 0) {
                changed = true;
                return;
            }
            at += static_cast<std::size_t>(got);
        }
    });
    if (const int e = error.load()) throw TVorError(ReadErrorMessage(path, e));
    if (!changed) {
        // The byte past the end shows whether the file grew while it was read.
        for (;;) {
            const ssize_t got =
                ::pread(file.Get(), data_.get() + fileSize, 1, static_cast<off_t>(fileSize));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw TVorError(ReadErrorMessage(path, errno));
            if (got == 0) {
                // Set only once all parts are in and the end is confirmed; until then Text() stays
                // empty.
                size_ = fileSize;
                return true;
            }
            break;
        }
    }
    // Reached when the file shrank or grew. ReadFile opens it again and starts from the beginning,
    // so nothing read here is kept.
    return ReadFile(path);
}

TFileBuffer::BlockRead TFileBuffer::ReadFileInBlocks(const std::string& path,
                                                     std::size_t blockBytes,
                                                     const BlockParser& parse, std::string& error)
{
    std::size_t fileSize = 0;
    const TFileDescriptor file = Open(path, fileSize);
    if (!file.IsOpen()) return BlockRead::NotOpened;

    size_ = 0;
    // A small file takes only what it needs (plus the byte that shows its end).
    Reserve(std::max<std::size_t>(capacity_, std::min(blockBytes, fileSize + 1)));
    for (;;) {
        bool atEnd = false;
        // Fills the block completely before parsing, since a single read may return less than was
        // asked for.
        while (size_ < capacity_) {
            const ssize_t got = ::read(file.Get(), data_.get() + size_, capacity_ - size_);
            if (got < 0) {
                if (errno == EINTR) continue;
                error = ReadErrorMessage(path, errno);
                size_ = 0;
                return BlockRead::ReadFailed;
            }
            if (got == 0) {
                atEnd = true;
                break;
            }
            size_ += static_cast<std::size_t>(got);
        }
        // Clamped so that a parser claiming more than it was given cannot make size_ - used wrap
        // around.
        const std::size_t used = std::min(parse(Text(), atEnd), size_);
        if (atEnd) {
            size_ = 0;
            return BlockRead::Done;
        }
        if (used == 0) {
            Reserve(capacity_ * 2); // nothing could be used: more text at once
        } else {
            // The unused tail and its new place may overlap, hence memmove. With 8192 bytes held
            // and 8000 used, the last 192 move to the front and the next reads append after them.
            std::memmove(data_.get(), data_.get() + used, size_ - used);
            size_ -= used;
        }
    }
}

TFileParts::TFileParts(const std::string& path) : path_(path)
{
    TInputFileInfo info;
    std::string problem;
    // The descriptor is released from its owner into fd_, so the destructor has to close it. On
    // failure fd_ is -1 and the size stays 0.
    fd_ = OpenInputFile(path, info, problem).Release();
    size_ = static_cast<std::size_t>(info.size);
}

TFileParts::~TFileParts()
{
    TFileDescriptor(fd_).Close();
}

bool TFileParts::IsOpen() const
{
    return fd_ >= 0;
}

// Const and free of shared position, which is what lets several threads call it at once. An offset
// at or past the end gives 0.
std::size_t TFileParts::ReadAt(std::size_t offset, char* to, std::size_t size) const
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd_, to + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            throw TVorError(ReadErrorMessage(path_, errno));
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}
