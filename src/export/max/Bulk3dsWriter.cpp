/*
 * Writes a lib3ds database as a .3ds file, either wholly through lib3ds or with the mesh objects
 * written here as whole arrays. Both routes use WriteThrough, which wraps a stream in the
 * callbacks lib3ds asks for. The bulk route has lib3ds write the file without meshes into memory,
 * enlarges the two chunks that enclose the meshes, and copies that frame to the writer with the
 * meshes in between. Sizes are computed before the bytes go out, so the size functions and PutMesh
 * must agree exactly. CanWriteMeshesInBulk must have returned true first; WriteWithBulkMeshes does
 * not check it.
 */
#include "export/max/Bulk3dsWriter.h"

#include "export/max/ChunkFileWriter.h"

#include <lib3ds/file.h>
#include <lib3ds/io.h>
#include <lib3ds/mesh.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <span>

// PutMesh writes pointL with a single call, so padding in the point type would end up in the file.
static_assert(sizeof(Lib3dsPoint) == 3 * sizeof(float), "vertex array must be packed triples");

namespace {

// ---- the two sinks as lib3ds streams ----

TSeekFrom SeekFromOf(Lib3dsIoSeek origin)
{
    return origin == LIB3DS_SEEK_SET   ? TSeekFrom::Start
           : origin == LIB3DS_SEEK_CUR ? TSeekFrom::Current
                                       : TSeekFrom::End;
}

template <typename Stream> Lib3dsBool StreamError(void* self)
{
    return static_cast<Stream*>(self)->Failed() ? LIB3DS_TRUE : LIB3DS_FALSE;
}
template <typename Stream> long StreamSeek(void* self, long offset, Lib3dsIoSeek origin)
{
    return static_cast<Stream*>(self)->Seek(offset, SeekFromOf(origin));
}
template <typename Stream> long StreamTell(void* self)
{
    return static_cast<Stream*>(self)->Tell();
}
std::size_t StreamRead(void*, void*, std::size_t)
{
    // lib3ds_io_new takes a read callback too; these streams are only written, so it reports no
    // bytes.
    return 0;
}
template <typename Stream> std::size_t StreamWrite(void* self, const void* buffer, std::size_t size)
{
    return static_cast<Stream*>(self)->Write(buffer, size);
}

template <typename Stream> bool WriteThrough(Lib3dsFile* file, Stream& stream)
{
    Lib3dsIo* io = lib3ds_io_new(&stream, StreamError<Stream>, StreamSeek<Stream>,
                                 StreamTell<Stream>, StreamRead, StreamWrite<Stream>);
    if (!io) return false;
    const bool written = lib3ds_file_write(file, io) != 0;
    lib3ds_io_free(io);
    // The stream keeps its own failures, so both results count. With TChunkFileWriter, true can
    // still mean that bytes sit in its buffer: a later Finish writes them out and may fail.
    return written && !stream.Failed();
}

// ---- mesh objects written in bulk ----
//
// The chunks lib3ds writes for the meshes the toolkit layer makes: a named object (0x4000)
// with the name, a triangle object (0x4100) holding the point array (0x4110, only with points), the
// mesh matrix (0x4160) and the face array (0x4120, only with faces) with its smoothing groups
// (0x4150), then the hidden flag (0x4010) when set. Anything else a mesh could carry sends the
// whole file through lib3ds.

constexpr uint16_t kMainChunk = 0x4D4D;
constexpr uint16_t kMeshDataChunk = 0x3D3D;
constexpr std::size_t kChunkHeader = 6;

bool IsPlainMesh(const Lib3dsMesh& mesh)
{
    // The hidden flag is masked out because PutMesh can write it. Counts stop at 0xFFFF since the
    // point and face arrays store them in 16 bits.
    if ((mesh.object_flags & ~static_cast<Lib3dsDword>(LIB3DS_OBJECT_HIDDEN)) != 0 ||
        mesh.color != 0 || mesh.flags != 0 || mesh.texels != 0 ||
        mesh.map_data.maptype != LIB3DS_MAP_NONE || mesh.points > 0xFFFF || mesh.faces > 0xFFFF ||
        (mesh.points > 0 && !mesh.pointL) || (mesh.faces > 0 && !mesh.faceL))
        return false;
    const Lib3dsBoxMap& box = mesh.box_map;
    for (const char* name : {box.front, box.back, box.left, box.right, box.top, box.bottom})
        if (name[0] != '\0') return false;
    // A face with a material name would need a further chunk inside the face array, which PutMesh
    // does not write.
    for (Lib3dsDword i = 0; i < mesh.faces; ++i)
        if (mesh.faceL[i].material[0] != '\0') return false;
    return true;
}

// A mesh's faces as the bulk writer reads them: the compact words the database keeps
// (a, b, c, flags; no material, smoothing group 0), or else lib3ds's own face records.
struct TMeshFaces {
    const Lib3dsMesh& Mesh;
    std::span<const uint16_t> Compact;
    // Four words make one face, so 8 words count as 2. An empty Compact falls back to the count in
    // the lib3ds mesh.
    uint64_t Count() const { return Compact.empty() ? Mesh.faces : Compact.size() / 4; }
};

uint64_t TriangleObjectSize(const TMeshFaces& mesh)
{
    const uint64_t faces = mesh.Count();
    // With 4 points and 2 faces: 6 + 6 + 48 = 60 for object and matrix, 6 + 2 + 48 = 56 for the
    // points, 6 + 2 + 16 + 6 + 8 = 38 for faces and smoothing groups, 154 in all.
    uint64_t size = kChunkHeader + kChunkHeader + 12 * sizeof(float); // object, matrix
    if (mesh.Mesh.points > 0) size += kChunkHeader + 2 + 12 * uint64_t{mesh.Mesh.points};
    if (faces > 0) size += kChunkHeader + 2 + 8 * faces + kChunkHeader + 4 * faces;
    return size;
}

uint64_t NamedObjectSize(const TMeshFaces& mesh)
{
    const bool hidden = (mesh.Mesh.object_flags & LIB3DS_OBJECT_HIDDEN) != 0;
    // The name counts with its terminating zero. A visible mesh named "Box" whose triangle object
    // takes 154 bytes gives 6 + 4 + 154 = 164; hidden, it gives 170.
    return kChunkHeader + std::strlen(mesh.Mesh.name) + 1 + TriangleObjectSize(mesh) +
           (hidden ? kChunkHeader : 0);
}

template <typename Out> void PutWord(Out& out, uint16_t value)
{
    // Values go out in the machine's own byte order, which is why CanWriteMeshesInBulk refuses
    // hosts that are not little-endian.
    out.Write(&value, 2);
}
template <typename Out> void PutChunkHeader(Out& out, uint16_t id, uint64_t size)
{
    char header[kChunkHeader];
    // Nothing is lost in this cast: WriteWithBulkMeshes gives up before the first PutMesh when the
    // enlarged chunks would not fit in 32 bits, and no mesh is larger than those.
    const auto size32 = static_cast<uint32_t>(size);
    std::memcpy(header, &id, 2);
    std::memcpy(header + 2, &size32, 4);
    out.Write(header, kChunkHeader);
}

template <typename Out> void PutMesh(Out& out, const TMeshFaces& meshFaces)
{
    const Lib3dsMesh& mesh = meshFaces.Mesh;
    // Each header carries its final size, so nothing is patched afterwards. A chunk added or made
    // conditional here needs the same change in TriangleObjectSize or NamedObjectSize.
    PutChunkHeader(out, 0x4000, NamedObjectSize(meshFaces));
    out.Write(mesh.name, std::strlen(mesh.name) + 1);
    PutChunkHeader(out, 0x4100, TriangleObjectSize(meshFaces));
    if (mesh.points > 0) {
        PutChunkHeader(out, 0x4110, kChunkHeader + 2 + 12 * uint64_t{mesh.points});
        PutWord(out, static_cast<uint16_t>(mesh.points));
        out.Write(mesh.pointL, std::size_t{mesh.points} * sizeof(Lib3dsPoint));
    }
    PutChunkHeader(out, 0x4160, kChunkHeader + 12 * sizeof(float));
    // Four rows of three floats: the fourth element of each lib3ds row is left out.
    float matrix[12];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            matrix[3 * i + j] = mesh.matrix[i][j];
    out.Write(matrix, sizeof matrix);
    const uint64_t faces = meshFaces.Count();
    if (faces > 0 && !meshFaces.Compact.empty()) {
        // The smoothing chunk is nested in the face array, so its header and data count in this
        // size as well. For 2 faces this is 38, and the inner chunk is 14.
        PutChunkHeader(out, 0x4120, kChunkHeader + 2 + 8 * faces + kChunkHeader + 4 * faces);
        PutWord(out, static_cast<uint16_t>(faces));
        out.Write(meshFaces.Compact.data(), meshFaces.Compact.size_bytes());
        PutChunkHeader(out, 0x4150, kChunkHeader + 4 * faces);
        constexpr std::size_t kBlock = 4096;
        static constexpr uint32_t kNoGroups[kBlock] = {};
        // 10000 faces go out as blocks of 4096, 4096 and 1808 zeros.
        for (std::size_t first = 0; first < faces; first += kBlock)
            out.Write(kNoGroups, std::min<std::size_t>(kBlock, faces - first) * 4);
    } else if (faces > 0) {
        PutChunkHeader(out, 0x4120, kChunkHeader + 2 + 8 * faces + kChunkHeader + 4 * faces);
        PutWord(out, static_cast<uint16_t>(faces));
        constexpr std::size_t kBlock = 4096;
        // A lib3ds face record holds more than these four words, so the faces are packed block by
        // block instead of being written straight from faceL.
        uint16_t words[4 * kBlock];
        for (std::size_t first = 0; first < faces; first += kBlock) {
            const std::size_t n = std::min<std::size_t>(kBlock, faces - first);
            for (std::size_t i = 0; i < n; ++i) {
                const Lib3dsFace& face = mesh.faceL[first + i];
                words[4 * i + 0] = face.points[0];
                words[4 * i + 1] = face.points[1];
                words[4 * i + 2] = face.points[2];
                words[4 * i + 3] = face.flags;
            }
            out.Write(words, n * 8);
        }
        PutChunkHeader(out, 0x4150, kChunkHeader + 4 * faces);
        uint32_t groups[kBlock];
        // The groups follow the words of all faces, hence a second pass over faceL.
        for (std::size_t first = 0; first < faces; first += kBlock) {
            const std::size_t n = std::min<std::size_t>(kBlock, faces - first);
            for (std::size_t i = 0; i < n; ++i)
                groups[i] = mesh.faceL[first + i].smoothing;
            out.Write(groups, n * 4);
        }
    }
    if (mesh.object_flags & LIB3DS_OBJECT_HIDDEN) PutChunkHeader(out, 0x4010, kChunkHeader);
}

// Offset just past the mesh-data chunk inside the main chunk, or 0 when the bytes are not
// the main chunk lib3ds writes.
std::size_t MeshDataEnd(const std::vector<char>& bytes)
{
    auto chunkAt = [&bytes](std::size_t at, uint16_t& id, uint32_t& size) {
        if (at + kChunkHeader > bytes.size()) return false;
        std::memcpy(&id, bytes.data() + at, 2);
        std::memcpy(&size, bytes.data() + at + 2, 4);
        // A size below the header's own 6 bytes is refused; otherwise a zero size would keep the
        // walk below on the same spot forever.
        return size >= kChunkHeader && at + size <= bytes.size();
    };
    uint16_t id = 0;
    uint32_t size = 0;
    if (!chunkAt(0, id, size) || id != kMainChunk || size != bytes.size()) return 0;
    // Steps from sibling to sibling inside the main chunk; a chunk that does not fit ends the
    // loop.
    for (std::size_t at = kChunkHeader; chunkAt(at, id, size); at += size)
        if (id == kMeshDataChunk) return at + size;
    return 0;
}

void AddToChunkSize(std::vector<char>& bytes, std::size_t at, uint64_t extra, bool& fits)
{
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at + 2, 4);
    const uint64_t grown = uint64_t{size} + extra;
    // fits stays false once a size has overflowed, so the caller can test it once after several
    // calls.
    fits = fits && grown <= std::numeric_limits<uint32_t>::max();
    const auto size32 = static_cast<uint32_t>(grown);
    std::memcpy(bytes.data() + at + 2, &size32, 4);
}

} // namespace

bool WriteThroughLib3ds(Lib3dsFile* file, TChunkFileWriter& writer)
{
    return WriteThrough(file, writer);
}

bool CanWriteMeshesInBulk(const Lib3dsFile& file)
{
    if constexpr (std::endian::native != std::endian::little) return false;
    if (file.materials || file.cameras || file.lights) return false; // they follow the meshes
    for (const Lib3dsMesh* mesh = file.meshes; mesh; mesh = mesh->next)
        if (!IsPlainMesh(*mesh)) return false;
    return true;
}

std::optional<bool> WriteWithBulkMeshes(Lib3dsFile* file,
                                        const std::vector<std::vector<uint16_t>>& faces,
                                        TChunkFileWriter& writer)
{
    // The meshes' compact faces, in list order (every mesh came through PutMesh).
    const auto facesOf = [&faces](const Lib3dsMesh* mesh, std::size_t i) {
        // A mesh with no entry in faces, or an empty one, gets an empty span and is written from
        // its lib3ds face records.
        return TMeshFaces{*mesh, i < faces.size() ? std::span<const uint16_t>(faces[i])
                                                  : std::span<const uint16_t>()};
    };
    TMemoryStream frame;
    Lib3dsMesh* const meshes = file->meshes;
    file->meshes = nullptr;
    const bool framed = WriteThrough(file, frame);
    // The list is put back before the result is looked at, so the caller's database is whole again
    // on failure too.
    file->meshes = meshes;
    if (!framed) return false;
    const std::size_t meshDataEnd = MeshDataEnd(frame.Bytes);
    // The writer is still untouched here, so the caller can fall back to WriteThroughLib3ds.
    if (meshDataEnd == 0) return std::nullopt;

    uint64_t meshBytes = 0;
    std::size_t i = 0;
    for (const Lib3dsMesh* mesh = meshes; mesh; mesh = mesh->next)
        meshBytes += NamedObjectSize(facesOf(mesh, i++));
    std::size_t meshDataStart = kChunkHeader;
    // MeshDataEnd has walked these same chunks and checked their sizes, so this loop is sure to
    // arrive at its end.
    for (;;) { // the chunk that ends at meshDataEnd
        uint32_t size = 0;
        std::memcpy(&size, frame.Bytes.data() + meshDataStart + 2, 4);
        if (meshDataStart + size == meshDataEnd) break;
        meshDataStart += size;
    }
    bool fits = true;
    // Both enclosing chunks grow by the same amount: with 164 mesh bytes, a main chunk of 100
    // becomes 264 and a mesh-data chunk of 60 becomes 224.
    AddToChunkSize(frame.Bytes, 0, meshBytes, fits);
    AddToChunkSize(frame.Bytes, meshDataStart, meshBytes, fits);
    if (!fits) return false; // chunk sizes are 32-bit

    writer.Write(frame.Bytes.data(), meshDataEnd);
    i = 0;
    for (const Lib3dsMesh* mesh = meshes; mesh; mesh = mesh->next)
        PutMesh(writer, facesOf(mesh, i++));
    // What lib3ds put after the mesh-data chunk follows unchanged; chunks hold sizes, not file
    // positions, so moving it is harmless.
    writer.Write(frame.Bytes.data() + meshDataEnd, frame.Bytes.size() - meshDataEnd);
    return !writer.Failed();
}
