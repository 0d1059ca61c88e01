#pragma once
// Outputs of tarvo-batch that may be a stream instead of a file: "-" for standard output, or
// an existing character device or FIFO (/dev/stdout, a named pipe a script reads), reached
// through links as well. Those are written into as they are; replacing them with a renamed
// file would turn /dev/stdout into a regular file (as root) or fill a folder nobody reads.
#include <string>
#include <string_view>

// True for "-", for a name of one of the program's descriptors (/dev/stdout, /dev/fd/3:
// written into that descriptor) and for a character device or FIFO at path.
bool IsStreamOutput(const std::string& path);

// Writes bytes to path: straight into a stream output; into any other path whole or not at
// all (TAtomicFile), a link there replaced. A block device, folder or socket at path is
// refused. Throws TVorError ("Cannot write the file <path>: <reason>", or "Cannot write to
// standard output: <reason>").
void WriteOutputFile(const std::string& path, std::string_view bytes);
