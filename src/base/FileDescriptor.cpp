/*
 * Closes descriptors and moves whole blocks through them, continuing after short transfers and
 * signals. The loops only borrow the descriptor; closing stays with its owner.
 */
#include "base/FileDescriptor.h"

#include <cerrno>

#include <unistd.h>

int TFileDescriptor::Close()
{
    const int result = fd_ >= 0 ? ::close(fd_) : 0;
    // Forgotten even when close fails, so the destructor cannot close a number the system may have
    // reused.
    fd_ = -1;
    return result;
}

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t done = ::write(fd, p, size);
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

ssize_t ReadAll(int fd, void* data, std::size_t size)
{
    auto* p = static_cast<char*>(data);
    std::size_t total = 0;
    while (total < size) {
        const ssize_t got = ::read(fd, p + total, size - total);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        // The file ended early; the caller sees a total below size.
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(total);
}
