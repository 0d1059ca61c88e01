#pragma once
// An open POSIX file descriptor owned by one object, and the read and write loops that retry
// after a signal and after short transfers. Every reader and writer of the core that works on
// descriptors (the whole-file buffer, the vertex data file, the files renamed into place) uses
// these, so a descriptor is closed once on every path.
#include <cstddef>
#include <utility>

#include <sys/types.h>

class TFileDescriptor {
  public:
    TFileDescriptor() = default;
    // Takes fd (-1: none).
    explicit TFileDescriptor(int fd) : fd_(fd) {}
    ~TFileDescriptor() { Close(); }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    TFileDescriptor(TFileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    TFileDescriptor& operator=(TFileDescriptor&& other) noexcept
    {
        if (this != &other) {
            Close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    // Closes now; returns close()'s result (0 when there was nothing to close), errno set
    // as close() left it. The object holds no descriptor afterwards.
    int Close();
    // Gives up ownership: returns the descriptor (-1: none), which the caller closes.
    int Release() { return std::exchange(fd_, -1); }

  private:
    int fd_ = -1;
};

// Writes all size bytes; false on an error (errno says which), after writing a part maybe.
bool WriteAll(int fd, const void* data, std::size_t size);
// Reads size bytes unless the file ends first: the number read, or -1 on an error (errno).
ssize_t ReadAll(int fd, void* data, std::size_t size);
