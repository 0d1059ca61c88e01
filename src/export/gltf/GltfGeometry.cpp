#include "export/gltf/GltfGeometry.h"

#include "base/ThreadPool.h"
#include "base/VorError.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace {

constexpr std::size_t kVertexBlock = 8192; // vertices per block of parallel work

// The corners grouped by vertex, each group sorted: a group's entries are its texture vertex
// plus one (0 for none, so none sorts first) above the corner number, so a group lists its
// vertex's distinct texture vertices in order with the corners that use each.
struct TCornerGroups {
    std::vector<uint32_t> Start; // per vertex, its group's first entry; one more at the end
    std::vector<uint64_t> Entries;
};

uint32_t TexOf(uint64_t entry)
{
    return static_cast<uint32_t>(entry >> 32);
}

uint32_t CornerOf(uint64_t entry)
{
    return static_cast<uint32_t>(entry);
}

// The runs of faces with one material, in face order.
std::vector<TGltfPrimitive> SplitPrimitives(const TVorMeshObject& base, int32_t materialCount)
{
    std::vector<TGltfPrimitive> primitives;
    const TVorFace* faces = base.Faces.Data();
    for (int32_t f = 0; f < base.Faces.Count(); ++f) {
        int32_t material = faces[f].MaterialIndex;
        if (material < 0 || material >= materialCount) material = -1;
        if (primitives.empty() || primitives.back().Material != material)
            primitives.push_back({material, static_cast<std::size_t>(f) * 3, 0, 0, 0});
        primitives.back().IndexCount += 3;
    }
    return primitives;
}

constexpr int32_t kFaceRange = 16384;         // faces per range of parallel work
constexpr std::size_t kCornerRange = 49152;   // corners per range of the deal
constexpr std::size_t kDealCounts = 1u << 20; // ranges × primitives counted at most

std::size_t FaceRanges(int32_t faceCount)
{
    const auto wanted = static_cast<std::size_t>(faceCount / kFaceRange + 1);
    return std::min<std::size_t>(wanted, std::size_t{TThreadPool::ThreadCount()} * 4);
}

// Range r of ranges over count items: [first, last).
std::pair<int32_t, int32_t> RangeOf(int32_t count, std::size_t ranges, std::size_t r)
{
    const auto at = [&](std::size_t k) {
        return static_cast<int32_t>(static_cast<int64_t>(count) * static_cast<int64_t>(k) /
                                    static_cast<int64_t>(ranges));
    };
    return {at(r), at(r + 1)};
}

// Counted, then placed, then each group sorted (blocks of vertices on the shared pool), so
// the glTF vertices and indices come out of the groups without searching every corner.
TCornerGroups GroupCorners(const TVorMeshObject& base)
{
    const int32_t vertexCount = base.Vertices.Count();
    const int32_t mapCount = base.Maps.Count();
    const int32_t faceCount = base.Faces.Count();
    const TVorFace* faces = base.Faces.Data();
    const std::size_t cornerCount = static_cast<std::size_t>(faceCount) * 3;
    // Corner numbers are kept in 32 bits, as glTF's indices are.
    if (cornerCount > UINT32_MAX)
        throw TVorError("The base mesh has " + std::to_string(faceCount) +
                        " faces, more than a glTF file can index");
    TCornerGroups groups;
    groups.Start.assign(static_cast<std::size_t>(vertexCount) + 1, 0);
    // Counted and placed by ranges of faces on the pool; the order within a group does not
    // matter, each group is sorted below. A face naming no vertex stops it: the first such
    // face in face order is reported, as one pass over the faces would.
    const std::size_t ranges = FaceRanges(faceCount);
    std::atomic<int32_t> badFace{std::numeric_limits<int32_t>::max()};
    TThreadPool::Shared().ParallelFor(ranges, [&](std::size_t r) {
        const auto [begin, end] = RangeOf(faceCount, ranges, r);
        for (int32_t f = begin; f < end; ++f)
            for (int c = 0; c < 3; ++c) {
                const int32_t v = faces[f].VertexIndex[c];
                if (v < 0 || v >= vertexCount) {
                    int32_t seen = badFace.load();
                    while (f < seen && !badFace.compare_exchange_weak(seen, f)) {
                    }
                    return;
                }
                std::atomic_ref(groups.Start[static_cast<std::size_t>(v) + 1])
                    .fetch_add(1, std::memory_order_relaxed);
            }
    });
    if (const int32_t f = badFace.load(); f != std::numeric_limits<int32_t>::max())
        for (int c = 0; c < 3; ++c) {
            const int32_t v = faces[f].VertexIndex[c];
            if (v < 0 || v >= vertexCount)
                throw TVorError("Face " + std::to_string(f) + " names vertex " + std::to_string(v) +
                                ", outside the vertex list of " + std::to_string(vertexCount) +
                                " vertices");
        }
    const auto vertices = static_cast<std::size_t>(vertexCount);
    for (std::size_t v = 0; v < vertices; ++v)
        groups.Start[v + 1] += groups.Start[v];
    groups.Entries.resize(cornerCount);
    std::vector<uint32_t> next(groups.Start.begin(), groups.Start.end() - 1);
    TThreadPool::Shared().ParallelFor(ranges, [&](std::size_t r) {
        const auto [begin, end] = RangeOf(faceCount, ranges, r);
        for (int32_t f = begin; f < end; ++f)
            for (int c = 0; c < 3; ++c) {
                int32_t t = mapCount > 0 ? faces[f].TexVertexIndex[c] : -1;
                if (t < 0 || t >= mapCount) t = -1;
                const std::size_t corner =
                    static_cast<std::size_t>(f) * 3 + static_cast<std::size_t>(c);
                const uint32_t at =
                    std::atomic_ref(next[static_cast<std::size_t>(faces[f].VertexIndex[c])])
                        .fetch_add(1, std::memory_order_relaxed);
                groups.Entries[at] = (static_cast<uint64_t>(t + 1) << 32) | corner;
            }
    });
    const std::size_t blocks = (vertices + kVertexBlock - 1) / kVertexBlock;
    TThreadPool::Shared().ParallelFor(blocks, [&](std::size_t block) {
        const std::size_t end = std::min(vertices, (block + 1) * kVertexBlock);
        for (std::size_t v = block * kVertexBlock; v < end; ++v)
            std::sort(groups.Entries.begin() + groups.Start[v],
                      groups.Entries.begin() + groups.Start[v + 1]);
    });
    return groups;
}

// The glTF vertices of every primitive and the indices counted from each one's first: the
// groups' entries dealt out to their primitives in vertex order (a stable pass keeps each
// primitive's entries sorted by vertex, texture vertex and corner), then each primitive's
// entries numbered, a new glTF vertex wherever the vertex or the texture vertex changes.
void AssignVertices(const TVorMeshObject& base, const TCornerGroups& groups,
                    TGltfGeometry& geometry)
{
    std::vector<TGltfPrimitive>& primitives = geometry.Primitives;
    const std::size_t cornerCount = groups.Entries.size();
    const std::size_t primitiveCount = primitives.size();
    std::vector<uint32_t> primitiveOfFace(cornerCount / 3);
    TThreadPool::Shared().ParallelFor(primitiveCount, [&](std::size_t p) {
        std::fill_n(primitiveOfFace.begin() +
                        static_cast<std::ptrdiff_t>(primitives[p].FirstIndex / 3),
                    primitives[p].IndexCount / 3, static_cast<uint32_t>(p));
    });
    // Dealt by ranges of entries: each range counts its entries per primitive, so each range
    // knows where its entries of a primitive go and the deal stays in entry order. Fewer
    // ranges for many primitives keep the counts small.
    const std::size_t ranges = std::clamp<std::size_t>(
        std::min<std::size_t>(cornerCount / kCornerRange + 1,
                              std::size_t{TThreadPool::ThreadCount()} * 4),
        1, std::max<std::size_t>(1, kDealCounts / std::max<std::size_t>(primitiveCount, 1)));
    const auto rangeBegin = [&](std::size_t r) { return cornerCount * r / ranges; };
    std::vector<std::size_t> next(ranges * primitiveCount, 0);
    TThreadPool::Shared().ParallelFor(ranges, [&](std::size_t r) {
        std::size_t* counts = next.data() + r * primitiveCount;
        for (std::size_t at = rangeBegin(r); at < rangeBegin(r + 1); ++at)
            ++counts[primitiveOfFace[CornerOf(groups.Entries[at]) / 3]];
    });
    for (std::size_t p = 0; p < primitiveCount; ++p) {
        std::size_t place = primitives[p].FirstIndex;
        for (std::size_t r = 0; r < ranges; ++r) {
            const std::size_t count = next[r * primitiveCount + p];
            next[r * primitiveCount + p] = place; // range r's first place in primitive p
            place += count;
        }
    }
    std::vector<uint64_t> dealt(cornerCount);
    TThreadPool::Shared().ParallelFor(ranges, [&](std::size_t r) {
        std::size_t* places = next.data() + r * primitiveCount;
        for (std::size_t at = rangeBegin(r); at < rangeBegin(r + 1); ++at) {
            const uint64_t entry = groups.Entries[at];
            dealt[places[primitiveOfFace[CornerOf(entry) / 3]]++] = entry;
        }
    });

    const TVorFace* faces = base.Faces.Data();
    const auto vertexOf = [faces](uint64_t entry) {
        const uint32_t corner = CornerOf(entry);
        return faces[corner / 3].VertexIndex[corner % 3];
    };
    const auto startsVertex = [&](std::size_t at, std::size_t first) {
        return at == first || vertexOf(dealt[at]) != vertexOf(dealt[at - 1]) ||
               TexOf(dealt[at]) != TexOf(dealt[at - 1]);
    };
    TThreadPool::Shared().ParallelFor(primitiveCount, [&](std::size_t p) {
        TGltfPrimitive& primitive = primitives[p];
        const std::size_t first = primitive.FirstIndex;
        for (std::size_t at = first; at < first + primitive.IndexCount; ++at)
            if (startsVertex(at, first)) ++primitive.VertexCount;
    });
    std::size_t vertexCount = 0;
    for (TGltfPrimitive& primitive : primitives) {
        primitive.FirstVertex = vertexCount;
        vertexCount += primitive.VertexCount;
    }
    const bool textured = base.Maps.Count() > 0;
    geometry.Points.resize(vertexCount);
    if (textured) geometry.TexVertices.resize(vertexCount);
    geometry.Indices.resize(cornerCount);
    TThreadPool::Shared().ParallelFor(primitives.size(), [&](std::size_t p) {
        const TGltfPrimitive& primitive = primitives[p];
        const std::size_t first = primitive.FirstIndex;
        uint32_t local = 0;
        for (std::size_t at = first; at < first + primitive.IndexCount; ++at) {
            if (startsVertex(at, first)) {
                if (at > first) ++local; // the primitive's next glTF vertex
                const std::size_t v = primitive.FirstVertex + local;
                geometry.Points[v] = vertexOf(dealt[at]);
                if (textured) geometry.TexVertices[v] = static_cast<int32_t>(TexOf(dealt[at])) - 1;
            }
            geometry.Indices[CornerOf(dealt[at])] = local;
        }
    });
}

} // namespace

TGltfGeometry BuildGltfGeometry(const TVorMeshObject& base, int32_t materialCount)
{
    TGltfGeometry geometry;
    const TCornerGroups groups = GroupCorners(base);
    geometry.Primitives = SplitPrimitives(base, materialCount);
    AssignVertices(base, groups, geometry);
    return geometry;
}
