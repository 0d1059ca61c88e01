#include "export/GltfGeometry.h"

#include "mesh/VorError.h"

#include <algorithm>
#include <string>

namespace {

// A (vertex, texture vertex) pair as one sortable number: vertex first, then texture vertex
// with -1 (none) lowest.
uint64_t PairKey(int32_t vertex, int32_t texVertex)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(vertex)) << 32) |
           static_cast<uint32_t>(texVertex + 1);
}

} // namespace

TGltfGeometry BuildGltfGeometry(const TVorMeshObject& base, int32_t materialCount)
{
    TGltfGeometry geometry;
    const int32_t vertexCount = base.Vertices.Count();
    const int32_t mapCount = base.Maps.Count();
    const bool textured = mapCount > 0;
    const int32_t faceCount = base.Faces.Count();
    const TVorFace* faces = base.Faces.Data();

    std::vector<uint64_t> corners(static_cast<std::size_t>(faceCount) * 3);
    for (int32_t f = 0; f < faceCount; ++f)
        for (int c = 0; c < 3; ++c) {
            const int32_t v = faces[f].VertexIndex[c];
            if (v < 0 || v >= vertexCount)
                throw TVorError("Face " + std::to_string(f) + " names vertex " + std::to_string(v) +
                                ", outside the vertex list of " + std::to_string(vertexCount) +
                                " vertices");
            int32_t t = textured ? faces[f].TexVertexIndex[c] : -1;
            if (t < 0 || t >= mapCount) t = -1;
            corners[static_cast<std::size_t>(f) * 3 + static_cast<std::size_t>(c)] = PairKey(v, t);
        }

    std::vector<uint64_t> pairs = corners;
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    geometry.Points.reserve(pairs.size());
    if (textured) geometry.TexVertices.reserve(pairs.size());
    for (const uint64_t key : pairs) {
        geometry.Points.push_back(static_cast<int32_t>(key >> 32));
        if (textured) geometry.TexVertices.push_back(static_cast<int32_t>(key & 0xFFFFFFFFu) - 1);
    }

    geometry.Indices.resize(corners.size());
    for (std::size_t i = 0; i < corners.size(); ++i)
        geometry.Indices[i] = static_cast<uint32_t>(
            std::lower_bound(pairs.begin(), pairs.end(), corners[i]) - pairs.begin());

    for (int32_t f = 0; f < faceCount; ++f) {
        int32_t material = faces[f].MaterialIndex;
        if (material < 0 || material >= materialCount) material = -1;
        if (geometry.Primitives.empty() || geometry.Primitives.back().Material != material)
            geometry.Primitives.push_back({material, static_cast<std::size_t>(f) * 3, 0});
        geometry.Primitives.back().IndexCount += 3;
    }
    return geometry;
}
