#include "export/max/ChunkFileWriter.h"

#include "base/AtomicFile.h"
#include "base/VorError.h"

#include <algorithm>
#include <new>

namespace {

// The position from, offset: -1 when it lies before 0 or past end.
int64_t SeekTarget(long offset, TSeekFrom from, uint64_t pos, uint64_t end)
{
    const int64_t base = from == TSeekFrom::Start     ? 0
                         : from == TSeekFrom::Current ? static_cast<int64_t>(pos)
                                                      : static_cast<int64_t>(end);
    const int64_t target = base + offset;
    return target < 0 || static_cast<uint64_t>(target) > end ? -1 : target;
}

} // namespace

TChunkFileWriter::TChunkFileWriter(TAtomicFile& file)
    : file_(file), origin_(file.Size()),
      buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize))
{
}

long TChunkFileWriter::Seek(long offset, TSeekFrom from)
{
    const int64_t target = SeekTarget(offset, from, pos_, end_);
    if (target < 0) return -1;
    pos_ = static_cast<uint64_t>(target);
    return 0;
}

bool TChunkFileWriter::Finish()
{
    FlushBuffer();
    return !failed_;
}

std::size_t TChunkFileWriter::WriteSlow(const char* bytes, std::size_t size)
{
    if (pos_ == end_ && pos_ == start_ + length_ && size >= kDirectSize) {
        // A whole array at the end of the file: straight from the caller's memory.
        FlushBuffer();
        if (failed_ || !WriteAt(start_, bytes, size)) return 0;
        start_ += size;
        pos_ = end_ = start_;
        return size;
    }
    std::size_t left = size;
    if (pos_ < start_) { // patching bytes already in the file
        const auto n = static_cast<std::size_t>(std::min<uint64_t>(left, start_ - pos_));
        if (!WriteAt(pos_, bytes, n)) return 0;
        pos_ += n;
        bytes += n;
        left -= n;
    }
    while (left > 0) {
        const auto offset = static_cast<std::size_t>(pos_ - start_);
        if (offset >= kBufferSize) {
            FlushBuffer();
            continue;
        }
        const std::size_t n = std::min(left, kBufferSize - offset);
        std::memcpy(buffer_.get() + offset, bytes, n);
        length_ = std::max(length_, offset + n);
        pos_ += n;
        bytes += n;
        left -= n;
        if (pos_ > end_) end_ = pos_;
        if (failed_) return 0;
    }
    return size;
}

bool TChunkFileWriter::WriteAt(uint64_t at, const char* bytes, std::size_t n)
{
    if (failed_) return false;
    try {
        // The file's end, or bytes already in it: WriteSlow patches only those.
        if (origin_ + at == file_.Size())
            file_.Write(bytes, n);
        else
            file_.WriteAt(origin_ + at, bytes, n);
        return true;
    } catch (const TVorError& error) {
        // lib3ds is C: nothing may be thrown through it, so the failure waits in here.
        failed_ = true;
        error_ = error.what();
        return false;
    }
}

void TChunkFileWriter::FlushBuffer()
{
    if (length_ > 0) WriteAt(start_, buffer_.get(), length_);
    start_ += length_;
    length_ = 0;
}

std::size_t TMemoryStream::Write(const void* data, std::size_t size)
{
    if (failed_) return 0;
    try {
        if (pos_ + size > Bytes.size()) Bytes.resize(pos_ + size);
    } catch (const std::bad_alloc&) {
        failed_ = true; // nothing may be thrown through lib3ds
        return 0;
    }
    std::memcpy(Bytes.data() + pos_, data, size);
    pos_ += size;
    return size;
}

long TMemoryStream::Seek(long offset, TSeekFrom from)
{
    const int64_t target = SeekTarget(offset, from, pos_, Bytes.size());
    if (target < 0) return -1;
    pos_ = static_cast<std::size_t>(target);
    return 0;
}
