#include "base/AtomicFile.h"

#include "base/VorError.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::string TemporaryNameFor(const std::string& path, unsigned attempt)
{
    static std::atomic<unsigned> counter{0};
    return path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(attempt);
}

} // namespace

TAtomicFile::TAtomicFile(std::string path, std::string kind)
    : path_(std::move(path)), kind_(std::move(kind))
{
    for (unsigned attempt = 0; attempt < 100 && !file_.IsOpen(); ++attempt) {
        temporary_ = TemporaryNameFor(path_, attempt);
        file_ = TFileDescriptor(
            ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!file_.IsOpen() && errno != EEXIST) break;
    }
    if (!file_.IsOpen())
        throw TVorError("Cannot create the " + kind_ + " " + path_ + ": " + std::strerror(errno));
}

TAtomicFile::~TAtomicFile()
{
    if (committed_) return;
    file_.Close();
    ::unlink(temporary_.c_str());
}

void TAtomicFile::Fail(const std::string& what)
{
    const std::string reason = std::strerror(errno);
    file_.Close();
    ::unlink(temporary_.c_str());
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

void TAtomicFile::Commit()
{
    TAtomicFile* const self = this;
    CommitAll(std::span(&self, 1));
}

void TAtomicFile::Close()
{
    // Committed, or given up after a failure: nothing is left to close or rename.
    if (committed_)
        throw TVorError("Cannot write the " + kind_ + " " + path_ + ": it is already closed");
    if (file_.IsOpen() && file_.Close() != 0) Fail("Cannot write");
}

void TAtomicFile::Discard()
{
    if (committed_) return;
    file_.Close();
    ::unlink(temporary_.c_str());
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
            if (::link(target.c_str(), name.c_str()) == 0) {
                backups[i].Name = name;
                break;
            }
            if (errno == ENOENT) backups[i].TargetExisted = false;
            if (errno != EEXIST) break; // no hard links here: the target cannot be put back
        }
    }
    const auto removeBackups = [&backups] {
        for (const TBackup& backup : backups)
            if (!backup.Name.empty()) ::unlink(backup.Name.c_str());
    };

    for (std::size_t i = 0; i < files.size(); ++i) {
        TAtomicFile& file = *files[i];
        if (::rename(file.temporary_.c_str(), file.path_.c_str()) == 0) {
            file.committed_ = true;
            continue;
        }
        const std::string reason = std::strerror(errno);
        for (std::size_t j = 0; j < i; ++j) {
            const std::string& target = files[j]->path_;
            if (!backups[j].Name.empty()) {
                // A backup that cannot be put back stays: it holds the only old content.
                ::rename(backups[j].Name.c_str(), target.c_str());
                backups[j].Name.clear();
            } else if (!backups[j].TargetExisted) {
                ::unlink(target.c_str());
            }
        }
        removeBackups();
        discardAll();
        throw TVorError("Cannot replace the " + file.kind_ + " " + file.path_ + ": " + reason);
    }
    removeBackups();
}
