#include "export/ExportLock.h"

#include "base/AtomicFile.h"
#include "base/CommitRecord.h"
#include "base/VorError.h"
#include "base/VorPath.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Why the lock file at lockPath cannot be opened (errno from the open).
std::string OpenProblem(const std::string& lockPath, int error)
{
    struct stat status {};
    if (::lstat(lockPath.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return "it is a folder, not a lock file";
        if (S_ISLNK(status.st_mode)) return "it is a link, not a lock file";
        if (S_ISREG(status.st_mode) && status.st_uid != ::geteuid())
            return "it belongs to another user";
        if (!S_ISREG(status.st_mode)) return "it is not a regular file";
    }
    return std::strerror(error);
}

} // namespace

std::string ExportLockPath(const std::string& path)
{
    return SidecarPath(PathWithoutExtension(path), ".tarvo-lock");
}

TExportLock::TExportLock(const std::string& path, std::vector<std::string> outputs)
{
    outputs.push_back(path);
    std::vector<std::string> locks;
    for (const std::string& output : outputs)
        locks.push_back(ExportLockPath(output));
    std::sort(locks.begin(), locks.end());
    locks.erase(std::unique(locks.begin(), locks.end()), locks.end());
    try {
        for (const std::string& lock : locks)
            Take(path, lock);
        // A run killed in the middle of its renames left its commit for the next to finish.
        for (const std::string& lock : locks)
            RecoverCommit(CommitRecordPath(lock));
    } catch (...) {
        Release();
        throw;
    }
}

void TExportLock::Take(const std::string& path, const std::string& lockPath)
{
    const std::string cannot = "Cannot lock the export to " + path + ": " + lockPath + ": ";
    // A lock file removed by the run that held it between our open and our flock is no
    // lock any more: try again on the one now at the name.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            const int error = errno;
            // No folder: the export's own file is what cannot be made.
            if (error == ENOENT)
                throw TVorError("Cannot create the file " + path + ": " + std::strerror(error));
            throw TVorError(cannot + OpenProblem(lockPath, error));
        }
        // Another user's lock is theirs to remove, even where this user could open it.
        if (struct stat owner{}; ::fstat(fd, &owner) == 0 && owner.st_uid != ::geteuid()) {
            ::close(fd);
            throw TVorError(cannot + "it belongs to another user");
        }
        int locked = 0;
        while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            const int error = errno;
            ::close(fd);
            if (error != EWOULDBLOCK) throw TVorError(cannot + std::strerror(error));
            throw TVorError("Another export to " + path +
                            " is running; wait until it has ended or choose another name");
        }
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) == 0 && ::lstat(lockPath.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            held_.push_back({lockPath, fd});
            RemoveOnSignals(lockPath);
            return;
        }
        ::close(fd);
    }
    throw TVorError(cannot + "another program keeps replacing it");
}

void TExportLock::Release()
{
    for (const THeld& lock : held_) {
        ForgetOnSignals(lock.Path);
        // Removed while still held, so no other run can lock the old file after it is gone.
        ::unlink(lock.Path.c_str());
        ::close(lock.Fd);
    }
    held_.clear();
}

TExportLock::~TExportLock()
{
    Release();
}
