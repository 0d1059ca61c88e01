#include "export/max/Toolkit3ds.h"

#include "base/AtomicFile.h"
#include "base/DiagnosticLine.h"
#include "base/VorError.h"
#include "export/max/Bulk3dsWriter.h"
#include "export/max/ChunkFileWriter.h"

#include <lib3ds/file.h>
#include <lib3ds/matrix.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <lib3ds/tracks.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <vector>

static_assert(sizeof(Lib3dsPoint) == 3 * sizeof(float), "vertex array must be packed triples");

void Check3dsError(bool failed, const char* step, const std::string& cause)
{
    if (!failed) return;
    // lib3ds keeps no pending error texts of its own; the step's text and the cause (the
    // file and the system's reason) are the whole report.
    std::string message = std::string("3DS Exception: ") + step;
    if (!cause.empty()) message += ": " + cause;
    message += "\n";
    WriteDiagnosticLine(message);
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

void T3dsDatabase::Save(TAtomicFile& file)
{
    TChunkFileWriter writer(file);
    std::optional<bool> bulk;
    if (WriteMeshesInBulk && CanWriteMeshesInBulk(*file_))
        bulk = WriteWithBulkMeshes(file_, faces_, writer);
    bool written = bulk ? *bulk : MakeLib3dsFaces() && WriteThroughLib3ds(file_, writer);
    written = writer.Finish() && written;
    // Chunk sizes are 32-bit: a larger file would be damaged.
    const bool fits = writer.Size() <= std::numeric_limits<uint32_t>::max();
    Check3dsError(!written || !fits, "Error saving file",
                  writer.Failed() ? writer.Error()
                  : !fits         ? file.Path() + ": larger than the 4 GB a .3ds file can hold"
                                  : file.Path());
}

void T3dsDatabase::Save(const std::string& path)
{
    std::optional<TAtomicFile> file;
    std::string cause;
    try {
        if (const std::string why = OutputObstacle(path); !why.empty())
            throw TVorError(path + ": " + why);
        file.emplace(path);
    } catch (const TVorError& error) {
        cause = error.what();
    }
    Check3dsError(!file, "Error opening file", cause);
    Save(*file);
    try {
        file->Commit(); // a damaged data file never takes the place of a good one
    } catch (const TVorError& error) {
        cause = error.what();
    }
    Check3dsError(!cause.empty(), "Error saving file", cause);
}
