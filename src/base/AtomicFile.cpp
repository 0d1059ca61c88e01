#include "base/AtomicFile.h"

#include "base/CommitRecord.h"
#include "base/VorError.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_set>
#include <vector>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryMark = ".tmp";
// The longest a file name may be, and the longest suffix a temporary adds to its target's
// (".tmp" + pid + "-" + counter + "-" + attempt).
constexpr std::size_t kMaxFileName = NAME_MAX;
constexpr std::size_t kMaxTemporarySuffix = 4 + 10 + 1 + 10 + 1 + 2;

// The part of a target's file name its temporaries start with: all of it, or its start when
// the suffix would make a name too long, so every legal name has temporaries.
std::string TemporaryStem(const std::string& fileName)
{
    if (fileName.size() + kMaxTemporarySuffix <= kMaxFileName) return fileName;
    return fileName.substr(0, kMaxFileName - kMaxTemporarySuffix);
}

std::string TemporaryNameFor(const std::string& path, unsigned attempt)
{
    static std::atomic<unsigned> counter{0};
    const fs::path target(path);
    const std::string name = TemporaryStem(target.filename().string());
    const std::string folder = path.substr(0, path.size() - target.filename().string().size());
    return folder + name + std::string(kTemporaryMark) + std::to_string(::getpid()) + "-" +
           std::to_string(counter++) + "-" + std::to_string(attempt);
}

std::atomic<TAtomicFile::CloseFunction> closeFunction{&::close};

// The temporaries of this process that exist now (or are about to), for the signal cleanup.
// Recursive: a commit holds it across its renames and discards what failed meanwhile.
std::recursive_mutex& RegistryMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}
std::unordered_set<std::string>& LiveTemporaries()
{
    static std::unordered_set<std::string> live;
    return live;
}
void Unregister(const std::string& name)
{
    const std::lock_guard lock(RegistryMutex());
    LiveTemporaries().erase(name);
}
void RemoveTemporary(const std::string& name)
{
    ::unlink(name.c_str());
    Unregister(name);
}

// The target a temporary name belongs to and the process that made it, when name is one.
bool ParseTemporaryName(const std::string& name, std::string& target, pid_t& pid)
{
    const std::size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string::npos || mark == 0) return false;
    // <pid>-<n>-<attempt>: three numbers
    long long numbers[3] = {};
    std::size_t at = mark + kTemporaryMark.size();
    for (int i = 0; i < 3; ++i) {
        const std::size_t start = at;
        while (at < name.size() && name[at] >= '0' && name[at] <= '9' && at - start < 18)
            numbers[i] = numbers[i] * 10 + (name[at++] - '0');
        if (at == start) return false;
        if (i < 2 && (at >= name.size() || name[at++] != '-')) return false;
    }
    if (at != name.size() || numbers[0] <= 0 || numbers[0] > INT32_MAX) return false;
    target = name.substr(0, mark);
    pid = static_cast<pid_t>(numbers[0]);
    return true;
}

bool IsRunning(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Removes the temporaries of path's name left by processes that no longer run. Each folder
// is read once per process (a project writes hundreds of files into one folder); what it
// holds for other names waits until one of them is written.
void RemoveStaleTemporaries(const std::string& path)
{
    static std::mutex mutex;
    // folder -> target name -> stale temporaries
    static std::map<std::string, std::map<std::string, std::vector<std::string>>> stale;
    const fs::path target(path);
    const std::string folder = target.parent_path().string();
    const std::string name = TemporaryStem(target.filename().string());
    std::vector<std::string> remove;
    {
        const std::lock_guard lock(mutex);
        auto known = stale.find(folder);
        if (known == stale.end()) {
            known = stale.emplace(folder, std::map<std::string, std::vector<std::string>>{}).first;
            std::error_code error;
            std::vector<fs::path> leftovers;
            std::set<fs::path> kept; // listed by a commit record: an export's only copy
            for (fs::directory_iterator it(folder.empty() ? "." : folder, error), end;
                 !error && it != end; it.increment(error)) {
                const std::string entry = it->path().filename().string();
                std::string of;
                pid_t pid = 0;
                if (ParseTemporaryName(entry, of, pid) && pid != ::getpid() && !IsRunning(pid))
                    leftovers.push_back(it->path());
                if (IsCommitRecordName(entry))
                    for (const std::string& file : FilesOfCommitRecord(it->path().string()))
                        kept.insert(fs::path(file).filename());
            }
            for (const fs::path& leftover : leftovers) {
                if (kept.contains(leftover.filename())) continue;
                std::string of;
                pid_t pid = 0;
                ParseTemporaryName(leftover.filename().string(), of, pid);
                known->second[of].push_back(leftover.string());
            }
        }
        if (const auto mine = known->second.find(name); mine != known->second.end()) {
            remove = std::move(mine->second);
            known->second.erase(mine);
        }
    }
    for (const std::string& file : remove)
        ::unlink(file.c_str());
}

// Flushes a folder's entries (the renames) to the disk; file systems that cannot are left so.
void SyncFolder(const std::string& folder)
{
    TFileDescriptor dir(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.IsOpen()) ::fsync(dir.Get());
}

} // namespace

int DescriptorNamed(const std::string& path)
{
    if (path == "/dev/stdin") return 0;
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    for (const std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
        if (!path.starts_with(folder) || path.size() == folder.size()) continue;
        int fd = 0;
        for (std::size_t i = folder.size(); i < path.size(); ++i) {
            if (path[i] < '0' || path[i] > '9' || fd > 1000000) return -1;
            fd = fd * 10 + (path[i] - '0');
        }
        return fd;
    }
    return -1;
}

namespace {

// "/dev" when path's folder (its links followed) is /dev, /proc or /sys or inside one: the
// kernel's folders hold devices and views of the running system, and a file made there is
// lost or, as root, clutters /dev. /dev/shm and /dev/mqueue hold ordinary files. "" else.
std::string SystemFolderOf(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path folder =
        std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec).parent_path(), ec);
    if (ec) return {};
    const std::string text = folder.string();
    for (const char* shared : {"/dev/shm", "/dev/mqueue"})
        if (text == shared || text.starts_with(std::string(shared) + "/")) return {};
    for (const char* system : {"/dev", "/proc", "/sys"})
        if (text == system || text.starts_with(std::string(system) + "/")) return system;
    return {};
}

} // namespace

std::string OutputObstacle(const std::string& path)
{
    if (DescriptorNamed(path) >= 0) return "it names a descriptor of the program, not a file";
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (const std::string system = SystemFolderOf(path); !system.empty())
            return "it is in " + system + ", a folder of the system, not of files";
        return {};
    }
    if (S_ISDIR(status.st_mode)) return "it is a folder, not a regular file";
    if (S_ISFIFO(status.st_mode)) return "it is a FIFO, not a regular file";
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return "it is a device, not a regular file";
    if (S_ISSOCK(status.st_mode)) return "it is a socket, not a regular file";
    if (const std::string system = SystemFolderOf(path); !system.empty())
        return "it is in " + system + ", a folder of the system, not of files";
    return {};
}

TAtomicFile::CloseFunction TAtomicFile::SetCloseFunction(CloseFunction close)
{
    return closeFunction.exchange(close ? close : &::close);
}

TAtomicFile::TAtomicFile(std::string path, std::string kind, std::string cannotCreate)
    : path_(std::move(path)), kind_(std::move(kind))
{
    if (cannotCreate.empty()) cannotCreate = "Cannot create the " + kind_ + " " + path_;
    if (const std::size_t length = fs::path(path_).filename().string().size();
        length > kMaxFileName)
        throw TVorError(cannotCreate + ": its name has " + std::to_string(length) +
                        " bytes, more than the " + std::to_string(kMaxFileName) +
                        " a file name may have");
    // A folder is left to the rename, which refuses it (and names it) without any risk.
    if (struct stat status{}; ::lstat(path_.c_str(), &status) == 0 && !S_ISDIR(status.st_mode))
        if (const std::string obstacle = OutputObstacle(path_); !obstacle.empty())
            throw TVorError(cannotCreate + ": " + obstacle);
    RemoveStaleTemporaries(path_);
    int error = 0;
    for (unsigned attempt = 0; attempt < 100 && !file_.IsOpen(); ++attempt) {
        temporary_ = TemporaryNameFor(path_, attempt);
        // Registered before it exists, under the lock the signal cleanup takes: a signal
        // never finds a temporary it does not know.
        const std::lock_guard lock(RegistryMutex());
        LiveTemporaries().insert(temporary_);
        file_ = TFileDescriptor(
            ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        error = errno;
        if (!file_.IsOpen()) LiveTemporaries().erase(temporary_);
        if (!file_.IsOpen() && error != EEXIST) break;
    }
    if (!file_.IsOpen()) throw TVorError(cannotCreate + ": " + std::strerror(error));
}

TAtomicFile::~TAtomicFile()
{
    if (committed_) return;
    file_.Close();
    RemoveTemporary(temporary_);
}

void TAtomicFile::Fail(const std::string& what)
{
    const std::string reason = std::strerror(errno);
    file_.Close();
    RemoveTemporary(temporary_);
    committed_ = true; // nothing left to clean up
    throw TVorError(what + " the " + kind_ + " " + path_ + ": " + reason);
}

void TAtomicFile::Write(const void* data, std::size_t size)
{
    if (!file_.IsOpen())
        throw TVorError("Cannot write the " + kind_ + " " + path_ + ": it is already closed");
    if (!WriteAll(file_.Get(), data, size)) Fail("Cannot write");
    size_ += size;
}

void TAtomicFile::WriteAt(std::uint64_t offset, const void* data, std::size_t size)
{
    if (!file_.IsOpen())
        throw TVorError("Cannot write the " + kind_ + " " + path_ + ": it is already closed");
    if (offset > size_ || size > size_ - offset)
        throw TVorError("Cannot write the " + kind_ + " " + path_ +
                        ": a patch past the bytes written");
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t done = ::pwrite(file_.Get(), bytes, size, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) Fail("Cannot write");
        bytes += done;
        offset += static_cast<std::uint64_t>(done);
        size -= static_cast<std::size_t>(done);
    }
}

void TAtomicFile::Commit()
{
    TAtomicFile* const self = this;
    CommitAll(std::span(&self, 1));
}

void TAtomicFile::CloseTemporary()
{
    if (!file_.IsOpen()) return;
    // EINVAL: the file system has nothing to flush (it keeps no data on a disk).
    if (synced_ && ::fsync(file_.Get()) != 0 && errno != EINVAL) Fail("Cannot write");
    // A failing close may still have given up the descriptor: it is never closed twice.
    if (closeFunction.load()(file_.Release()) != 0) Fail("Cannot write");
}

void TAtomicFile::Close()
{
    // Committed, or given up after a failure: nothing is left to close or rename.
    if (committed_)
        throw TVorError("Cannot write the " + kind_ + " " + path_ + ": it is already closed");
    CloseTemporary();
}

void TAtomicFile::Discard()
{
    if (committed_) return;
    file_.Close();
    RemoveTemporary(temporary_);
    committed_ = true;
}

void TAtomicFile::CommitAll(std::span<TAtomicFile* const> files)
{
    const auto discardAll = [&files] {
        for (TAtomicFile* file : files)
            file->Discard();
    };
    try {
        for (TAtomicFile* file : files)
            file->Close();
    } catch (...) {
        discardAll();
        throw;
    }

    // A group of several files is recorded before its first rename, so a run killed between
    // the renames is finished by the next one (see CommitRecord.h).
    const bool recorded = files.size() > 1;
    const std::string record = recorded ? CommitRecordPath(files.back()->path_) : std::string();
    if (recorded) {
        try {
            RecoverCommit(record);
        } catch (...) {
            discardAll();
            throw;
        }
    }
    const bool anySynced = std::any_of(files.begin(), files.end(),
                                       [](const TAtomicFile* file) { return file->synced_; });

    // From the first backup to the last rename, a signal waits: the group ends whole.
    std::unique_lock lock(RegistryMutex());
    // The previous content of each target but the last, which no later rename can fail after.
    struct TBackup {
        std::string Name; // empty: none kept
        bool TargetExisted = true;
    };
    std::vector<TBackup> backups(files.size());
    for (std::size_t i = 0; i + 1 < files.size(); ++i) {
        const std::string& target = files[i]->path_;
        for (unsigned attempt = 0; attempt < 100; ++attempt) {
            const std::string name = TemporaryNameFor(target, attempt);
            LiveTemporaries().insert(name);
            if (::link(target.c_str(), name.c_str()) == 0) {
                backups[i].Name = name;
                break;
            }
            LiveTemporaries().erase(name);
            if (errno == ENOENT) backups[i].TargetExisted = false;
            if (errno != EEXIST) break; // no hard links here: the target cannot be put back
        }
    }
    const auto removeBackups = [&backups] {
        for (const TBackup& backup : backups)
            if (!backup.Name.empty()) RemoveTemporary(backup.Name);
    };
    if (recorded) {
        std::vector<TCommitEntry> entries;
        for (std::size_t i = 0; i < files.size(); ++i)
            entries.push_back(
                {files[i]->path_, files[i]->temporary_, backups[i].Name, backups[i].TargetExisted});
        try {
            WriteCommitRecord(record, entries, anySynced);
        } catch (...) {
            removeBackups();
            discardAll();
            throw;
        }
    }

    bool synced = false;
    for (std::size_t i = 0; i < files.size(); ++i) {
        TAtomicFile& file = *files[i];
        if (::rename(file.temporary_.c_str(), file.path_.c_str()) == 0) {
            file.committed_ = true;
            LiveTemporaries().erase(file.temporary_);
            synced = synced || file.synced_;
            continue;
        }
        const std::string reason = std::strerror(errno);
        // Once this says "back", a run killed while the backups go back is rolled back too.
        if (recorded) MarkCommitRollingBack(record, anySynced);
        for (std::size_t j = 0; j < i; ++j) {
            const std::string& target = files[j]->path_;
            if (!backups[j].Name.empty()) {
                // A backup that cannot be put back stays: it holds the only old content.
                if (::rename(backups[j].Name.c_str(), target.c_str()) == 0)
                    LiveTemporaries().erase(backups[j].Name);
                backups[j].Name.clear();
            } else if (!backups[j].TargetExisted) {
                ::unlink(target.c_str());
            }
        }
        removeBackups();
        discardAll();
        if (recorded) ::unlink(record.c_str());
        throw TVorError("Cannot replace the " + file.kind_ + " " + file.path_ + ": " + reason);
    }
    // The renames reach the disk before the backups and the record go.
    if (synced) {
        std::set<std::string> folders;
        for (const TAtomicFile* file : files)
            if (file->synced_) folders.insert(fs::path(file->path_).parent_path().string());
        for (const std::string& folder : folders)
            SyncFolder(folder);
    }
    removeBackups();
    if (recorded) ::unlink(record.c_str());
}

void RemoveOnSignals(const std::string& path)
{
    const std::lock_guard lock(RegistryMutex());
    LiveTemporaries().insert(path);
}

void ForgetOnSignals(const std::string& path)
{
    Unregister(path);
}

namespace {

int signalPipe[2] = {-1, -1};

// Only what is safe in a signal handler: one byte to the thread that cleans up.
void OnEndingSignal(int signal)
{
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

void RemoveTemporariesOnSignals()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe2(signalPipe, O_CLOEXEC) != 0) return;
        std::thread([] {
            unsigned char byte = 0;
            while (::read(signalPipe[0], &byte, 1) != 1) {
            }
            const int signal = byte;
            // Held until the end: no temporary is made or renamed after this.
            RegistryMutex().lock();
            for (const std::string& name : LiveTemporaries())
                ::unlink(name.c_str());
            std::signal(signal, SIG_DFL);
            std::raise(signal);
            std::_Exit(128 + signal);
        }).detach();
        // Handlers, not a blocked mask: programs started from here (a browser, a helper)
        // get the default dispositions back at exec and keep every signal deliverable.
        struct sigaction action {};
        action.sa_handler = OnEndingSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int signal : {SIGINT, SIGTERM, SIGHUP})
            ::sigaction(signal, &action, nullptr);
    });
}
