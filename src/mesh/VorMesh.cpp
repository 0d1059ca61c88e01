// Materials, mesh objects and meshes: ownership, bounds, per-vertex face lists and normals.
#include "mesh/VorMesh.h"

#include "base/HugePages.h"
#include "base/ThreadPool.h"
#include "base/VorError.h"
#include "mesh/VorText.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <limits>
#include <memory>
#include <string>
#include <vector>

uint64_t NextObjectStamp()
{
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// ---- TVorMaterialList ----

TVorMaterial* TVorMaterialList::At(int32_t i)
{
    return i >= 0 && i < Count() ? items_[static_cast<std::size_t>(i)].get() : nullptr;
}

const TVorMaterial* TVorMaterialList::At(int32_t i) const
{
    return i >= 0 && i < Count() ? items_[static_cast<std::size_t>(i)].get() : nullptr;
}

int32_t TVorMaterialList::IndexOf(const std::string& name) const
{
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->Name == name) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t TVorMaterialList::Add(std::unique_ptr<TVorMaterial> material)
{
    material->Index = Count();
    items_.push_back(std::move(material));
    return items_.back()->Index;
}

TVorMaterial* TVorMaterialList::NewMaterial(const std::string& name)
{
    auto material = std::make_unique<TVorMaterial>();
    material->Name = FitField(name);
    TVorMaterial* added = material.get();
    Add(std::move(material));
    return added;
}

namespace {

// Splits 0..count-1 into ranges for the pool and calls range(begin, end) for each.
template <typename Fn> void ForRanges(int32_t count, int32_t minRange, Fn&& range)
{
    const int64_t threads = TThreadPool::ThreadCount();
    const int64_t wanted = std::clamp<int64_t>(count / std::max(minRange, 1), 1, threads * 4);
    TThreadPool::Shared().ParallelFor(static_cast<std::size_t>(wanted), [&](std::size_t r) {
        const auto begin = static_cast<int32_t>(count * static_cast<int64_t>(r) / wanted);
        const auto end = static_cast<int32_t>(count * static_cast<int64_t>(r + 1) / wanted);
        range(begin, end);
    });
}

// Lowers at to value when value is smaller.
void Lower(std::atomic<int32_t>& at, int32_t value)
{
    int32_t seen = at.load();
    while (value < seen && !at.compare_exchange_weak(seen, value)) {
    }
}

[[noreturn]] void ThrowOutsideVertex(int32_t face, int32_t vertex, int32_t vertexCount)
{
    throw TVorError("Face " + std::to_string(face) + " names vertex " + std::to_string(vertex) +
                    ", outside the vertex list of " + std::to_string(vertexCount) + " vertices");
}

} // namespace

// ---- TVorVertexFaces ----

namespace {

// Face lists of fewer faces are built on the calling thread alone.
constexpr int32_t kParallelFaceLists = 1 << 16;

// The first corner, in face then corner order, that names no vertex of 0..vertexCount-1 (face
// numbers counted from first).
void CheckCorners(const TVorFace* face, int32_t faceCount, int32_t vertexCount, int32_t first = 0)
{
    const auto limit = static_cast<uint32_t>(vertexCount);
    for (int32_t f = 0; f < faceCount; ++f)
        for (const int32_t v : face[f].VertexIndex)
            if (static_cast<uint32_t>(v) >= limit) ThrowOutsideVertex(first + f, v, vertexCount);
}

// The lists on all threads, each corner handled a fixed number of times however many threads
// there are: the corners of each range of faces are counted into buckets of vertex numbers and
// placed there (a bucket holds its corners range after range, so in face then corner order),
// then each bucket's lists are counted and filled from its own corners alone. The lists come
// out as the one-thread passes give them. offsets[0] is 0; every other entry is written.
void BuildListsOnThePool(const TVorFace* face, int32_t faceCount, int32_t vertexCount,
                         int32_t* offsets, int32_t* out)
{
    struct Corner {
        int32_t vertex;
        int32_t face;
    };
    TThreadPool& pool = TThreadPool::Shared();
    const int64_t threads = TThreadPool::ThreadCount();
    const std::size_t ranges =
        static_cast<std::size_t>(std::clamp<int64_t>(faceCount / 4096, 1, threads * 4));
    const int shift = std::bit_width(static_cast<uint32_t>(vertexCount / (threads * 4)));
    const std::size_t buckets = (static_cast<std::size_t>(vertexCount - 1) >> shift) + 1;
    const auto rangeBegin = [&](std::size_t r) {
        return static_cast<int32_t>(int64_t{faceCount} * static_cast<int64_t>(r) /
                                    static_cast<int64_t>(ranges));
    };
    const auto limit = static_cast<uint32_t>(vertexCount);

    // Per range: its corners in each bucket; the first face with a corner outside the list.
    std::vector<int32_t> counts(ranges * buckets, 0);
    std::vector<int32_t> badFace(ranges, -1);
    pool.ParallelFor(ranges, [&](std::size_t r) {
        int32_t* count = counts.data() + r * buckets;
        for (int32_t f = rangeBegin(r); f < rangeBegin(r + 1); ++f)
            for (const int32_t v : face[f].VertexIndex) {
                if (static_cast<uint32_t>(v) >= limit) {
                    badFace[r] = f;
                    return;
                }
                ++count[static_cast<uint32_t>(v) >> shift];
            }
    });
    for (const int32_t f : badFace)
        if (f >= 0) CheckCorners(face + f, 1, vertexCount, f);

    // Where each range's corners of each bucket go: bucket after bucket, range after range.
    std::vector<int32_t> starts(ranges * buckets);
    std::vector<int32_t> bucketBegin(buckets + 1);
    int32_t at = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        bucketBegin[b] = at;
        for (std::size_t r = 0; r < ranges; ++r) {
            starts[r * buckets + b] = at;
            at += counts[r * buckets + b];
        }
    }
    bucketBegin[buckets] = at;
    const auto corners =
        std::make_unique_for_overwrite<Corner[]>(static_cast<std::size_t>(faceCount) * 3);
    pool.ParallelFor(ranges, [&](std::size_t r) {
        int32_t* place = starts.data() + r * buckets;
        for (int32_t f = rangeBegin(r); f < rangeBegin(r + 1); ++f)
            for (const int32_t v : face[f].VertexIndex)
                corners[static_cast<std::size_t>(place[static_cast<uint32_t>(v) >> shift]++)] =
                    Corner{v, f};
    });

    // offsets[v + 1] counts vertex v's corners, then becomes the start of its list, and the
    // placement moves it on to the list's end, where the next list starts.
    int32_t* const cursor = offsets + 1;
    pool.ParallelFor(buckets, [&](std::size_t b) {
        const auto low = static_cast<int32_t>(b << shift);
        const int32_t high = static_cast<int32_t>(std::min<int64_t>(
            static_cast<int64_t>(b + 1) << shift, static_cast<int64_t>(vertexCount)));
        std::fill(cursor + low, cursor + high, 0);
        const Corner* first = corners.get() + bucketBegin[b];
        const Corner* last = corners.get() + bucketBegin[b + 1];
        for (const Corner* c = first; c != last; ++c)
            ++cursor[c->vertex];
        int32_t start = bucketBegin[b];
        for (int32_t v = low; v < high; ++v) {
            const int32_t listed = cursor[v];
            cursor[v] = start;
            start += listed;
        }
        for (const Corner* c = first; c != last; ++c)
            out[cursor[c->vertex]++] = c->face;
    });
}

} // namespace

TVorVertexFaces::TVorVertexFaces(const TVorFaces& faces, int32_t vertexCount)
{
    if (vertexCount < 0) vertexCount = 0;
    const int32_t faceCount = faces.Count();
    if (int64_t{faceCount} * 3 > std::numeric_limits<int32_t>::max()) {
        throw TVorError("Too many faces for the per-vertex face lists: " +
                        std::to_string(faceCount));
    }
    const TVorFace* face = faces.Data();
    const auto offsetCount = static_cast<std::size_t>(vertexCount) + 1;
    const auto entryCount = static_cast<std::size_t>(faceCount) * 3;
    // Every entry is written below before anything reads it.
    offsets_ = std::make_unique_for_overwrite<int32_t[]>(offsetCount);
    faces_ = std::make_unique_for_overwrite<int32_t[]>(entryCount);
    AdviseHugePages(offsets_.get(), offsetCount * sizeof(int32_t));
    AdviseHugePages(faces_.get(), entryCount * sizeof(int32_t));
    count_ = vertexCount;
    int32_t* const offsets = offsets_.get();
    int32_t* const out = faces_.get();
    // offsets[v + 1] counts vertex v's corners, then becomes the start of its list, and the
    // placement moves it on to the list's end, which is where the next list starts: no second
    // cursor array.
    int32_t* const cursor = offsets + 1;
    offsets[0] = 0;

    const int64_t threads = TThreadPool::ThreadCount();
    if (faceCount >= kParallelFaceLists && vertexCount / 4096 > 1 && threads > 1) {
        BuildListsOnThePool(face, faceCount, vertexCount, offsets, out);
        return;
    }
    // Counting pass (which also checks every corner), then the placement pass.
    std::fill(offsets, offsets + offsetCount, 0);
    for (int32_t f = 0; f < faceCount; ++f) {
        for (int c = 0; c < 3; ++c) {
            const int32_t v = face[f].VertexIndex[c];
            if (v < 0 || v >= vertexCount) ThrowOutsideVertex(f, v, vertexCount);
            ++cursor[v];
        }
    }
    int32_t start = 0;
    for (std::size_t v = 1; v < offsetCount; ++v) {
        const int32_t listed = offsets[v];
        offsets[v] = start;
        start += listed;
    }
    for (int32_t f = 0; f < faceCount; ++f) {
        const int32_t* corner = face[f].VertexIndex;
        out[cursor[corner[0]]++] = f;
        out[cursor[corner[1]]++] = f;
        out[cursor[corner[2]]++] = f;
    }
}

namespace {

// The face lists were just built from the faces, so every corner names a vertex and vertex v
// lists exactly the faces with a corner v, in face then corner order: adding each face's normal
// to its corners in that order sums the same values in the same order as the lists give them.
void NormalsFromFreshLists(const TVorVertices& vertices, const TVorFaces& faceList,
                           const TVorVertexFaces& lists, TVorVertices& normals)
{
    const int32_t count = vertices.Count();
    normals.SetCount(count);
    Vec3* const sum = normals.Data();
    std::fill(sum, sum + count, Vec3{0, 0, 0});
    const Vec3* const p = vertices.Data();
    const TVorFace* const faces = faceList.Data();
    const int32_t faceCount = faceList.Count();
    for (int32_t f = 0; f < faceCount; ++f) {
        const int32_t* corner = faces[f].VertexIndex;
        const Vec3 n = TriangleNormal(p[corner[0]], p[corner[1]], p[corner[2]]);
        for (int c = 0; c < 3; ++c) {
            Vec3& to = sum[corner[c]];
            to.x += n.x;
            to.y += n.y;
            to.z += n.z;
        }
    }
    for (int32_t s = 0; s < count; ++s) {
        const auto k = static_cast<int32_t>(lists.FacesOf(s).size());
        if (k > 0) {
            sum[s].x /= static_cast<float>(k);
            sum[s].y /= static_cast<float>(k);
            sum[s].z /= static_cast<float>(k);
        }
    }
}

} // namespace

// ---- TVorMeshObject ----

namespace {

constexpr int32_t kParallelRange = 65536;

} // namespace

void TVorBounds::Widen(const Vec3* vertices, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const Vec3& v = vertices[i];
        if (v.x < low.x) low.x = v.x;
        if (v.x > high.x) high.x = v.x;
        if (v.y < low.y) low.y = v.y;
        if (v.y > high.y) high.y = v.y;
        if (v.z < low.z) low.z = v.z;
        if (v.z > high.z) high.z = v.z;
    }
}

void TVorBounds::Widen(const TVorBounds& later)
{
    if (later.low.x < low.x) low.x = later.low.x;
    if (later.high.x > high.x) high.x = later.high.x;
    if (later.low.y < low.y) low.y = later.low.y;
    if (later.high.y > high.y) high.y = later.high.y;
    if (later.low.z < low.z) low.z = later.low.z;
    if (later.high.z > high.z) high.z = later.high.z;
}

void TVorMeshObject::SetBounds(const TVorBounds& bounds)
{
    if (Vertices.Count() == 0) {
        Center = BoundsMin = BoundsMax = Vec3{0, 0, 0};
        return;
    }
    const Vec3 low = bounds.low;
    const Vec3 high = bounds.high;
    BoundsMin = low;
    BoundsMax = high;
    Center = Vec3{(high.x + low.x) * 0.5f, (high.y + low.y) * 0.5f, (high.z + low.z) * 0.5f};
}

void TVorMeshObject::ComputeBounds()
{
    const int32_t count = Vertices.Count();
    if (count == 0) {
        SetBounds(TVorBounds{});
        return;
    }
    const Vec3* v = Vertices.Data();
    // Bounds per range, then widened range by range in vertex order: each range's bound is its
    // first extreme value, so the result is the one a single pass gives.
    const int64_t threads = TThreadPool::ThreadCount();
    const auto ranges =
        static_cast<std::size_t>(std::clamp<int64_t>(count / kParallelRange, 1, threads));
    std::vector<TVorBounds> partial(ranges);
    const auto rangeBegin = [&](std::size_t r) {
        return static_cast<int32_t>(count * static_cast<int64_t>(r) / static_cast<int64_t>(ranges));
    };
    TThreadPool::Shared().ParallelFor(ranges, [&](std::size_t r) {
        partial[r].Widen(v + rangeBegin(r), rangeBegin(r + 1) - rangeBegin(r));
    });
    TVorBounds all;
    for (const TVorBounds& bounds : partial)
        all.Widen(bounds);
    SetBounds(all);
}

std::optional<int32_t> TVorMeshObject::FindInvalidVertex() const
{
    const std::optional<int32_t> face = FindInvalidFace();
    if (!face) return std::nullopt;
    const int32_t vertexCount = Vertices.Count();
    for (const int32_t corner : Faces.Data()[*face].VertexIndex)
        if (corner < 0 || corner >= vertexCount) return corner;
    return std::nullopt;
}

std::optional<int32_t> TVorMeshObject::FindInvalidFace() const
{
    const int32_t vertexCount = Vertices.Count();
    const int32_t faceCount = Faces.Count();
    const TVorFace* faces = Faces.Data();
    const auto bad = [vertexCount](int32_t corner) { return corner < 0 || corner >= vertexCount; };
    // The first faulty face over ranges on all threads, then its first faulty corner.
    std::atomic<int32_t> badFace{std::numeric_limits<int32_t>::max()};
    ForRanges(faceCount, kParallelRange, [&](int32_t begin, int32_t end) {
        for (int32_t f = begin; f < end && f < badFace.load(std::memory_order_relaxed); ++f) {
            const int32_t* corner = faces[f].VertexIndex;
            if (bad(corner[0]) || bad(corner[1]) || bad(corner[2])) {
                Lower(badFace, f);
                return;
            }
        }
    });
    const int32_t f = badFace.load();
    if (f == std::numeric_limits<int32_t>::max()) return std::nullopt;
    return f;
}

void TVorMeshObject::BuildVertexFaces()
{
    VertexFaces = std::make_unique<TVorVertexFaces>(Faces, Vertices.Count());
}

namespace {

// The face lists a frame's normals are summed over: present, and one per vertex.
const TVorVertexFaces& ListsForNormals(const TVorMeshObject& topology, int32_t count)
{
    if (!topology.VertexFaces) throw TVorError("Faces==NULL");
    const TVorVertexFaces& lists = *topology.VertexFaces;
    if (lists.Count() < count) throw TVorError("Faces==NULL"); // a vertex without a list
    if (lists.Count() > count) {
        throw TVorError(
            "Normals need as many vertices as their topology: " + std::to_string(count) +
            " vertices, topology " + std::to_string(lists.Count()));
    }
    return lists;
}

struct FaceNormal {
    float x, y, z;
};
constexpr int32_t kNormalRange = 16384;
constexpr int32_t kNoFault = std::numeric_limits<int32_t>::max();

// Each face's unit normal, over ranges on all threads; the first face (in order) with a corner
// outside the vertex list, or kNoFault.
int32_t FaceNormals(const Vec3* p, int32_t count, const TVorFace* faces, int32_t faceCount,
                    FaceNormal* out)
{
    std::atomic<int32_t> badFace{kNoFault};
    ForRanges(faceCount, kNormalRange, [&](int32_t begin, int32_t end) {
        for (int32_t f = begin; f < end; ++f) {
            const int32_t* corner = faces[f].VertexIndex;
            if (corner[0] < 0 || corner[0] >= count || corner[1] < 0 || corner[1] >= count ||
                corner[2] < 0 || corner[2] >= count) {
                Lower(badFace, f);
                return;
            }
            const Vec3 n = TriangleNormal(p[corner[0]], p[corner[1]], p[corner[2]]);
            out[static_cast<std::size_t>(f)] = FaceNormal{n.x, n.y, n.z};
        }
    });
    return badFace.load();
}

// Every vertex's mean of its faces' normals, in list order, over ranges on all threads; the
// first vertex (in order) whose list names a face past faceCount, or kNoFault.
int32_t SumFaceNormals(const TVorVertexFaces& lists, const FaceNormal* faceNormals,
                       int32_t faceCount, Vec3* out)
{
    std::atomic<int32_t> badVertex{kNoFault};
    ForRanges(lists.Count(), kNormalRange, [&](int32_t begin, int32_t end) {
        for (int32_t s = begin; s < end; ++s) {
            Vec3 n{0, 0, 0};
            int32_t k = 0;
            for (const int32_t f : lists.FacesOf(s)) {
                if (f < 0 || f >= faceCount) {
                    Lower(badVertex, s);
                    return;
                }
                const FaceNormal& add = faceNormals[static_cast<std::size_t>(f)];
                n.x += add.x;
                n.y += add.y;
                n.z += add.z;
                ++k;
            }
            if (k > 0) {
                n.x /= static_cast<float>(k);
                n.y /= static_cast<float>(k);
                n.z /= static_cast<float>(k);
            }
            out[s] = n;
        }
    });
    return badVertex.load();
}

// The vertex's list names a face past faceCount (SumFaceNormals found it).
[[noreturn]] void ThrowStaleList(const TVorVertexFaces& lists, int32_t vertex, int32_t faceCount)
{
    const std::span<const int32_t> listed = lists.FacesOf(vertex);
    const auto stale = std::find_if(listed.begin(), listed.end(),
                                    [&](int32_t f) { return f < 0 || f >= faceCount; });
    throw TVorError("The per-vertex face lists are out of date: face " +
                    std::to_string(stale != listed.end() ? *stale : 0) + " of " +
                    std::to_string(faceCount));
}

} // namespace

void TVorMeshObject::ComputeNormals(TVorMeshObject& topology)
{
    const int32_t count = Vertices.Count();
    if (count == 0) return;
    if (!topology.VertexFaces && &topology == this) {
        BuildVertexFaces();
        // On one thread, face by face; otherwise over the lists below (the same sums).
        if (TThreadPool::ThreadCount() < 2) {
            if (!Normals) Normals = std::make_unique<TVorVertices>();
            NormalsFromFreshLists(Vertices, Faces, *VertexFaces, *Normals);
            return;
        }
    }
    const TVorVertexFaces& lists = ListsForNormals(topology, count);
    if (!Normals) Normals = std::make_unique<TVorVertices>();
    Normals->SetCountForOverwrite(count);
    // A fault leaves zero normals, not unwritten memory.
    const auto clearNormals = [&] {
        Normals->SetCount(0);
        Normals->SetCount(count);
    };

    // Each face's unit normal is computed once and shared by its three vertices; the sums add
    // exactly the values the per-vertex formula gives, in list order. An error names the first
    // fault in order, as one pass would. Every face normal is written before it is read: no
    // zero-filling of a fresh block.
    const int32_t faceCount = topology.Faces.Count();
    const TVorFace* faces = topology.Faces.Data();
    const auto faceNormals =
        std::make_unique_for_overwrite<FaceNormal[]>(static_cast<std::size_t>(faceCount));
    AdviseHugePages(faceNormals.get(), static_cast<std::size_t>(faceCount) * sizeof(FaceNormal));
    if (const int32_t f = FaceNormals(Vertices.Data(), count, faces, faceCount, faceNormals.get());
        f != kNoFault) {
        clearNormals();
        for (const int32_t v : faces[f].VertexIndex)
            if (v < 0 || v >= count) ThrowOutsideVertex(f, v, count);
    }
    if (const int32_t s = SumFaceNormals(lists, faceNormals.get(), faceCount, Normals->Data());
        s != kNoFault) {
        clearNormals();
        ThrowStaleList(lists, s, faceCount);
    }
}

// ---- TVorMesh ----

TVorMeshObject* TVorMesh::AddObject(const std::string& name)
{
    auto object = std::make_unique<TVorMeshObject>();
    object->Name = FitField(name);
    Objects.push_back(std::move(object));
    return Objects.back().get();
}
