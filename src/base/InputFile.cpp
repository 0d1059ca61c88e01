/*
 * Opens input files and explains refusals in words. The two text functions build on OpenInputFile,
 * so they accept and reject exactly what a real read would.
 */
#include "base/InputFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

std::string NotRegularReason(mode_t mode)
{
    if (S_ISDIR(mode)) return std::strerror(EISDIR);
    if (S_ISFIFO(mode)) return "Is a FIFO (named pipe), not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "Is a device, not a regular file";
    if (S_ISSOCK(mode)) return "Is a socket, not a regular file";
    return "Is not a regular file";
}

} // namespace

TFileDescriptor OpenInputFile(const std::string& path, TInputFileInfo& info, std::string& reason)
{
    TFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.IsOpen()) {
        reason = std::strerror(errno);
        return file;
    }
    struct stat status {};
    // Checks the opened descriptor rather than the path, so the file examined is the one that will
    // be read.
    if (::fstat(file.Get(), &status) != 0) {
        // Taken before Close, which may change errno.
        reason = std::strerror(errno);
        file.Close();
        return file;
    }
    if (!S_ISREG(status.st_mode)) {
        reason = NotRegularReason(status.st_mode);
        file.Close();
        return file;
    }
    info.size = status.st_size > 0 ? static_cast<uint64_t>(status.st_size) : 0;
    reason.clear();
    return file;
}

std::string InputFileProblem(const std::string& path)
{
    TInputFileInfo info;
    std::string reason;
    // The returned descriptor is a temporary and closes at the end of this statement.
    OpenInputFile(path, info, reason);
    return reason;
}

std::string InputFileError(const std::string& path)
{
    struct stat status {};
    // lstat does not follow links, so a link whose target is gone is not reported as missing; it
    // gets the "Cannot read" text with the system's reason.
    if (::lstat(path.c_str(), &status) != 0 && errno == ENOENT)
        return "The file " + path + " does not exist";
    const std::string reason = InputFileProblem(path);
    return reason.empty() ? "" : "Cannot read the file " + path + ": " + reason;
}
