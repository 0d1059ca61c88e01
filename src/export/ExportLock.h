#pragma once
// One export per file at a time. Two runs writing the same files at once would mix them (the
// .gltf of one with the .bin of the other), so an export holds an exclusive lock (flock) on
// "<NAME>.tarvo-lock" for every NAME among its files' names without their extensions (the main
// file's, a texture copy's, the .3ds's), beside them, while it works, and removes them when
// done: two exports that share any file (a .pc2 and an .mdd to one stem share NAME.obj) share a
// lock. A second export fails at once, with a message that says why, before it writes
// anything; so does an export whose lock cannot be made or taken (a folder, a link or a file
// of another user at the lock's name, a folder that takes no new files): an export never runs
// unlocked. The lock ends with the process, however it ends; a lock file left by a killed run
// is taken over and removed by the next, which also finishes the killed run's interrupted
// commit (see base/CommitRecord.h) before its own work.
#include <string>
#include <vector>

// The lock file of an export to path.
std::string ExportLockPath(const std::string& path);

class TExportLock {
  public:
    // Takes the lock for an export to path, whose files are outputs (path among them or not).
    // Throws TVorError ("Another export to <path> is running; ...") when another holds one of
    // the locks, and ("Cannot lock the export to <path>: <lock>: <reason>") when one cannot be
    // made or taken.
    explicit TExportLock(const std::string& path, std::vector<std::string> outputs = {});
    // Removes the lock files and releases the locks.
    ~TExportLock();
    TExportLock(const TExportLock&) = delete;
    TExportLock& operator=(const TExportLock&) = delete;

  private:
    void Take(const std::string& path, const std::string& lockPath);
    void Release();

    struct THeld {
        std::string Path;
        int Fd = -1;
    };
    std::vector<THeld> held_;
};
