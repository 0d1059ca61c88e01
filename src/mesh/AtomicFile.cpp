/*
 * Streams bytes into an exclusively created temporary file, which Commit closes and renames onto
 * the target. The temporary name extends the target path, so both lie in one folder and rename can
 * replace the target in one step. A failed write, close or rename ends in Fail, after which
 * further Write or Commit calls throw.
 */
#include "mesh/AtomicFile.h"

#include "mesh/VorError.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::string TemporaryNameFor(const std::string& path, unsigned attempt)
{
    // Shared by all threads, so two writers of one path in this process get different names; the
    // process id separates processes.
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
        // Only a name already taken is worth another attempt; a missing folder would fail each
        // time.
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
    // Read first, since closing and unlinking can overwrite errno.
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
    if (!file_.IsOpen())
        throw TVorError("Cannot write the " + kind_ + " " + path_ + ": it is already closed");
    // Closed before the rename because close can still report a write error, and the target must
    // not be replaced then.
    if (file_.Close() != 0) Fail("Cannot write");
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) Fail("Cannot replace");
    committed_ = true;
}
