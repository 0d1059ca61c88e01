/*
 * Keeps an on-disk journal for a group of renames and replays it after an interruption.
 * WriteCommitRecord lays out a head line, a state letter and four NUL-ended fields per entry,
 * closed by an end marker; MarkCommitRollingBack changes just the letter. RecoverCommit and
 * FilesOfCommitRecord both read through ReadRecord and Parse, so writer and parser must agree on
 * that layout byte for byte. Nothing is kept in memory between calls: recovery decides from the
 * letter and from which temporaries and backups still exist.
 */
#include "base/CommitRecord.h"

#include "base/FileDescriptor.h"
#include "base/VorError.h"
#include "base/VorPath.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kSuffix = ".tarvo-commit";
// The first line; the state letter follows at a fixed offset, so it can be changed in place.
constexpr std::string_view kHead = "tarvo-commit 1\n";
// Both states are one byte, so one can overwrite the other without moving the fields behind it.
constexpr char kForward = 'F';
constexpr char kBack = 'B';
constexpr std::string_view kEnd = "end\n";
// A record lists a few files; anything larger is no record of ours.
constexpr off_t kMaxRecordBytes = 1 << 20;

void SyncFolderOf(const std::string& path)
{
    // A bare file name has an empty parent path, which stands for the current folder.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    TFileDescriptor dir(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.IsOpen()) ::fsync(dir.Get());
}

// lstat looks at the name itself, so a dangling symlink counts as present.
bool Exists(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

struct TRecord {
    char State = kForward;
    std::vector<TCommitEntry> Entries;
};

// The record's content; false when it is cut short or not a record. Paths hold no NUL byte:
// fields end with one.
bool Parse(const std::string& text, TRecord& record)
{
    // The head is 15 bytes, the state letter sits at offset 15, its newline at 16 and the fields
    // start at 17; with the 4-byte end marker the shortest record has 21 bytes. This size check
    // must come first, as it keeps the index below in range.
    if (text.size() < kHead.size() + 2 + kEnd.size() || !text.starts_with(kHead) ||
        !text.ends_with(kEnd) || text[kHead.size() + 1] != '\n')
        return false;
    record.State = text[kHead.size()];
    if (record.State != kForward && record.State != kBack) return false;
    std::vector<std::string> fields;
    std::size_t at = kHead.size() + 2;
    const std::size_t stop = text.size() - kEnd.size();
    while (at < stop) {
        const std::size_t nul = text.find('\0', at);
        // A field has to end before the end marker, or the record is malformed.
        if (nul == std::string::npos || nul >= stop) return false;
        fields.push_back(text.substr(at, nul - at));
        at = nul + 1;
    }
    // On this and the later failures record may already be partly filled, so callers use it only
    // when Parse returns true.
    if (fields.size() % 4 != 0) return false;
    for (std::size_t i = 0; i < fields.size(); i += 4) {
        if (fields[i].empty() || fields[i + 1].empty()) return false;
        record.Entries.push_back({fields[i], fields[i + 1], fields[i + 2], fields[i + 3] == "1"});
    }
    return true;
}

// The record's text: "" when there is none; throws TVorError when something is there that
// cannot be read as a file.
std::string ReadRecord(const std::string& path)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO, and O_NOFOLLOW makes a symlink at this
    // name an error.
    TFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!file.IsOpen()) {
        if (errno == ENOENT) return {};
        throw TVorError("Cannot read the commit record " + path + ": " + std::strerror(errno));
    }
    struct stat status {};
    // The size limit is checked before the buffer below is sized from it.
    if (::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > kMaxRecordBytes)
        throw TVorError("Cannot read the commit record " + path +
                        ": it is not a commit record of this program");
    std::string text(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t got = ::read(file.Get(), text.data() + done, text.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
            throw TVorError("Cannot read the commit record " + path + ": " + std::strerror(errno));
        // The file became shorter after fstat; the resize below drops the unread tail.
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    text.resize(done);
    // The single space fails Parse, yet differs from the "" of a missing record, so RecoverCommit
    // still removes the empty file.
    return text.empty() ? std::string(" ") : text; // an empty record is one cut short
}

// Reports errno, so call it straight after the system call that failed.
[[noreturn]] void CannotRecover(const std::string& record, const std::string& file)
{
    throw TVorError("Cannot finish the interrupted export recorded in " + record + ": " + file +
                    ": " + std::strerror(errno));
}

} // namespace

std::string CommitRecordPath(const std::string& path)
{
    return SidecarPath(PathWithoutExtension(path), kSuffix);
}

bool IsCommitRecordName(const std::string& name)
{
    // The bare suffix with nothing before it does not count.
    return name.size() > kSuffix.size() && name.ends_with(kSuffix);
}

void WriteCommitRecord(const std::string& record, const std::vector<TCommitEntry>& entries,
                       bool synced)
{
    std::string text(kHead);
    text += kForward;
    text += '\n';
    for (const TCommitEntry& entry : entries) {
        // An entry for a new target a.bin without a backup becomes "a.bin", its temporary's name,
        // an empty field and "0", each followed by a NUL.
        for (const std::string* field : {&entry.Final, &entry.Temporary, &entry.Backup}) {
            text += *field;
            text += '\0';
        }
        text += entry.Existed ? "1" : "0";
        text += '\0';
    }
    text += kEnd;
    // Takes the error as a value because unlink may overwrite errno.
    const auto fail = [&record](int error) {
        ::unlink(record.c_str());
        throw TVorError("Cannot write the commit record " + record + ": " + std::strerror(error));
    };
    // A leftover record was recovered before (the lock's taker does that): the name is free.
    TFileDescriptor file(
        ::open(record.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!file.IsOpen()) {
        const int error = errno;
        throw TVorError("Cannot write the commit record " + record + ": " + std::strerror(error));
    }
    if (!WriteAll(file.Get(), text.data(), text.size())) fail(errno);
    // EINVAL means the file does not support syncing, which is not treated as a failure.
    if (synced && ::fsync(file.Get()) != 0 && errno != EINVAL) fail(errno);
    if (file.Close() != 0) fail(errno);
    if (synced) SyncFolderOf(record);
}

bool MarkCommitRollingBack(const std::string& record, bool synced)
{
    // Opened without O_TRUNC, since the entries must survive the change of state.
    TFileDescriptor file(::open(record.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file.IsOpen()) return false;
    const char state = kBack;
    if (::pwrite(file.Get(), &state, 1, static_cast<off_t>(kHead.size())) != 1) return false;
    if (synced) ::fsync(file.Get());
    return true;
}

bool RecoverCommit(const std::string& record)
{
    const std::string text = ReadRecord(record);
    if (text.empty()) return false;
    TRecord parsed;
    if (Parse(text, parsed)) {
        // Can be repeated after another interruption: a temporary that is gone has already been
        // renamed, so its entry is skipped.
        if (parsed.State == kForward) {
            // Every temporary is complete (the record is written after they are closed): the
            // ones still there are renamed into place.
            for (const TCommitEntry& entry : parsed.Entries)
                if (Exists(entry.Temporary) &&
                    ::rename(entry.Temporary.c_str(), entry.Final.c_str()) != 0)
                    CannotRecover(record, entry.Final);
            // The renames are flushed before the backups, the last links to the earlier content,
            // are removed.
            SyncFolderOf(record);
            for (const TCommitEntry& entry : parsed.Entries)
                if (!entry.Backup.empty()) ::unlink(entry.Backup.c_str());
        } else {
            for (const TCommitEntry& entry : parsed.Entries) {
                // A target that existed but has no backup matches neither branch and keeps the
                // content it has now.
                if (!entry.Backup.empty() && Exists(entry.Backup)) {
                    if (::rename(entry.Backup.c_str(), entry.Final.c_str()) != 0)
                        CannotRecover(record, entry.Final);
                } else if (!entry.Existed && Exists(entry.Temporary) == false) {
                    // Renamed into a place that was empty: empty again. A target whose
                    // temporary is still there was never replaced.
                    ::unlink(entry.Final.c_str());
                }
            }
            // Removed only after the loop, because a temporary still present is the evidence that
            // its target was never replaced; if a rename above fails, a later recovery can judge
            // by it again.
            for (const TCommitEntry& entry : parsed.Entries)
                ::unlink(entry.Temporary.c_str());
            SyncFolderOf(record);
        }
    }
    // Comes last, so a recovery stopped earlier finds the record and starts over. A record that
    // did not parse reaches this step directly, with no other file touched.
    if (::unlink(record.c_str()) != 0 && errno != ENOENT)
        throw TVorError("Cannot remove the commit record " + record + ": " + std::strerror(errno));
    return true;
}

std::vector<std::string> FilesOfCommitRecord(const std::string& record)
{
    std::vector<std::string> files;
    TRecord parsed;
    try {
        // A missing record reads as "", which fails Parse, so it gives an empty list just as an
        // unreadable one does.
        if (!Parse(ReadRecord(record), parsed)) return files;
    } catch (const TVorError&) {
        return files;
    }
    for (const TCommitEntry& entry : parsed.Entries) {
        files.push_back(entry.Temporary);
        if (!entry.Backup.empty()) files.push_back(entry.Backup);
    }
    return files;
}
