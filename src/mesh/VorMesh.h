#pragma once
// The mesh model: materials, mesh objects and meshes.
#include "mesh/VorLists.h"
#include "mesh/VorVector.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct TVorMaterial {
    std::string Name = "New_Material"; // at most 255 characters
    int32_t Index = -1;
    Vec3 Ambient{0, 0, 0};
    Vec3 Diffuse{1, 1, 1};
    Vec3 Specular{0, 0, 0};
    float Shininess = 0.0f; // set by the MTL "Ns" line
    float Dissolve = 1.0f;  // MTL "d": 1 opaque, 0 fully transparent
    std::string TextureMap; // MTL map_Kd, at most 255 characters
    std::string BumpMap;    // MTL map_Bump, at most 255 characters
    // map_Bump as the MTL file names it, when BumpMap was renamed for 3D Studio MAX (BUM to
    // BMP): the file on disk, for exports that name the map to other tools. Empty otherwise.
    std::string BumpMapFile;
};

// Owns its materials; the material at position i has Index == i.
class TVorMaterialList {
  public:
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    TVorMaterial* At(int32_t i);
    const TVorMaterial* At(int32_t i) const;
    // First material whose Name equals name exactly (case-sensitive), or -1.
    int32_t IndexOf(const std::string& name) const;
    int32_t Add(std::unique_ptr<TVorMaterial> material);
    TVorMaterial* NewMaterial(const std::string& name);

  private:
    std::vector<std::unique_ptr<TVorMaterial>> items_;
};

// For every vertex, the faces that use it (face indices into the owning object's Faces, one
// entry per corner, so a face naming a vertex twice is listed twice). Built once, read-only.
class TVorVertexFaces {
  public:
    // Throws TVorError when a corner names a vertex outside 0..vertexCount-1 (the first such
    // corner in face then corner order).
    TVorVertexFaces(const TVorFaces& faces, int32_t vertexCount);
    int32_t Count() const { return count_; }
    // Face indices of vertex v, in face order then corner order.
    std::span<const int32_t> FacesOf(int32_t v) const
    {
        return {faces_.get() + offsets_[v], faces_.get() + offsets_[v + 1]};
    }

  private:
    int32_t count_ = 0;
    std::unique_ptr<int32_t[]> offsets_; // count_ + 1 entries
    std::unique_ptr<int32_t[]> faces_;   // three per face
};

// A number no object made before has had.
uint64_t NextObjectStamp();

// Bounds of vertices taken in vertex order: a coordinate replaces a bound only when strictly
// beyond it, so of equal values (0 and -0) the first stays, and a NaN never does. Ranges
// widened one after another in vertex order give the bounds of one pass over all of them.
struct TVorBounds {
    Vec3 low{1e38f, 1e38f, 1e38f};
    Vec3 high{-1e38f, -1e38f, -1e38f};
    void Widen(const Vec3* vertices, int32_t count);
    // By the bounds of a range that comes after those already taken.
    void Widen(const TVorBounds& later);
};

class TVorMeshObject {
  public:
    // Different for every object made in this process, so a cache of what was computed from
    // an object never takes a new one at the same address for it.
    const uint64_t Stamp = NextObjectStamp();
    TVorVertices Vertices;
    TVorFaces Faces;
    TVorMaps Maps;
    Vec3 Center{0, 0, 0};
    Vec3 BoundsMin{0, 0, 0};
    Vec3 BoundsMax{0, 0, 0};
    std::unique_ptr<TVorVertices> Normals;        // absent until first computed
    std::unique_ptr<TVorVertexFaces> VertexFaces; // absent until built
    std::string Name;                             // at most 255 characters

    // Bounds and centre of Vertices; all zero for an object without vertices.
    void ComputeBounds();
    // Takes bounds computed elsewhere over all of Vertices (as ComputeBounds would) and their
    // centre.
    void SetBounds(const TVorBounds& bounds);
    // The first face corner that names no vertex of Vertices (the readers store indices as
    // they stand), in face then corner order; nullopt when every corner is valid or there
    // are no faces.
    std::optional<int32_t> FindInvalidVertex() const;
    // The index of the face FindInvalidVertex finds that corner in.
    std::optional<int32_t> FindInvalidFace() const;
    // Builds VertexFaces afresh (the caller frees an existing one first).
    void BuildVertexFaces();
    void FreeVertexFaces() { VertexFaces.reset(); }
    // Normals from this object's positions over the faces of topology (this object or the
    // base object whose vertex numbering this object shares). Builds the face lists when
    // topology is this object and has none; nothing happens without vertices. Throws TVorError when
    // topology has no face lists or another vertex count, or a face names a vertex outside the
    // list.
    void ComputeNormals(TVorMeshObject& topology);
    // Reorders Faces by ascending MaterialIndex in the fixed quicksort order (large lists on
    // all threads, same order); rebuilds VertexFaces when present.
    void SortFacesByMaterial();
    // Vertex data file (.dat): int32 count, then float32 triples, little-endian. Saving writes
    // a temporary file beside path and renames it over path. Loading refuses (TVorError
    // naming the file; object unchanged, or emptied once reading began) what is no regular file
    // (opened non-blocking), a file shorter than 4 bytes, a negative count, a count the file holds
    // too few bytes for, and a vertex that is not a finite number. acceptCount, when given, sees
    // the count before anything is allocated; false from it leaves the object unchanged, and so
    // does LoadVertices (false; true once the vertices are read).
    void SaveVertices(const std::string& path) const;
    bool LoadVertices(const std::string& path,
                      const std::function<bool(int32_t count)>& acceptCount = {});
    // Welds coincident vertices by rewriting face vertex indices (50^3 grid); builds
    // VertexFaces when absent. Nothing happens without vertices.
    void WeldVertices(float threshold);
};

class TAtomicFile;

// A vertex data file written beside its target under a temporary name, so that the bytes
// can be written early (on any thread) and put in place later: Commit renames it over the
// target; a file never committed is removed by the destructor. Writing throws TVorError
// with SaveVertices' messages and leaves no temporary file; Commit's failure removes it.
class TStagedVertexFile {
  public:
    TStagedVertexFile(const TVorMeshObject& object, const std::string& path);
    ~TStagedVertexFile();
    TStagedVertexFile(const TStagedVertexFile&) = delete;
    TStagedVertexFile& operator=(const TStagedVertexFile&) = delete;
    const std::string& Path() const { return path_; }
    // Renames the written file over the target; committing again does nothing.
    void Commit();

  private:
    std::string path_;
    std::unique_ptr<TAtomicFile> file_; // null once committed
};

// Whether a full OBJ read computes the normals (and the per-vertex face lists they are summed
// over). A caller that only describes the mesh (counts, materials, bounds) skips both.
enum class TObjNormals { Compute, Skip };

// What a caller that only describes a mesh keeps of a full read's faces and texture vertices:
// their counts and the first triangle (in file order) with a corner that names no vertex, and
// that corner's index as stored.
struct TObjFaceSummary {
    int32_t Faces = 0;
    int32_t TextureVertices = 0;
    std::optional<int32_t> InvalidFace;
    std::optional<int32_t> InvalidVertex;
};

class TVorMesh {
  public:
    std::vector<std::unique_ptr<TVorMeshObject>> Objects;
    TVorMaterialList Materials;
    int32_t FrameNumber = 0;
    uint8_t KeyFrame = 1;
    std::string FileName; // at most 255 characters in the record; see FitField
    std::string FrameName;
    std::string MaterialLibrary;
    std::string SourcePath; // the file a frame was stored from, as given (never cut)

    TVorMeshObject* AddObject(const std::string& name);
    // Full read (verticesOnly false) or vertex lines only. False when the file cannot be
    // opened (mesh unchanged); throws TVorError("This OBJ file has no vertices!") etc.
    // Faces naming a missing vertex leave VertexFaces and Normals absent (see ObjReader.h).
    // With summary, a full read fills it; a large file read on all threads then stores no
    // texture vertices and faces (Maps and Faces stay empty) and computes no normals.
    bool LoadObj(const std::string& path, bool verticesOnly,
                 TObjNormals normals = TObjNormals::Compute, TObjFaceSummary* summary = nullptr);
    bool LoadObjFull(const std::string& path) { return LoadObj(path, false); }
    bool LoadObjVertices(const std::string& path) { return LoadObj(path, true); }
};
