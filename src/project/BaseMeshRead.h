#pragma once
// Reading a base mesh: what the mesh import and `tarvo-batch info` both do before each says
// what it found in its own words.
#include "mesh/VorMesh.h"

#include <cstdint>
#include <optional>
#include <string>

struct TBaseMeshRead {
    bool Opened = false; // the OBJ file could be opened and read (LoadObj's answer)
    // A vertex index (zero-based, as stored) of the first face in the file that names a vertex
    // that does not exist; the mesh must then not be used.
    std::optional<int32_t> InvalidVertex;
    int64_t InvalidVertexLine = 0; // the line of the OBJ file with that face; 0 when not known
    bool LibraryRead = false;      // the material library named by the OBJ file was read
    // The library's path and why it was not read, when the OBJ file names one that was not.
    std::string LibraryPath;
    std::string LibraryProblem;
    // What the file holds (Describe leaves the first object's Faces and Maps empty for a large
    // file: these are the counts to tell).
    int32_t FaceCount = 0;
    int32_t TextureVertexCount = 0;
};

// What the caller uses of the mesh. Import: all of it, the normals and their per-vertex face
// lists included, faces in material order. Describe: the counts (FaceCount,
// TextureVertexCount), materials and bounds only, so the read computes no normals and no face
// lists, sorts nothing, and may keep no faces and texture vertices at all.
enum class TBaseMeshUse { Import, Describe };

// Reads path into mesh (an empty mesh): the full OBJ read; then, unless it holds no object or
// a face with an invalid vertex, the first object's faces sorted by material (Import) and the
// material library read from the OBJ file's folder into mesh.Materials (a library that cannot be
// opened leaves the materials the usemtl lines created, and is no error; one too large to be a
// library is refused, and the mesh is left without objects). A reader's TVorError passes
// through, except when the faces it kept already name a missing vertex: that is reported as
// InvalidVertex.
TBaseMeshRead ReadBaseMesh(const std::string& path, TVorMesh& mesh,
                           TBaseMeshUse use = TBaseMeshUse::Import);

// "The base mesh contains a face with an invalid vertex N (line L of PATH)": N as the file
// writes it (counted from 1), for a read whose InvalidVertex is set.
std::string InvalidVertexMessage(const std::string& path, const TBaseMeshRead& read);
