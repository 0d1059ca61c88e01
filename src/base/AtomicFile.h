#pragma once
// A file written under a temporary name beside its target and renamed over the target only
// when complete, so a failed or interrupted write never leaves a half-written file under the
// target's name, and an existing file keeps its content until the new one is whole. Several
// files that belong together (a .gltf with its .bin and textures) are committed as a group:
// all are written and closed before the first rename.
#include "base/FileDescriptor.h"

#include <cstddef>
#include <span>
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
    // Closes the temporary file now, so the write is finished here (on a worker, say) and a
    // later Commit only renames; closing again does nothing. Throws TVorError ("Cannot write
    // the <kind> <path>: <reason>") when closing fails, and removes the temporary then.
    void Close();
    // Bytes written so far.
    std::size_t Size() const { return size_; }

    // Commits files in their order, all or none as far as the file system allows: every one
    // is closed first, so a failure to close (a full disk) leaves every target as it was; an
    // existing target is kept under a temporary hard link until every rename is done, so a
    // failed rename puts back the targets replaced before it (a target that did not exist is
    // removed again). Where the file system has no hard links, a target replaced before a
    // failed rename keeps its new, complete content. Throws TVorError naming the file and the
    // system's reason, worded as Commit's; every temporary of the group is removed then. No files:
    // nothing happens.
    static void CommitAll(std::span<TAtomicFile* const> files);

  private:
    [[noreturn]] void Fail(const std::string& what);
    void Discard();

    std::string path_;
    std::string kind_;
    std::string temporary_;
    TFileDescriptor file_;
    std::size_t size_ = 0;
    bool committed_ = false;
};
