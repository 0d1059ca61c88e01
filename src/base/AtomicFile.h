#pragma once
// A file written under a temporary name beside its target and renamed over the target only
// when complete, so a failed or interrupted write never leaves a half-written file under the
// target's name, and an existing file keeps its content until the new one is whole. Several
// files that belong together (a .gltf with its .bin and textures) are committed as a group:
// all are written and closed before the first rename.
//
// Temporary names are "<target>.tmp<pid>-<n>-<attempt>". A symlink at the target's name is
// replaced by the new file, never written through; a FIFO, device or socket there is refused
// when the file is made, before anything is written.
//
// Durability: by default each file is flushed to the disk (fsync) before it is renamed, and
// the folders of a committed group after the renames, so a power cut right after Commit
// leaves the new files or the old ones, never empty or cut ones. A file that can be made again
// from its inputs (a cache) may skip this with SetSynced(false). The cost is measured in
// bench/export_bench.cpp.
//
// Leftovers: RemoveTemporariesOnSignals (called at the start of each program) removes the
// temporaries of this process on SIGINT, SIGTERM and SIGHUP; a new TAtomicFile removes the
// temporaries of its own target left by processes that are no longer running.
#include "base/FileDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class TAtomicFile {
  public:
    // Creates the temporary file beside path. Throws TVorError ("Cannot create the <kind>
    // <path>: <reason>") when it cannot be created (a missing folder, no permission, a FIFO or
    // device at path). kind names the file in every message ("file", "vertex data file");
    // cannotCreate, when given, replaces "Cannot create the <kind> <path>" in that message.
    explicit TAtomicFile(std::string path, std::string kind = "file",
                         std::string cannotCreate = {});
    // Removes the temporary file unless Commit succeeded.
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    const std::string& Path() const { return path_; }
    // Appends bytes; throws TVorError ("Cannot write the <kind> <path>: <reason>") on a write
    // error (a full disk); the temporary file is removed then.
    void Write(const void* data, std::size_t size);
    void Write(std::string_view text) { Write(text.data(), text.size()); }
    // Overwrites bytes already written (offset + size at most Size()), for formats whose
    // sizes are filled in after their content. Fails as Write does.
    void WriteAt(std::uint64_t offset, const void* data, std::size_t size);
    // false: no fsync before the rename (for files that can be made again).
    void SetSynced(bool synced) { synced_ = synced; }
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
    // failed rename keeps its new, complete content. A signal that asks the program to end
    // waits until the renames are done. Throws TVorError naming the file and the system's
    // reason, worded as Commit's; every temporary of the group is removed then. No files:
    // nothing happens.
    static void CommitAll(std::span<TAtomicFile* const> files);

    // How temporaries are closed: ::close, unless a test puts in a failure. Returns the one
    // in place before.
    using CloseFunction = int (*)(int fd);
    static CloseFunction SetCloseFunction(CloseFunction close);

  private:
    [[noreturn]] void Fail(const std::string& what);
    void Discard();
    void CloseTemporary();

    std::string path_;
    std::string kind_;
    std::string temporary_;
    TFileDescriptor file_;
    std::size_t size_ = 0;
    bool committed_ = false;
    bool synced_ = true;
};

// Why no file can be written under path: "it is a folder, not a regular file" (or a FIFO, a
// device, a socket). Empty when nothing, a regular file or a symlink is there (a symlink is
// replaced, not followed). Exports check their outputs with it before any work.
// A name for one of this process's descriptors (/dev/stdout, /dev/stderr, /dev/stdin,
// /dev/fd/N, /proc/self/fd/N) is refused as well: "it names a descriptor of the program,
// not a file" (renaming over /dev/stdout would replace it for every program), and so is any
// name in /dev, /proc or /sys: "it is in /dev, a folder of the system, not of files".
std::string OutputObstacle(const std::string& path);
// The descriptor such a name stands for, or -1.
int DescriptorNamed(const std::string& path);

// From now on SIGINT, SIGTERM and SIGHUP remove every temporary file of this process and then
// end it as the signal would have (a handler wakes a thread that cleans up). Call it at the
// start of main. Calling it again does nothing.
void RemoveTemporariesOnSignals();
// Other files of this process that those signals remove too while they are registered (a
// lock file beside an export); Forget before removing or keeping the file.
void RemoveOnSignals(const std::string& path);
void ForgetOnSignals(const std::string& path);
