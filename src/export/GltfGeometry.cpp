#include "export/GltfGeometry.h"

#include "mesh/VorError.h"

#include <algorithm>
#include <string>

TGltfGeometry BuildGltfGeometry(const TVorMeshObject& base, int32_t materialCount)
{
    TGltfGeometry geometry;
    const int32_t vertexCount = base.Vertices.Count();
    const int32_t mapCount = base.Maps.Count();
    const bool textured = mapCount > 0;
    const int32_t faceCount = base.Faces.Count();
    const TVorFace* faces = base.Faces.Data();
    const std::size_t cornerCount = static_cast<std::size_t>(faceCount) * 3;

    // The corners grouped by vertex (counted, then placed), each group holding its corners'
    // texture vertices plus one (0 for none, so none sorts first): the glTF vertices are then
    // the groups' distinct entries in vertex order, without sorting every corner.
    std::vector<uint32_t> groupStart(static_cast<std::size_t>(vertexCount) + 1, 0);
    for (int32_t f = 0; f < faceCount; ++f)
        for (int c = 0; c < 3; ++c) {
            const int32_t v = faces[f].VertexIndex[c];
            if (v < 0 || v >= vertexCount)
                throw TVorError("Face " + std::to_string(f) + " names vertex " + std::to_string(v) +
                                ", outside the vertex list of " + std::to_string(vertexCount) +
                                " vertices");
            ++groupStart[static_cast<std::size_t>(v) + 1];
        }
    for (std::size_t v = 0; v < static_cast<std::size_t>(vertexCount); ++v)
        groupStart[v + 1] += groupStart[v];
    const auto texOf = [&](int32_t f, int c) {
        const int32_t t = textured ? faces[f].TexVertexIndex[c] : -1;
        return static_cast<uint32_t>(t < 0 || t >= mapCount ? 0 : t + 1);
    };
    std::vector<uint32_t> groups(cornerCount);
    {
        std::vector<uint32_t> next(groupStart.begin(), groupStart.end() - 1);
        for (int32_t f = 0; f < faceCount; ++f)
            for (int c = 0; c < 3; ++c)
                groups[next[static_cast<std::size_t>(faces[f].VertexIndex[c])]++] = texOf(f, c);
    }

    // Each group sorted and made distinct in place; groupEnd marks its distinct entries and
    // firstIndex the glTF vertex of its first one.
    std::vector<uint32_t> groupEnd(static_cast<std::size_t>(vertexCount));
    std::vector<uint32_t> firstIndex(static_cast<std::size_t>(vertexCount));
    uint32_t gltfVertexCount = 0;
    for (std::size_t v = 0; v < static_cast<std::size_t>(vertexCount); ++v) {
        const auto first = groups.begin() + groupStart[v];
        auto last = groups.begin() + groupStart[v + 1];
        std::sort(first, last);
        last = std::unique(first, last);
        groupEnd[v] = static_cast<uint32_t>(last - groups.begin());
        firstIndex[v] = gltfVertexCount;
        gltfVertexCount += static_cast<uint32_t>(last - first);
    }
    geometry.Points.reserve(gltfVertexCount);
    if (textured) geometry.TexVertices.reserve(gltfVertexCount);
    for (std::size_t v = 0; v < static_cast<std::size_t>(vertexCount); ++v)
        for (uint32_t g = groupStart[v]; g < groupEnd[v]; ++g) {
            geometry.Points.push_back(static_cast<int32_t>(v));
            if (textured) geometry.TexVertices.push_back(static_cast<int32_t>(groups[g]) - 1);
        }

    geometry.Indices.resize(cornerCount);
    for (int32_t f = 0; f < faceCount; ++f)
        for (int c = 0; c < 3; ++c) {
            const auto v = static_cast<std::size_t>(faces[f].VertexIndex[c]);
            const auto first = groups.begin() + groupStart[v];
            const auto at = std::lower_bound(first, groups.begin() + groupEnd[v], texOf(f, c));
            geometry.Indices[static_cast<std::size_t>(f) * 3 + static_cast<std::size_t>(c)] =
                firstIndex[v] + static_cast<uint32_t>(at - first);
        }

    for (int32_t f = 0; f < faceCount; ++f) {
        int32_t material = faces[f].MaterialIndex;
        if (material < 0 || material >= materialCount) material = -1;
        if (geometry.Primitives.empty() || geometry.Primitives.back().Material != material)
            geometry.Primitives.push_back({material, static_cast<std::size_t>(f) * 3, 0});
        geometry.Primitives.back().IndexCount += 3;
    }
    return geometry;
}
