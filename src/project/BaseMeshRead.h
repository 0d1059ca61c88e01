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
    bool LibraryRead = false; // the material library named by the OBJ file was read
};

// What becomes of the per-vertex face lists the OBJ read builds for its normals. A caller that
// never reads them drops them before the sort, which then does not build them a second time
// for the new face order.
enum class TVertexFaceLists { Keep, Drop };

// Reads path into mesh (an empty mesh): the full OBJ read; then, unless it holds no object or
// a face with an invalid vertex, the first object's faces sorted by material and the material
// library read from the OBJ file's folder into mesh.Materials (a library that cannot be
// opened leaves the materials the usemtl lines created, and is no error). A reader's
// TVorError passes through, except when the faces it kept already name a missing vertex:
// that is reported as InvalidVertex.
TBaseMeshRead ReadBaseMesh(const std::string& path, TVorMesh& mesh,
                           TVertexFaceLists vertexFaces = TVertexFaceLists::Keep);
