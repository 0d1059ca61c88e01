// The vertex data file (.dat): int32 count, then count float32 triples, little-endian.
//
// A file is only taken when it holds every record its count announces: a short, truncated or
// negatively counted file is refused rather than read as zeros. Writing goes through
// TAtomicFile (a temporary file beside the target, renamed over it), so a failed or
// interrupted write never leaves a damaged file under the target's name.
#include "mesh/VorMesh.h"

#include "base/AtomicFile.h"
#include "base/FileDescriptor.h"
#include "base/InputFile.h"
#include "base/VorError.h"
#include "mesh/FiniteVertices.h"

#include <bit>
#include <limits>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

constexpr std::size_t kRecordSize = 12;
static_assert(sizeof(Vec3) == kRecordSize);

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

} // namespace

TStagedVertexFile::TStagedVertexFile(const TVorMeshObject& object, const std::string& path)
    : path_(path)
{
    try {
        file_ = std::make_unique<TAtomicFile>(path, "vertex data file");
    } catch (const TVorError& e) {
        // The system's reason is the last part of TAtomicFile's message.
        const std::string_view text = e.what();
        const std::size_t colon = text.rfind(": ");
        const std::string reason(colon == std::string_view::npos ? text : text.substr(colon + 2));
        throw TVorError(path + ": Cannot open file in SaveVertices() (" + reason + ")");
    }
    // A cache, made again from its OBJ file when lost: not worth a flush to the disk each.
    file_->SetSynced(false);
    const int32_t count = object.Vertices.Count();
    int32_t header = count;
    ToFileOrder(&header, 1);
    file_->Write(&header, sizeof header);
    const std::size_t bytes = static_cast<std::size_t>(count) * kRecordSize;
    if (bytes > 0) {
        if constexpr (std::endian::native == std::endian::little) {
            file_->Write(object.Vertices.Data(), bytes);
        } else {
            std::vector<Vec3> swapped(object.Vertices.Data(), object.Vertices.Data() + count);
            ToFileOrder(swapped.data(), swapped.size() * 3);
            file_->Write(swapped.data(), bytes);
        }
    }
    file_->Close();
}

TStagedVertexFile::~TStagedVertexFile() = default;

void TStagedVertexFile::Commit()
{
    if (!file_) return;
    // Reset even when the rename fails: the temporary is gone then and nothing is left to do.
    const std::unique_ptr<TAtomicFile> file = std::move(file_);
    file->Commit();
}

void TVorMeshObject::SaveVertices(const std::string& path) const
{
    TStagedVertexFile(*this, path).Commit();
}

bool TVorMeshObject::LoadVertices(const std::string& path,
                                  const std::function<bool(int32_t count)>& acceptCount)
{
    TInputFileInfo info;
    std::string reason;
    const TFileDescriptor file = OpenInputFile(path, info, reason);
    if (!file.IsOpen())
        throw TVorError(path + ": Cannot open file in LoadVertices() (" + reason + ")");
    const uint64_t fileSize = info.size;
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
    // Before anything is allocated: a count the caller cannot use costs nothing.
    if (acceptCount && !acceptCount(count)) return false;
    const uint64_t needed = sizeof(int32_t) + static_cast<uint64_t>(count) * kRecordSize;
    if (needed > fileSize) {
        throw TVorError("The vertex data file " + path + " is damaged: its count of " +
                        std::to_string(count) + " vertices needs " + std::to_string(needed) +
                        " bytes, the file holds " + std::to_string(fileSize));
    }

    Vertices.SetCount(count);
    const auto discard = [this] { // keep no half-read or refused vertices
        Vertices.SetCount(0);
        ComputeBounds();
    };
    const std::size_t bytes = static_cast<std::size_t>(count) * kRecordSize;
    if (bytes > 0 && ReadAll(file.Get(), Vertices.Data(), bytes) != static_cast<ssize_t>(bytes)) {
        discard(); // the file changed under us
        throw TVorError("The vertex data file " + path + " ended before its " +
                        std::to_string(count) + " vertices were read");
    }
    ToFileOrder(Vertices.Data(), static_cast<std::size_t>(count) * 3);
    if (const auto bad = FirstNonFiniteVertex(Vertices.Data(), count)) {
        const std::string vertex = VertexText(Vertices.Data()[*bad]);
        discard();
        throw TVorError("The vertex data file " + path +
                        " holds a vertex that is not a finite number: vertex " +
                        std::to_string(int64_t{*bad} + 1) + " of " + std::to_string(count) +
                        " is " + vertex);
    }
    ComputeBounds();
    return true;
}
