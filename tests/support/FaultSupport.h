#pragma once
// Ways to make writes fail without special privileges, for tests that check what a failure
// leaves behind: a per-process file size limit (writes past it fail with EFBIG, like a full
// disk), and, where the test may mount, a tiny or read-only tmpfs.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <csignal>
#include <cstdio>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tarvo_test {

// While alive, no regular file of this process can grow past bytes: the write that would
// cross the limit fails (EFBIG; SIGXFSZ is ignored meanwhile). Pipes and terminals are not
// affected, so test output still flows.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool Active() const { return active_; }

  private:
    rlimit saved_{};
    void (*previousHandler_)(int) = SIG_DFL;
    bool active_ = false;
};

// A tmpfs mounted on dir for the lifetime of the object, if this process may mount
// (root in a sandbox that allows it). Mounted() says whether it worked.
class TmpfsMount {
  public:
    TmpfsMount(const std::filesystem::path& dir, const std::string& options) : dir_(dir.string())
    {
        std::filesystem::create_directories(dir);
        mounted_ = ::mount("tarvo-test", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                           options.c_str()) == 0;
    }
    ~TmpfsMount()
    {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;
    bool Mounted() const { return mounted_; }
    // Makes the mounted file system read-only (for everybody, root included).
    bool MakeReadOnly()
    {
        return mounted_ && ::mount("tarvo-test", dir_.c_str(), "tmpfs",
                                   MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
    }

  private:
    std::string dir_;
    bool mounted_ = false;
};

// Fills the file system of dir to the last byte with dir/filler.
inline void FillUp(const std::filesystem::path& dir)
{
    std::FILE* f = std::fopen((dir / "filler").c_str(), "wb");
    if (f == nullptr) return;
    std::setvbuf(f, nullptr, _IONBF, 0);
    static const char block[512] = {};
    while (std::fwrite(block, 1, sizeof block, f) == sizeof block) {
    }
    while (std::fwrite(block, 1, 1, f) == 1) {
    }
    std::fclose(f);
}

// Makes dir (already holding its files) refuse new files: by its permission bits for an
// ordinary user, by a read-only tmpfs over a copy of it for root (whom the bits do not
// stop). Null when neither is possible here; the caller skips then.
class ReadOnlyFolder {
  public:
    explicit ReadOnlyFolder(const std::filesystem::path& dir) : dir_(dir)
    {
        namespace fs = std::filesystem;
        if (::geteuid() != 0) {
            fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec |
                                     fs::perms::group_read | fs::perms::group_exec);
            ready_ = true;
            chmodded_ = true;
            return;
        }
        const fs::path stash = dir.string() + ".contents";
        fs::rename(dir, stash);
        mount_ = std::make_unique<TmpfsMount>(dir, "size=16m");
        if (!mount_->Mounted()) {
            mount_.reset();
            fs::remove_all(dir);
            fs::rename(stash, dir);
            return;
        }
        for (const auto& entry : fs::directory_iterator(stash))
            fs::copy(entry.path(), dir / entry.path().filename(), fs::copy_options::recursive);
        fs::remove_all(stash);
        ready_ = mount_->MakeReadOnly();
    }
    ~ReadOnlyFolder()
    {
        namespace fs = std::filesystem;
        if (chmodded_) fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    bool Ready() const { return ready_; }

  private:
    std::filesystem::path dir_;
    std::unique_ptr<TmpfsMount> mount_;
    bool ready_ = false;
    bool chmodded_ = false;
};

} // namespace tarvo_test
