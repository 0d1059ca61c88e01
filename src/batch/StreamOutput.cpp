#include "batch/StreamOutput.h"

#include "base/AtomicFile.h"
#include "base/FileDescriptor.h"
#include "base/VorError.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsStream(const struct stat& status)
{
    return S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode);
}

} // namespace

bool IsStreamOutput(const std::string& path)
{
    struct stat status {};
    return path == "-" || DescriptorNamed(path) >= 0 ||
           (::stat(path.c_str(), &status) == 0 && IsStream(status));
}

void WriteOutputFile(const std::string& path, std::string_view bytes)
{
    // The program's own descriptor, wherever it leads (a terminal, a pipe, a file the shell
    // opened): written where it stands, as the shell's own redirection would.
    if (const int fd = path == "-" ? STDOUT_FILENO : DescriptorNamed(path); fd >= 0) {
        std::cout.flush(); // what was printed before comes first
        if (!WriteAll(fd, bytes.data(), bytes.size()))
            throw TVorError((path == "-" ? std::string("Cannot write to standard output")
                                         : "Cannot write the file " + path) +
                            ": " + std::strerror(errno));
        return;
    }
    if (IsStreamOutput(path)) {
        // A FIFO waits here for its reader, as any writer into it does.
        TFileDescriptor out(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
        if (!out.IsOpen() || !WriteAll(out.Get(), bytes.data(), bytes.size()))
            throw TVorError("Cannot write the file " + path + ": " + std::strerror(errno));
        return;
    }
    // Neither a folder nor a block device or socket, even behind a link: said in the words
    // every output check uses (OutputObstacle) for what the link leads to.
    if (struct stat status{}; ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::canonical(path, ec);
        std::string why = ec ? std::string() : OutputObstacle(target.string());
        if (why.empty()) why = "it is not a regular file";
        throw TVorError("Cannot write the file " + path + ": " + why);
    }
    TAtomicFile file(path);
    file.Write(bytes);
    file.Commit();
}
