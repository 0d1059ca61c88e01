#include "mesh/AtomicFile.h"

#include "mesh/VorError.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::string TemporaryNameFor(const std::string& path, unsigned attempt)
{
    static std::atomic<unsigned> counter{0};
    return path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(attempt);
}

} // namespace

TAtomicFile::TAtomicFile(std::string path) : path_(std::move(path))
{
    for (unsigned attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temporary_ = TemporaryNameFor(path_, attempt);
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) throw TVorError("Cannot create the file " + path_ + ": " + std::strerror(errno));
}

TAtomicFile::~TAtomicFile()
{
    if (committed_) return;
    if (fd_ >= 0) ::close(fd_);
    ::unlink(temporary_.c_str());
}

void TAtomicFile::Fail(const std::string& what)
{
    const std::string reason = std::strerror(errno);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ::unlink(temporary_.c_str());
    committed_ = true; // nothing left to clean up
    throw TVorError(what + " the file " + path_ + ": " + reason);
}

void TAtomicFile::Write(const void* data, std::size_t size)
{
    if (fd_ < 0) throw TVorError("Cannot write the file " + path_ + ": it is already closed");
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t done = ::write(fd_, p, size);
        if (done < 0) {
            if (errno == EINTR) continue;
            Fail("Cannot write");
        }
        p += done;
        size -= static_cast<std::size_t>(done);
        size_ += static_cast<std::size_t>(done);
    }
}

void TAtomicFile::Commit()
{
    if (fd_ < 0) throw TVorError("Cannot write the file " + path_ + ": it is already closed");
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) Fail("Cannot write");
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) Fail("Cannot replace");
    committed_ = true;
}
