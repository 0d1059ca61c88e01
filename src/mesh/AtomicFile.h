#pragma once
// A file written under a temporary name beside its target and renamed over the target only
// when complete, so a failed or interrupted write never leaves a half-written file under the
// target's name, and an existing file keeps its content until the new one is whole.
#include "mesh/FileDescriptor.h"

#include <cstddef>
#include <string>
#include <string_view>

class TAtomicFile {
  public:
    // Creates the temporary file beside path. Throws TVorError ("Cannot create the <kind>
    // <path>: <reason>") when it cannot be created (a missing folder, no permission). kind
    // names the file in every message ("file", "vertex data file").
    explicit TAtomicFile(std::string path, std::string kind = "file");
    // Removes the temporary file unless Commit succeeded.
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    const std::string& Path() const { return path_; }
    // Appends bytes; throws TVorError ("Cannot write the <kind> <path>: <reason>") on a write
    // error (a full disk); the temporary file is removed then.
    void Write(const void* data, std::size_t size);
    void Write(std::string_view text) { Write(text.data(), text.size()); }
    // Closes the temporary file and renames it over the target; throws TVorError ("Cannot
    // write" when closing fails, "Cannot replace" when renaming does) and removes the
    // temporary then.
    void Commit();
    // Bytes written so far.
    std::size_t Size() const { return size_; }

  private:
    [[noreturn]] void Fail(const std::string& what);

    std::string path_;
    std::string kind_;
    std::string temporary_;
    TFileDescriptor file_;
    std::size_t size_ = 0;
    bool committed_ = false;
};
