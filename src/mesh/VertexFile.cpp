// The vertex data file (.dat): int32 count, then count float32 triples, little-endian.
//
// A file is only taken when it holds every record its count announces: a short, truncated or
// negatively counted file is refused rather than read as zeros. Writing goes to a temporary
// file beside the target that is renamed over it, so a failed or interrupted write never
// leaves a damaged file under the target's name.
#include "mesh/VorMesh.h"

#include "mesh/VorError.h"

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kRecordSize = 12;
static_assert(sizeof(Vec3) == kRecordSize);

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }
    int Close()
    {
        const int result = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return result;
    }

  private:
    int fd_;
};

uint32_t SwapBytes(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// The file is little-endian; on a big-endian host every 32-bit word is swapped in place.
void ToFileOrder(void* words, std::size_t count)
{
    if constexpr (std::endian::native == std::endian::big) {
        auto* w = static_cast<uint32_t*>(words);
        for (std::size_t i = 0; i < count; ++i)
            w[i] = SwapBytes(w[i]);
    }
}

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t done = ::write(fd, p, size);
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

// Reads exactly size bytes unless the file ends first; returns the bytes read, -1 on error.
ssize_t ReadAll(int fd, void* data, std::size_t size)
{
    auto* p = static_cast<char*>(data);
    std::size_t total = 0;
    while (total < size) {
        const ssize_t got = ::read(fd, p + total, size - total);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(total);
}

std::string TemporaryName(const std::string& path, unsigned attempt)
{
    static std::atomic<unsigned> counter{0};
    return path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(attempt);
}

} // namespace

TStagedVertexFile::TStagedVertexFile(const TVorMeshObject& object, const std::string& path)
    : path_(path)
{
    int fd = -1;
    for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary_ = TemporaryName(path, attempt);
        fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        temporary_.clear();
        throw TVorError("Cannot open file in SaveVertices()");
    }
    FileDescriptor file(fd);

    auto fail = [&](const std::string& what) {
        const std::string reason = std::strerror(errno);
        file.Close();
        Discard();
        throw TVorError(what + " the vertex data file " + path + ": " + reason);
    };

    const int32_t count = object.Vertices.Count();
    int32_t header = count;
    ToFileOrder(&header, 1);
    if (!WriteAll(file.Get(), &header, sizeof header)) fail("Cannot write");
    const std::size_t bytes = static_cast<std::size_t>(count) * kRecordSize;
    if (bytes > 0) {
        if constexpr (std::endian::native == std::endian::little) {
            if (!WriteAll(file.Get(), object.Vertices.Data(), bytes)) fail("Cannot write");
        } else {
            std::vector<Vec3> swapped(object.Vertices.Data(), object.Vertices.Data() + count);
            ToFileOrder(swapped.data(), swapped.size() * 3);
            if (!WriteAll(file.Get(), swapped.data(), bytes)) fail("Cannot write");
        }
    }
    if (file.Close() != 0) fail("Cannot write");
}

TStagedVertexFile::~TStagedVertexFile()
{
    Discard();
}

void TStagedVertexFile::Commit()
{
    if (temporary_.empty()) return;
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        Discard();
        throw TVorError("Cannot replace the vertex data file " + path_ + ": " + reason);
    }
    temporary_.clear();
}

void TStagedVertexFile::Discard()
{
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

void TVorMeshObject::SaveVertices(const std::string& path) const
{
    TStagedVertexFile(*this, path).Commit();
}

void TVorMeshObject::LoadVertices(const std::string& path)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0 || S_ISDIR(info.st_mode)) {
        throw TVorError("Cannot open file in LoadVertices()");
    }
    const auto fileSize = static_cast<uint64_t>(info.st_size);
    if (fileSize < sizeof(int32_t)) {
        throw TVorError("The vertex data file " + path + " is too short to hold a vertex count (" +
                        std::to_string(fileSize) + " bytes)");
    }
    int32_t count = 0;
    if (ReadAll(file.Get(), &count, sizeof count) != static_cast<ssize_t>(sizeof count)) {
        throw TVorError("Cannot read the vertex data file " + path);
    }
    ToFileOrder(&count, 1);
    if (count < 0) {
        throw TVorError("The vertex data file " + path + " has a negative vertex count (" +
                        std::to_string(count) + ")");
    }
    const uint64_t needed = sizeof(int32_t) + static_cast<uint64_t>(count) * kRecordSize;
    if (needed > fileSize) {
        throw TVorError("The vertex data file " + path + " is damaged: its count of " +
                        std::to_string(count) + " vertices needs " + std::to_string(needed) +
                        " bytes, the file holds " + std::to_string(fileSize));
    }

    Vertices.SetCount(count);
    const std::size_t bytes = static_cast<std::size_t>(count) * kRecordSize;
    if (bytes > 0 && ReadAll(file.Get(), Vertices.Data(), bytes) != static_cast<ssize_t>(bytes)) {
        // The file changed under us: keep no half-read vertices.
        Vertices.SetCount(0);
        ComputeBounds();
        throw TVorError("The vertex data file " + path + " ended before its " +
                        std::to_string(count) + " vertices were read");
    }
    ToFileOrder(Vertices.Data(), static_cast<std::size_t>(count) * 3);
    ComputeBounds();
}
