#pragma once
// One export per name at a time. Two runs writing the same files at once would mix them (the
// .gltf of one with the .bin of the other), so an export holds an exclusive lock (flock) on
// "<NAME>.tarvo-lock" beside its main file while it works, NAME being the main file's path
// without its extension (every file of an export, texture copies included, starts with it),
// and removes it when done. A second export of that name fails at once, with a message that
// says why, before it writes anything. The lock ends with the process, however it ends; a
// lock file left by a killed run is taken over and removed by the next.
#include <string>

// The lock file of an export to path.
std::string ExportLockPath(const std::string& path);

class TExportLock {
  public:
    // Takes the lock for an export to path. Throws TVorError ("Another export to <path> is
    // running; ...") when another holds it. Where no lock file can be made (a folder that
    // takes no new files) nothing is locked: the export itself then fails with its message.
    explicit TExportLock(const std::string& path);
    // Removes the lock file and releases the lock.
    ~TExportLock();
    TExportLock(const TExportLock&) = delete;
    TExportLock& operator=(const TExportLock&) = delete;

  private:
    std::string lockPath_;
    int fd_ = -1;
};
