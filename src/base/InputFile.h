#pragma once
// Opening a file that the work reads. Every input is opened non-blocking, so a FIFO or a
// device named as a frame cannot hang the program, and only regular files are taken: a FIFO
// or a device could deliver bytes without end, and a folder holds none.
#include "base/FileDescriptor.h"

#include <cstdint>
#include <string>

// What an input that opened is.
struct TInputFileInfo {
    uint64_t size = 0;
};

// The open descriptor of path when it is a regular file; otherwise none, and reason says why:
// the system's reason ("No such file or directory", "Permission denied", "Is a directory"),
// or what the path names instead ("Is a FIFO (named pipe), not a regular file", "Is a device,
// not a regular file", "Is a socket, not a regular file").
TFileDescriptor OpenInputFile(const std::string& path, TInputFileInfo& info, std::string& reason);

// OpenInputFile's reason for path; "" when it opens as a regular file (it is closed again).
std::string InputFileProblem(const std::string& path);

// The error text of an input that cannot be read: "The file PATH does not exist" when nothing
// is there, "Cannot read the file PATH: REASON" otherwise; "" when it opens as a regular file.
std::string InputFileError(const std::string& path);
