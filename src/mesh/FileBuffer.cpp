#include "mesh/FileBuffer.h"

#include "mesh/VorError.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kPage = 4096;

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }

  private:
    int fd_;
};

} // namespace

void TFileBuffer::FreeDeleter::operator()(char* p) const
{
    std::free(p);
}

void TFileBuffer::Shrink(std::size_t keepBytes)
{
    if (capacity_ > keepBytes) {
        data_.reset();
        capacity_ = 0;
        size_ = 0;
    }
}

bool TFileBuffer::ReadFile(const std::string& path)
{
    // Non-blocking so that a FIFO cannot hang the open; only regular files are read (a
    // device could deliver bytes without end).
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.Get() < 0) return false;
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;

    size_ = 0;
    // One byte beyond the expected size lets the loop see the end of the file in one read.
    std::size_t wanted = (info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0) + 1;
    for (;;) {
        if (wanted > capacity_) {
            const std::size_t rounded = (wanted + kPage - 1) / kPage * kPage;
            if (rounded < wanted) throw std::bad_alloc();
            void* block = std::aligned_alloc(kPage, rounded);
            if (block == nullptr) throw std::bad_alloc();
            if (size_ > 0) std::memcpy(block, data_.get(), size_);
            data_.reset(static_cast<char*>(block));
            capacity_ = rounded;
        }
        const ssize_t got = ::read(file.Get(), data_.get() + size_, capacity_ - size_);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw TVorError("Cannot read the file " + path + ": " + std::strerror(errno));
        }
        if (got == 0) return true;
        size_ += static_cast<std::size_t>(got);
        // The file grew (or has no size, like a pipe): make room and keep reading.
        if (size_ == capacity_) wanted = capacity_ * 2;
    }
}
