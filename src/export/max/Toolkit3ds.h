#pragma once
// The .3ds toolkit layer: an in-memory .3ds database with mesh-object records and key-frame
// settings, saved to a .3ds file. Built on lib3ds; its types stay inside this folder's
// toolkit sources (Toolkit3ds.cpp, Bulk3dsWriter.cpp).
//
// Every step that fails raises through Check3dsError with the step's text. lib3ds reports
// failure through return values, so each call's result is mapped to the step it belongs to.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct Lib3dsFile;
struct Lib3dsMesh;
class TAtomicFile;

// When failed: writes "3DS Exception: <step>\n" as a diagnostic line (base/DiagnosticLine.h)
// and throws TVorError with that text as its message. A cause (the file and the system's
// reason) follows the step after ": ".
void Check3dsError(bool failed, const char* step, const std::string& cause = {});

// .3ds names (objects and key-frame nodes) hold at most 10 characters.
inline constexpr std::size_t k3dsMaxNameLength = 10;
// A .3ds mesh object holds at most this many vertices and this many faces.
inline constexpr int32_t k3dsMaxElements = 65535;

class T3dsMeshObject {
  public:
    // A mesh-object record with room for the given counts (0 to 65535 each) and no optional
    // arrays; vertices and faces start at zero.
    T3dsMeshObject(const std::string& name, int32_t vertexCount, int32_t faceCount);
    ~T3dsMeshObject();
    T3dsMeshObject(const T3dsMeshObject&) = delete;
    T3dsMeshObject& operator=(const T3dsMeshObject&) = delete;

    int32_t VertexCount() const { return vertexCount_; }
    int32_t FaceCount() const { return faceCount_; }
    void SetHidden(bool hidden);
    // x, y, z of each vertex, VertexCount() triples, contiguous. Read only for a record that
    // borrows its vertices.
    float* Vertices();
    // For a record made with no vertices: takes count vertices (x, y, z triples) that stay the
    // caller's, read when the database is saved. They must stay unchanged until then; the
    // large vertex arrays of an export are then never copied.
    void BorrowVertices(const float* vertices, int32_t count);
    bool BorrowsVertices() const { return borrowed_; }
    // Faces are kept compactly (a, b, c, flags) until the database is saved: lib3ds's own
    // face records are more than ten times larger and are only made when lib3ds itself must
    // write the file.
    void SetFace(int32_t i, uint16_t a, uint16_t b, uint16_t c, uint16_t flags);
    // Local transform: identity rotation, zero translation; only for an object with vertices.
    void FillMatrix();
    // Releases the record (after the database has taken its mesh, nothing is left to free).
    void Release();

  private:
    friend class T3dsDatabase;
    void FreeMesh();

    Lib3dsMesh* mesh_ = nullptr;
    std::vector<uint16_t> faces_; // four words per face: a, b, c, flags
    int32_t vertexCount_ = 0;
    int32_t faceCount_ = 0;
    bool borrowed_ = false;
};

class T3dsDatabase {
  public:
    // Creates the database as a new mesh-file database.
    T3dsDatabase();
    ~T3dsDatabase();
    T3dsDatabase(const T3dsDatabase&) = delete;
    T3dsDatabase& operator=(const T3dsDatabase&) = delete;

    // Animation length, current frame 0, segment off (the segment spans the whole animation).
    void PutKeyFrameSettings(int32_t length);
    // Takes the record's mesh. Meshes are saved in put order; each gets a key-frame node of
    // its own name (the file then carries the key-frame settings, and no node names a mesh
    // that does not exist).
    void PutMesh(T3dsMeshObject& object);
    int32_t MeshCount() const { return meshCount_; }
    // Writes the database to path, whole or not at all: on failure a file at path stays as
    // it was ("Error opening file" when the file cannot be made, "Error saving file" when
    // writing fails).
    void Save(const std::string& path);
    // Writes the database into file (after what it holds), which the caller commits, with
    // other files of its export maybe. "Error saving file" when writing fails.
    void Save(TAtomicFile& file);
    // Mesh objects go to the file in whole arrays (the same bytes lib3ds writes value by
    // value); false sends everything through lib3ds, for comparing the two.
    bool WriteMeshesInBulk = true;

  private:
    // Gives every mesh lib3ds's own face records from its compact faces, for lib3ds to write
    // the file itself; false when memory runs out.
    bool MakeLib3dsFaces();

    Lib3dsFile* file_ = nullptr;
    Lib3dsMesh* lastMesh_ = nullptr;
    int32_t meshCount_ = 0;
    std::vector<Lib3dsMesh*> borrowing_; // meshes whose points lib3ds must not free
    // The compact faces of each mesh put, in put order (empty for a mesh without faces).
    std::vector<std::vector<uint16_t>> faces_;
};
