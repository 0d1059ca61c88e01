#include "export/max/Toolkit3ds.h"

#include "base/VorError.h"

#include <lib3ds/file.h>
#include <lib3ds/io.h>
#include <lib3ds/matrix.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <lib3ds/tracks.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <vector>

static_assert(sizeof(Lib3dsPoint) == 3 * sizeof(float), "vertex array must be packed triples");

void Check3dsError(bool failed, const char* step)
{
    if (!failed) return;
    // lib3ds keeps no pending error texts of its own; the step's text is the whole report.
    std::string message = std::string("3DS Exception: ") + step + "\n";
    std::fputs(message.c_str(), stdout);
    std::fflush(stdout);
    throw TVorError(message);
}

// ---- mesh-object records ----

T3dsMeshObject::T3dsMeshObject(const std::string& name, int32_t vertexCount, int32_t faceCount)
    : vertexCount_(vertexCount), faceCount_(faceCount)
{
    const char* step = "Error initializing 3DS mesh object";
    Check3dsError(vertexCount < 0 || vertexCount > k3dsMaxElements || faceCount < 0 ||
                      faceCount > k3dsMaxElements || name.size() > k3dsMaxNameLength,
                  step);
    mesh_ = lib3ds_mesh_new(name.c_str());
    Check3dsError(mesh_ == nullptr, step);
    if (vertexCount > 0) Check3dsError(!lib3ds_mesh_new_point_list(mesh_, vertexCount), step);
    try {
        faces_.assign(4 * static_cast<std::size_t>(faceCount), 0);
    } catch (const std::bad_alloc&) {
        FreeMesh();
        Check3dsError(true, step);
    }
}

namespace {

// Frees a mesh record; borrowed points are the caller's and stay.
void FreeMeshRecord(Lib3dsMesh* mesh, bool borrowed)
{
    if (!mesh) return;
    if (borrowed) {
        mesh->pointL = nullptr;
        mesh->points = 0;
    }
    lib3ds_mesh_free(mesh);
}

} // namespace

T3dsMeshObject::~T3dsMeshObject()
{
    FreeMesh();
}

void T3dsMeshObject::FreeMesh()
{
    FreeMeshRecord(mesh_, borrowed_);
    mesh_ = nullptr;
    borrowed_ = false;
}

void T3dsMeshObject::SetHidden(bool hidden)
{
    if (hidden)
        mesh_->object_flags |= LIB3DS_OBJECT_HIDDEN;
    else
        mesh_->object_flags &= ~static_cast<Lib3dsDword>(LIB3DS_OBJECT_HIDDEN);
}

float* T3dsMeshObject::Vertices()
{
    return vertexCount_ > 0 ? &mesh_->pointL[0].pos[0] : nullptr;
}

void T3dsMeshObject::BorrowVertices(const float* vertices, int32_t count)
{
    const char* step = "Error initializing 3DS mesh object";
    Check3dsError(mesh_ == nullptr || vertexCount_ != 0 || count < 0 || count > k3dsMaxElements ||
                      (count > 0 && vertices == nullptr),
                  step);
    if (count == 0) return;
    // lib3ds only reads the points when it writes them; FreeMeshRecord keeps them from free().
    mesh_->pointL = reinterpret_cast<Lib3dsPoint*>(const_cast<float*>(vertices));
    mesh_->points = static_cast<Lib3dsDword>(count);
    vertexCount_ = count;
    borrowed_ = true;
}

void T3dsMeshObject::SetFace(int32_t i, uint16_t a, uint16_t b, uint16_t c, uint16_t flags)
{
    uint16_t* face = faces_.data() + 4 * static_cast<std::size_t>(i);
    face[0] = a;
    face[1] = b;
    face[2] = c;
    face[3] = flags;
}

void T3dsMeshObject::FillMatrix()
{
    Check3dsError(mesh_ == nullptr, "Error creating 3DS matrix");
    lib3ds_matrix_identity(mesh_->matrix);
}

void T3dsMeshObject::Release()
{
    FreeMesh();
}

// ---- database ----

T3dsDatabase::T3dsDatabase()
{
    file_ = lib3ds_file_new();
    Check3dsError(file_ == nullptr, "Error initializing 3DS database");
    // A new lib3ds file already is a mesh-file database (main chunk 0x4D4D on save): the step
    // "Error creating 3DS database" has nothing left that could fail.
}

T3dsDatabase::~T3dsDatabase()
{
    for (Lib3dsMesh* mesh : borrowing_) {
        mesh->pointL = nullptr;
        mesh->points = 0;
    }
    if (file_) lib3ds_file_free(file_);
}

void T3dsDatabase::PutKeyFrameSettings(int32_t length)
{
    Check3dsError(file_ == nullptr, "Error initializing Key Frames");
    Check3dsError(length < 0, "Error writing Key Frames");
    file_->frames = length;
    file_->current_frame = 0;
    // A segment switched off plays the whole animation.
    file_->segment_from = 0;
    file_->segment_to = length;
    // The settings live in the database itself: no record to release.
}

namespace {

// A key-frame node that places its mesh where its vertices say: position 0, no rotation,
// scale 1, all at frame 0. Null when memory runs out.
Lib3dsNode* NewIdentityNode(const Lib3dsMesh& mesh, Lib3dsWord id)
{
    Lib3dsNode* node = lib3ds_node_new_object();
    if (!node) return nullptr;
    static_assert(sizeof node->name == sizeof mesh.name);
    std::memcpy(node->name, mesh.name, sizeof node->name);
    node->node_id = id;
    node->parent_id = LIB3DS_NO_PARENT;
    if (mesh.object_flags & LIB3DS_OBJECT_HIDDEN) node->flags1 |= LIB3DS_HIDDEN;
    Lib3dsObjectData& data = node->data.object;
    Lib3dsLin3Key* pos = lib3ds_lin3_key_new();
    Lib3dsQuatKey* rot = lib3ds_quat_key_new();
    Lib3dsLin3Key* scl = lib3ds_lin3_key_new();
    if (!pos || !rot || !scl) {
        if (pos) lib3ds_lin3_key_free(pos);
        if (rot) lib3ds_quat_key_free(rot);
        if (scl) lib3ds_lin3_key_free(scl);
        lib3ds_node_free(node);
        return nullptr;
    }
    rot->axis[2] = 1.0f; // angle 0 about z
    scl->value[0] = scl->value[1] = scl->value[2] = 1.0f;
    lib3ds_lin3_track_insert(&data.pos_track, pos);
    lib3ds_quat_track_insert(&data.rot_track, rot);
    lib3ds_lin3_track_insert(&data.scl_track, scl);
    return node;
}

} // namespace

void T3dsDatabase::PutMesh(T3dsMeshObject& object)
{
    const char* step = "Error pushing the mesh into the 3DS database";
    Check3dsError(object.mesh_ == nullptr || meshCount_ >= LIB3DS_NO_PARENT, step);
    Lib3dsNode* node = NewIdentityNode(*object.mesh_, static_cast<Lib3dsWord>(meshCount_));
    Check3dsError(node == nullptr, step);
    try {
        if (object.borrowed_) borrowing_.push_back(object.mesh_);
        faces_.push_back(std::move(object.faces_));
    } catch (const std::bad_alloc&) {
        if (object.borrowed_ && !borrowing_.empty() && borrowing_.back() == object.mesh_)
            borrowing_.pop_back();
        lib3ds_node_free(node);
        Check3dsError(true, step);
    }
    object.faces_.clear();
    // Appended, not lib3ds_file_insert_mesh: that keeps meshes sorted by name, and the file
    // should hold them in put order.
    Lib3dsMesh* mesh = object.mesh_;
    object.mesh_ = nullptr;
    object.borrowed_ = false;
    mesh->next = nullptr;
    if (lastMesh_)
        lastMesh_->next = mesh;
    else
        file_->meshes = mesh;
    lastMesh_ = mesh;
    lib3ds_file_insert_node(file_, node);
    ++meshCount_;
}

namespace {

// Sequential output with the few backward seeks lib3ds makes to fill in chunk sizes: bytes go
// through one large buffer; a size field that lies before the buffer is patched in the file.
// lib3ds writes value by value (2 or 4 bytes a call), so the common case is one memcpy.
class TChunkFileWriter {
  public:
    explicit TChunkFileWriter(std::FILE* file)
        : file_(file), buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize))
    {
    }

    bool Failed() const { return failed_; }
    uint64_t Size() const { return end_; }

    std::size_t Write(const void* data, std::size_t size)
    {
        // Whole large arrays skip the buffer (WriteSlow sends them straight to the file).
        if (pos_ == start_ + length_ && length_ + size <= kBufferSize && size < kDirectSize) {
            char* to = buffer_.get() + length_;
            // Fixed sizes let the compiler inline the copy of one value.
            if (size == 4)
                std::memcpy(to, data, 4);
            else if (size == 2)
                std::memcpy(to, data, 2);
            else
                std::memcpy(to, data, size);
            length_ += size;
            pos_ += size;
            if (pos_ > end_) end_ = pos_;
            return size;
        }
        return WriteSlow(static_cast<const char*>(data), size);
    }

    long Seek(long offset, Lib3dsIoSeek origin)
    {
        int64_t base = origin == LIB3DS_SEEK_SET   ? 0
                       : origin == LIB3DS_SEEK_CUR ? static_cast<int64_t>(pos_)
                                                   : static_cast<int64_t>(end_);
        int64_t target = base + offset;
        if (target < 0 || static_cast<uint64_t>(target) > end_) return -1;
        pos_ = static_cast<uint64_t>(target);
        return 0;
    }

    long Tell() const { return static_cast<long>(pos_); }

    bool Finish()
    {
        FlushBuffer();
        return !failed_;
    }

  private:
    static constexpr std::size_t kBufferSize = 8u << 20;
    static constexpr std::size_t kDirectSize = 256u << 10;

    std::size_t WriteSlow(const char* bytes, std::size_t size)
    {
        if (pos_ == end_ && pos_ == start_ + length_ && size >= kDirectSize) {
            // A whole array at the end of the file: straight from the caller's memory.
            FlushBuffer();
            if (failed_ || !WriteAt(start_, bytes, size)) return 0;
            start_ += size;
            pos_ = end_ = start_;
            return size;
        }
        std::size_t left = size;
        if (pos_ < start_) { // patching bytes already in the file
            const auto n = static_cast<std::size_t>(std::min<uint64_t>(left, start_ - pos_));
            if (!WriteAt(pos_, bytes, n)) return 0;
            pos_ += n;
            bytes += n;
            left -= n;
        }
        while (left > 0) {
            const auto offset = static_cast<std::size_t>(pos_ - start_);
            if (offset >= kBufferSize) {
                FlushBuffer();
                continue;
            }
            const std::size_t n = std::min(left, kBufferSize - offset);
            std::memcpy(buffer_.get() + offset, bytes, n);
            length_ = std::max(length_, offset + n);
            pos_ += n;
            bytes += n;
            left -= n;
            if (pos_ > end_) end_ = pos_;
            if (failed_) return 0;
        }
        return size;
    }

    bool WriteAt(uint64_t at, const char* bytes, std::size_t n)
    {
        if (std::fseek(file_, static_cast<long>(at), SEEK_SET) != 0 ||
            std::fwrite(bytes, 1, n, file_) != n) {
            failed_ = true;
            return false;
        }
        return true;
    }

    // Writes the buffer out; the buffer then starts at the current end of the file.
    void FlushBuffer()
    {
        if (length_ > 0) WriteAt(start_, buffer_.get(), length_);
        start_ += length_;
        length_ = 0;
    }

    std::FILE* file_;
    std::unique_ptr<char[]> buffer_;
    std::size_t length_ = 0; // bytes in buffer_
    uint64_t start_ = 0;     // file offset of buffer_[0]
    uint64_t pos_ = 0;
    uint64_t end_ = 0;
    bool failed_ = false;
};

Lib3dsBool IoError(void* self)
{
    return static_cast<TChunkFileWriter*>(self)->Failed();
}
long IoSeek(void* self, long offset, Lib3dsIoSeek origin)
{
    return static_cast<TChunkFileWriter*>(self)->Seek(offset, origin);
}
long IoTell(void* self)
{
    return static_cast<TChunkFileWriter*>(self)->Tell();
}
std::size_t IoRead(void*, void*, std::size_t)
{
    return 0;
}
std::size_t IoWrite(void* self, const void* buffer, std::size_t size)
{
    return static_cast<TChunkFileWriter*>(self)->Write(buffer, size);
}

} // namespace

namespace {

// An in-memory lib3ds stream for the part of the file lib3ds still writes itself.
class TMemoryStream {
  public:
    std::vector<char> Bytes;

    std::size_t Write(const void* data, std::size_t size)
    {
        if (pos_ + size > Bytes.size()) Bytes.resize(pos_ + size);
        std::memcpy(Bytes.data() + pos_, data, size);
        pos_ += size;
        return size;
    }
    long Seek(long offset, Lib3dsIoSeek origin)
    {
        const int64_t base = origin == LIB3DS_SEEK_SET   ? 0
                             : origin == LIB3DS_SEEK_CUR ? static_cast<int64_t>(pos_)
                                                         : static_cast<int64_t>(Bytes.size());
        const int64_t target = base + offset;
        if (target < 0 || static_cast<uint64_t>(target) > Bytes.size()) return -1;
        pos_ = static_cast<std::size_t>(target);
        return 0;
    }
    long Tell() const { return static_cast<long>(pos_); }

  private:
    std::size_t pos_ = 0;
};

template <typename Stream> Lib3dsBool StreamError(void*)
{
    return LIB3DS_FALSE;
}
template <typename Stream> long StreamSeek(void* self, long offset, Lib3dsIoSeek origin)
{
    return static_cast<Stream*>(self)->Seek(offset, origin);
}
template <typename Stream> long StreamTell(void* self)
{
    return static_cast<Stream*>(self)->Tell();
}
template <typename Stream> std::size_t StreamWrite(void* self, const void* buffer, std::size_t size)
{
    return static_cast<Stream*>(self)->Write(buffer, size);
}

bool WriteThroughLib3ds(Lib3dsFile* file, void* stream, Lib3dsIoErrorFunc error,
                        Lib3dsIoSeekFunc seek, Lib3dsIoTellFunc tell, Lib3dsIoWriteFunc write)
{
    Lib3dsIo* io = lib3ds_io_new(stream, error, seek, tell, IoRead, write);
    if (!io) return false;
    const bool written = lib3ds_file_write(file, io) != 0;
    lib3ds_io_free(io);
    return written;
}

// ---- mesh objects written in bulk ----
//
// lib3ds writes a file value by value (tens of millions of calls for a large export). The
// mesh objects, nearly all of the bytes, are written here in whole arrays instead, in exactly
// the chunks lib3ds writes for the meshes this layer makes: a named object (0x4000) with the
// name, a triangle object (0x4100) holding the point array (0x4110, only with points), the
// mesh matrix (0x4160) and the face array (0x4120, only with faces) with its smoothing groups
// (0x4150), then the hidden flag (0x4010) when set. Anything else a mesh could carry sends the
// whole file through lib3ds.

constexpr uint16_t kMainChunk = 0x4D4D;
constexpr uint16_t kMeshDataChunk = 0x3D3D;
constexpr std::size_t kChunkHeader = 6;

bool IsPlainMesh(const Lib3dsMesh& mesh)
{
    if ((mesh.object_flags & ~static_cast<Lib3dsDword>(LIB3DS_OBJECT_HIDDEN)) != 0 ||
        mesh.color != 0 || mesh.flags != 0 || mesh.texels != 0 ||
        mesh.map_data.maptype != LIB3DS_MAP_NONE || mesh.points > 0xFFFF || mesh.faces > 0xFFFF ||
        (mesh.points > 0 && !mesh.pointL) || (mesh.faces > 0 && !mesh.faceL))
        return false;
    const Lib3dsBoxMap& box = mesh.box_map;
    for (const char* name : {box.front, box.back, box.left, box.right, box.top, box.bottom})
        if (name[0] != '\0') return false;
    for (Lib3dsDword i = 0; i < mesh.faces; ++i)
        if (mesh.faceL[i].material[0] != '\0') return false;
    return true;
}

bool CanWriteMeshesInBulk(const Lib3dsFile& file)
{
    if constexpr (std::endian::native != std::endian::little) return false;
    if (file.materials || file.cameras || file.lights) return false; // they follow the meshes
    for (const Lib3dsMesh* mesh = file.meshes; mesh; mesh = mesh->next)
        if (!IsPlainMesh(*mesh)) return false;
    return true;
}

// A mesh's faces as the bulk writer reads them: the compact words the database keeps
// (a, b, c, flags; no material, smoothing group 0), or else lib3ds's own face records.
struct TMeshFaces {
    const Lib3dsMesh& Mesh;
    std::span<const uint16_t> Compact;
    uint64_t Count() const { return Compact.empty() ? Mesh.faces : Compact.size() / 4; }
};

uint64_t TriangleObjectSize(const TMeshFaces& mesh)
{
    const uint64_t faces = mesh.Count();
    uint64_t size = kChunkHeader + kChunkHeader + 12 * sizeof(float); // object, matrix
    if (mesh.Mesh.points > 0) size += kChunkHeader + 2 + 12 * uint64_t{mesh.Mesh.points};
    if (faces > 0) size += kChunkHeader + 2 + 8 * faces + kChunkHeader + 4 * faces;
    return size;
}

uint64_t NamedObjectSize(const TMeshFaces& mesh)
{
    const bool hidden = (mesh.Mesh.object_flags & LIB3DS_OBJECT_HIDDEN) != 0;
    return kChunkHeader + std::strlen(mesh.Mesh.name) + 1 + TriangleObjectSize(mesh) +
           (hidden ? kChunkHeader : 0);
}

template <typename Out> void PutWord(Out& out, uint16_t value)
{
    out.Write(&value, 2);
}
template <typename Out> void PutChunkHeader(Out& out, uint16_t id, uint64_t size)
{
    char header[kChunkHeader];
    const auto size32 = static_cast<uint32_t>(size);
    std::memcpy(header, &id, 2);
    std::memcpy(header + 2, &size32, 4);
    out.Write(header, kChunkHeader);
}

template <typename Out> void PutMesh(Out& out, const TMeshFaces& meshFaces)
{
    const Lib3dsMesh& mesh = meshFaces.Mesh;
    PutChunkHeader(out, 0x4000, NamedObjectSize(meshFaces));
    out.Write(mesh.name, std::strlen(mesh.name) + 1);
    PutChunkHeader(out, 0x4100, TriangleObjectSize(meshFaces));
    if (mesh.points > 0) {
        PutChunkHeader(out, 0x4110, kChunkHeader + 2 + 12 * uint64_t{mesh.points});
        PutWord(out, static_cast<uint16_t>(mesh.points));
        out.Write(mesh.pointL, std::size_t{mesh.points} * sizeof(Lib3dsPoint));
    }
    PutChunkHeader(out, 0x4160, kChunkHeader + 12 * sizeof(float));
    float matrix[12];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            matrix[3 * i + j] = mesh.matrix[i][j];
    out.Write(matrix, sizeof matrix);
    const uint64_t faces = meshFaces.Count();
    if (faces > 0 && !meshFaces.Compact.empty()) {
        PutChunkHeader(out, 0x4120, kChunkHeader + 2 + 8 * faces + kChunkHeader + 4 * faces);
        PutWord(out, static_cast<uint16_t>(faces));
        out.Write(meshFaces.Compact.data(), meshFaces.Compact.size_bytes());
        PutChunkHeader(out, 0x4150, kChunkHeader + 4 * faces);
        constexpr std::size_t kBlock = 4096;
        static constexpr uint32_t kNoGroups[kBlock] = {};
        for (std::size_t first = 0; first < faces; first += kBlock)
            out.Write(kNoGroups, std::min<std::size_t>(kBlock, faces - first) * 4);
    } else if (faces > 0) {
        PutChunkHeader(out, 0x4120, kChunkHeader + 2 + 8 * faces + kChunkHeader + 4 * faces);
        PutWord(out, static_cast<uint16_t>(faces));
        constexpr std::size_t kBlock = 4096;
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
        return size >= kChunkHeader && at + size <= bytes.size();
    };
    uint16_t id = 0;
    uint32_t size = 0;
    if (!chunkAt(0, id, size) || id != kMainChunk || size != bytes.size()) return 0;
    for (std::size_t at = kChunkHeader; chunkAt(at, id, size); at += size)
        if (id == kMeshDataChunk) return at + size;
    return 0;
}

void AddToChunkSize(std::vector<char>& bytes, std::size_t at, uint64_t extra, bool& fits)
{
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at + 2, 4);
    const uint64_t grown = uint64_t{size} + extra;
    fits = fits && grown <= std::numeric_limits<uint32_t>::max();
    const auto size32 = static_cast<uint32_t>(grown);
    std::memcpy(bytes.data() + at + 2, &size32, 4);
}

// lib3ds writes everything but the meshes (into memory); the meshes are spliced in at the
// end of the mesh-data chunk, where lib3ds puts them, and both enclosing sizes grow by
// their bytes. Null when the layout is not the expected one (nothing written yet).
std::optional<bool> WriteWithBulkMeshes(Lib3dsFile* file,
                                        const std::vector<std::vector<uint16_t>>& faces,
                                        TChunkFileWriter& writer)
{
    // The meshes' compact faces, in list order (every mesh came through PutMesh).
    const auto facesOf = [&faces](const Lib3dsMesh* mesh, std::size_t i) {
        return TMeshFaces{*mesh, i < faces.size() ? std::span<const uint16_t>(faces[i])
                                                  : std::span<const uint16_t>()};
    };
    TMemoryStream frame;
    Lib3dsMesh* const meshes = file->meshes;
    file->meshes = nullptr;
    const bool framed =
        WriteThroughLib3ds(file, &frame, StreamError<TMemoryStream>, StreamSeek<TMemoryStream>,
                           StreamTell<TMemoryStream>, StreamWrite<TMemoryStream>);
    file->meshes = meshes;
    if (!framed) return false;
    const std::size_t meshDataEnd = MeshDataEnd(frame.Bytes);
    if (meshDataEnd == 0) return std::nullopt;

    uint64_t meshBytes = 0;
    std::size_t i = 0;
    for (const Lib3dsMesh* mesh = meshes; mesh; mesh = mesh->next)
        meshBytes += NamedObjectSize(facesOf(mesh, i++));
    std::size_t meshDataStart = kChunkHeader;
    for (;;) { // the chunk that ends at meshDataEnd
        uint32_t size = 0;
        std::memcpy(&size, frame.Bytes.data() + meshDataStart + 2, 4);
        if (meshDataStart + size == meshDataEnd) break;
        meshDataStart += size;
    }
    bool fits = true;
    AddToChunkSize(frame.Bytes, 0, meshBytes, fits);
    AddToChunkSize(frame.Bytes, meshDataStart, meshBytes, fits);
    if (!fits) return false; // chunk sizes are 32-bit

    writer.Write(frame.Bytes.data(), meshDataEnd);
    i = 0;
    for (const Lib3dsMesh* mesh = meshes; mesh; mesh = mesh->next)
        PutMesh(writer, facesOf(mesh, i++));
    writer.Write(frame.Bytes.data() + meshDataEnd, frame.Bytes.size() - meshDataEnd);
    return !writer.Failed();
}

} // namespace

bool T3dsDatabase::MakeLib3dsFaces()
{
    std::size_t i = 0;
    for (Lib3dsMesh* mesh = file_->meshes; mesh; mesh = mesh->next, ++i) {
        if (i >= faces_.size() || faces_[i].empty()) continue;
        const std::vector<uint16_t>& words = faces_[i];
        const std::size_t count = words.size() / 4;
        if (!lib3ds_mesh_new_face_list(mesh, static_cast<Lib3dsDword>(count))) return false;
        std::memset(mesh->faceL, 0, count * sizeof(Lib3dsFace));
        for (std::size_t f = 0; f < count; ++f) {
            Lib3dsFace& face = mesh->faceL[f];
            face.points[0] = words[4 * f + 0];
            face.points[1] = words[4 * f + 1];
            face.points[2] = words[4 * f + 2];
            face.flags = words[4 * f + 3];
        }
        faces_[i].clear(); // lib3ds's records hold them from now on
        faces_[i].shrink_to_fit();
    }
    return true;
}

void T3dsDatabase::Save(const std::string& path)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    Check3dsError(out == nullptr, "Error opening file");
    std::setvbuf(out, nullptr, _IONBF, 0); // TChunkFileWriter buffers

    bool written = false;
    {
        TChunkFileWriter writer(out);
        std::optional<bool> bulk;
        if (WriteMeshesInBulk && CanWriteMeshesInBulk(*file_))
            bulk = WriteWithBulkMeshes(file_, faces_, writer);
        if (bulk)
            written = *bulk;
        else
            written = MakeLib3dsFaces() &&
                      WriteThroughLib3ds(file_, &writer, IoError, IoSeek, IoTell, IoWrite);
        written = writer.Finish() && written;
        // Chunk sizes are 32-bit: a larger file would be damaged.
        written = written && writer.Size() <= std::numeric_limits<uint32_t>::max();
    }
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        std::remove(path.c_str()); // a damaged data file must not pass for a good one
        Check3dsError(true, "Error saving file");
    }
}
