#pragma once
// The glTF vertex lists and triangles of a base object. glTF keeps one texture coordinate per
// vertex, so a vertex that faces use with different texture vertices becomes one glTF vertex
// per distinct texture vertex (as the .3ds export splits them), each with the same position.
// Each primitive holds only the vertices its own triangles use: a viewer builds its morph
// data per primitive, and a primitive that carried every vertex would multiply it.
#include "mesh/VorMesh.h"

#include <cstdint>
#include <vector>

// A run of faces with one material, as a glTF primitive draws it, with its own vertices.
struct TGltfPrimitive {
    int32_t Material = -1;      // index into the base mesh's materials; -1 for none
    std::size_t FirstIndex = 0; // into TGltfGeometry::Indices
    std::size_t IndexCount = 0;
    std::size_t FirstVertex = 0; // into TGltfGeometry::Points (and TexVertices)
    std::size_t VertexCount = 0;
};

struct TGltfGeometry {
    // Per glTF vertex, the base vertex it stands for: primitive by primitive, the vertices its
    // faces use, in ascending order, a split vertex repeated once per texture vertex
    // (ascending). A vertex that two primitives use appears in both.
    std::vector<int32_t> Points;
    // Per glTF vertex, its texture vertex (-1 for a corner without a valid one); empty when
    // the base object has no texture vertices.
    std::vector<int32_t> TexVertices;
    // Three per face, in face order, each counted from its primitive's FirstVertex.
    std::vector<uint32_t> Indices;
    std::vector<TGltfPrimitive> Primitives;
};

// Faces keep their order (sorted by material at import); a face whose material index is
// outside 0..materialCount-1 goes to a primitive without material. Throws TVorError naming
// the face when a corner names a vertex outside the object's vertices. No faces: all empty.
TGltfGeometry BuildGltfGeometry(const TVorMeshObject& base, int32_t materialCount);
