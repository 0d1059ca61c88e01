#include "export/gltf/GltfGeometry.h"

#include "base/VorError.h"

#include "base/ThreadPool.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

constexpr std::size_t kVertexBlock = 8192; // vertices per block of parallel work

} // namespace

TGltfGeometry BuildGltfGeometry(const TVorMeshObject& base, int32_t materialCount)
{
    TGltfGeometry geometry;
    const int32_t vertexCount = base.Vertices.Count();
    const int32_t mapCount = base.Maps.Count();
    const bool textured = mapCount > 0;
    const int32_t faceCount = base.Faces.Count();
    const TVorFace* faces = base.Faces.Data();
    const std::size_t cornerCount = static_cast<std::size_t>(faceCount) * 3;

    // The corners grouped by vertex (counted, then placed), each entry its texture vertex
    // plus one (0 for none, so none sorts first) above its corner number: a group sorted
    // lists its vertex's glTF vertices in order with the corners that use each, so the
    // vertices and the indices come out of the groups without sorting or searching every
    // corner.
    // Corner numbers are kept in 32 bits, as glTF's indices are.
    if (cornerCount > UINT32_MAX)
        throw TVorError("The base mesh has " + std::to_string(faceCount) +
                        " faces, more than a glTF file can index");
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
    std::vector<uint64_t> groups(cornerCount);
    {
        std::vector<uint32_t> next(groupStart.begin(), groupStart.end() - 1);
        for (int32_t f = 0; f < faceCount; ++f)
            for (int c = 0; c < 3; ++c) {
                int32_t t = textured ? faces[f].TexVertexIndex[c] : -1;
                if (t < 0 || t >= mapCount) t = -1;
                const std::size_t corner =
                    static_cast<std::size_t>(f) * 3 + static_cast<std::size_t>(c);
                groups[next[static_cast<std::size_t>(faces[f].VertexIndex[c])]++] =
                    (static_cast<uint64_t>(t + 1) << 32) | corner;
            }
    }
    const auto texOf = [](uint64_t entry) { return static_cast<uint32_t>(entry >> 32); };

    // Each group sorted, and its distinct texture vertices counted (blocks of vertices on the
    // shared pool); firstIndex is the glTF vertex of each group's first one.
    const auto vertices = static_cast<std::size_t>(vertexCount);
    const std::size_t vertexBlocks = (vertices + kVertexBlock - 1) / kVertexBlock;
    std::vector<uint32_t> firstIndex(vertices + 1, 0);
    TThreadPool::Shared().ParallelFor(vertexBlocks, [&](std::size_t block) {
        const std::size_t end = std::min(vertices, (block + 1) * kVertexBlock);
        for (std::size_t v = block * kVertexBlock; v < end; ++v) {
            const auto first = groups.begin() + groupStart[v];
            const auto last = groups.begin() + groupStart[v + 1];
            std::sort(first, last);
            uint32_t distinct = 0;
            for (auto g = first; g != last; ++g)
                if (g == first || texOf(*g) != texOf(*(g - 1))) ++distinct;
            firstIndex[v + 1] = distinct;
        }
    });
    for (std::size_t v = 0; v < vertices; ++v)
        firstIndex[v + 1] += firstIndex[v];
    const uint32_t gltfVertexCount = firstIndex[vertices];
    geometry.Points.resize(gltfVertexCount);
    if (textured) geometry.TexVertices.resize(gltfVertexCount);
    geometry.Indices.resize(cornerCount);
    TThreadPool::Shared().ParallelFor(vertexBlocks, [&](std::size_t block) {
        const std::size_t end = std::min(vertices, (block + 1) * kVertexBlock);
        for (std::size_t v = block * kVertexBlock; v < end; ++v) {
            uint32_t at = firstIndex[v];
            for (uint32_t g = groupStart[v]; g < groupStart[v + 1]; ++g) {
                if (g == groupStart[v] || texOf(groups[g]) != texOf(groups[g - 1])) {
                    if (g > groupStart[v]) ++at; // the next glTF vertex of this vertex
                    geometry.Points[at] = static_cast<int32_t>(v);
                    if (textured)
                        geometry.TexVertices[at] = static_cast<int32_t>(texOf(groups[g])) - 1;
                }
                geometry.Indices[static_cast<uint32_t>(groups[g])] = at;
            }
        }
    });

    for (int32_t f = 0; f < faceCount; ++f) {
        int32_t material = faces[f].MaterialIndex;
        if (material < 0 || material >= materialCount) material = -1;
        if (geometry.Primitives.empty() || geometry.Primitives.back().Material != material)
            geometry.Primitives.push_back({material, static_cast<std::size_t>(f) * 3, 0});
        geometry.Primitives.back().IndexCount += 3;
    }
    return geometry;
}
