/*
 * Turns a mesh whose face corners name a vertex and a texture vertex separately into a form with
 * one index per corner: every distinct pair of the two becomes one output vertex. Corners are
 * grouped by vertex, each group is sorted and made distinct, and running totals give the group its
 * range of output vertices. The point, texture and index lists are filled from those tables, and a
 * last pass gathers neighbouring faces of equal material into primitives. The vertex indices are
 * checked in the first pass, because all later passes use them as subscripts unchecked.
 */
#include "export/GltfGeometry.h"

#include "mesh/VorError.h"

#include "project/ThreadPool.h"

#include <algorithm>
#include <string>

namespace {

constexpr std::size_t kVertexBlock = 8192; // vertices per block of parallel work
constexpr std::size_t kFaceBlock = 16384;  // faces per block of parallel work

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

    // The corners grouped by vertex (counted, then placed), each group holding its corners'
    // texture vertices plus one (0 for none, so none sorts first): the glTF vertices are then
    // the groups' distinct entries in vertex order, without sorting every corner.
    std::vector<uint32_t> groupStart(static_cast<std::size_t>(vertexCount) + 1, 0);
    // Counts go one slot up, so the running sum below leaves in groupStart[v] the number of
    // corners of all lower vertices: counts of 2, 0 and 3 give 0, 2, 2, 5. The last entry is the
    // end of the last group.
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
    // An index outside the map list counts as none. Filling the groups and looking corners up
    // later must both use this function, or a corner would not find its own entry.
    const auto texOf = [&](int32_t f, int c) {
        const int32_t t = textured ? faces[f].TexVertexIndex[c] : -1;
        return static_cast<uint32_t>(t < 0 || t >= mapCount ? 0 : t + 1);
    };
    std::vector<uint32_t> groups(cornerCount);
    {
        // A copy serves as the write positions, since the later passes still need groupStart
        // unchanged.
        std::vector<uint32_t> next(groupStart.begin(), groupStart.end() - 1);
        for (int32_t f = 0; f < faceCount; ++f)
            for (int c = 0; c < 3; ++c)
                groups[next[static_cast<std::size_t>(faces[f].VertexIndex[c])]++] = texOf(f, c);
    }

    // Each group sorted and made distinct in place (blocks of vertices on the shared pool);
    // groupEnd marks its distinct entries and firstIndex the glTF vertex of its first one.
    const auto vertices = static_cast<std::size_t>(vertexCount);
    const std::size_t vertexBlocks = (vertices + kVertexBlock - 1) / kVertexBlock;
    std::vector<uint32_t> groupEnd(vertices);
    // Blocks cover separate vertex ranges, hence separate parts of groups and groupEnd, so they
    // need no lock.
    TThreadPool::Shared().ParallelFor(vertexBlocks, [&](std::size_t block) {
        const std::size_t end = std::min(vertices, (block + 1) * kVertexBlock);
        for (std::size_t v = block * kVertexBlock; v < end; ++v) {
            const auto first = groups.begin() + groupStart[v];
            const auto last = groups.begin() + groupStart[v + 1];
            std::sort(first, last);
            // A group 3, 0, 3 becomes 0, 3 and groupEnd stands two past its start; what lies
            // behind that is left over and not read again.
            groupEnd[v] = static_cast<uint32_t>(std::unique(first, last) - groups.begin());
        }
    });
    std::vector<uint32_t> firstIndex(vertices);
    uint32_t gltfVertexCount = 0;
    // Runs serially because each start depends on the groups before it. A vertex that no face uses
    // has an empty group and gets no glTF vertex.
    for (std::size_t v = 0; v < vertices; ++v) {
        firstIndex[v] = gltfVertexCount;
        gltfVertexCount += groupEnd[v] - groupStart[v];
    }
    geometry.Points.resize(gltfVertexCount);
    if (textured) geometry.TexVertices.resize(gltfVertexCount);
    TThreadPool::Shared().ParallelFor(vertexBlocks, [&](std::size_t block) {
        const std::size_t end = std::min(vertices, (block + 1) * kVertexBlock);
        for (std::size_t v = block * kVertexBlock; v < end; ++v)
            for (uint32_t g = groupStart[v], at = firstIndex[v]; g < groupEnd[v]; ++g, ++at) {
                geometry.Points[at] = static_cast<int32_t>(v);
                // Undoes the plus one of texOf, so a corner without a texture vertex ends up as
                // -1.
                if (textured) geometry.TexVertices[at] = static_cast<int32_t>(groups[g]) - 1;
            }
    });

    geometry.Indices.resize(cornerCount);
    const auto faceTotal = static_cast<std::size_t>(faceCount);
    TThreadPool::Shared().ParallelFor(
        (faceTotal + kFaceBlock - 1) / kFaceBlock, [&](std::size_t block) {
            const std::size_t end = std::min(faceTotal, (block + 1) * kFaceBlock);
            for (std::size_t f = block * kFaceBlock; f < end; ++f)
                for (int c = 0; c < 3; ++c) {
                    const auto v = static_cast<std::size_t>(faces[f].VertexIndex[c]);
                    const auto first = groups.begin() + groupStart[v];
                    // The search always hits, as this corner's own key was put into the group.
                    // With firstIndex 10 and entries 0, 3, key 3 gives index 11.
                    const auto at = std::lower_bound(first, groups.begin() + groupEnd[v],
                                                     texOf(static_cast<int32_t>(f), c));
                    geometry.Indices[f * 3 + static_cast<std::size_t>(c)] =
                        firstIndex[v] + static_cast<uint32_t>(at - first);
                }
        });

    // Face order is kept, so a material can open several primitives: materials 0, 0, 1, 0 give
    // three, with 6, 3 and 3 indices. Materials out of range share -1.
    for (int32_t f = 0; f < faceCount; ++f) {
        int32_t material = faces[f].MaterialIndex;
        if (material < 0 || material >= materialCount) material = -1;
        if (geometry.Primitives.empty() || geometry.Primitives.back().Material != material)
            geometry.Primitives.push_back({material, static_cast<std::size_t>(f) * 3, 0});
        geometry.Primitives.back().IndexCount += 3;
    }
    return geometry;
}
