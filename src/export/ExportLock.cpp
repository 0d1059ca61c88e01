#include "export/ExportLock.h"

#include "base/AtomicFile.h"
#include "base/VorError.h"
#include "base/VorPath.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::string ExportLockPath(const std::string& path)
{
    return PathWithoutExtension(path) + ".tarvo-lock";
}

TExportLock::TExportLock(const std::string& path) : lockPath_(ExportLockPath(path))
{
    // A lock file removed by the run that held it between our open and our flock is no
    // lock any more: try again on the one now at the name.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) return;
        int locked = 0;
        while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            const bool busy = errno == EWOULDBLOCK;
            ::close(fd);
            if (!busy) return; // a file system without locks
            throw TVorError("Another export to " + path +
                            " is running; wait until it has ended or choose another name");
        }
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) == 0 && ::stat(lockPath_.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            fd_ = fd;
            RemoveOnSignals(lockPath_);
            return;
        }
        ::close(fd);
    }
}

TExportLock::~TExportLock()
{
    if (fd_ < 0) return;
    ForgetOnSignals(lockPath_);
    // Removed while still held, so no other run can lock the old file after it is gone.
    ::unlink(lockPath_.c_str());
    ::close(fd_);
}
