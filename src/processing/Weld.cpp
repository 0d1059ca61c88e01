// Vertex welding: faces that use one of a group of coincident vertices are made to use one of
// them. Only face vertex indices change; the vertex list keeps its length and numbering, so
// frames stay valid.
#include "mesh/VorMesh.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int32_t kCells = 50; // per axis, whatever the object's size or the threshold

// The cell coordinate of one axis. The bounds are the object's own, so u lies in 0..1; an
// axis without extent (u = NaN) and anything outside the bounds are held inside the grid.
int32_t CellOf(float p, float min, float max)
{
    const float u = (p - min) / (max - min);
    const float scaled = u * static_cast<float>(kCells - 1);
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= static_cast<float>(kCells - 1)) return kCells - 1;
    return static_cast<int32_t>(scaled);
}

struct SortedEntry {
    float x;
    int32_t position; // in the cell's list
};

// The cell lists in one block: cell c holds order[start[c] .. start[c + 1]) in increasing
// vertex order, with their positions beside them so the comparisons read memory in order.
struct Grid {
    std::vector<int32_t> start;
    std::vector<int32_t> order;
    std::vector<Vec3> positions;
    std::vector<Vec3> low, high;   // per cell, the box around its vertices
    std::vector<int32_t> byXStart; // per cell, where its entries start in byX
    std::vector<SortedEntry> byX;
};

Grid BuildGrid(const TVorMeshObject& object)
{
    const int32_t n = object.Vertices.Count();
    const Vec3* v = object.Vertices.Data();
    const Vec3 lo = object.BoundsMin;
    const Vec3 hi = object.BoundsMax;
    std::vector<int32_t> cellOfVertex(static_cast<std::size_t>(n));
    Grid grid;
    grid.start.assign(kCells * kCells * kCells + 1, 0);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t c = CellOf(v[i].x, lo.x, hi.x) * kCells * kCells +
                          CellOf(v[i].y, lo.y, hi.y) * kCells + CellOf(v[i].z, lo.z, hi.z);
        cellOfVertex[static_cast<std::size_t>(i)] = c;
        ++grid.start[static_cast<std::size_t>(c) + 1];
    }
    for (std::size_t c = 1; c < grid.start.size(); ++c)
        grid.start[c] += grid.start[c - 1];
    std::vector<int32_t> fill(grid.start.begin(), grid.start.end() - 1);
    grid.order.resize(static_cast<std::size_t>(n));
    grid.positions.resize(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const auto slot =
            static_cast<std::size_t>(fill[cellOfVertex[static_cast<std::size_t>(i)]]++);
        grid.order[slot] = i;
        grid.positions[slot] = v[i];
    }
    const std::size_t cells = grid.start.size() - 1;
    grid.byXStart.assign(cells + 1, 0);
    grid.byX.reserve(static_cast<std::size_t>(n));
    grid.low.assign(cells, Vec3{0, 0, 0});
    grid.high.assign(cells, Vec3{0, 0, 0});
    for (std::size_t c = 0; c < cells; ++c) {
        const auto begin = static_cast<std::size_t>(grid.start[c]);
        const auto end = static_cast<std::size_t>(grid.start[c + 1]);
        grid.byXStart[c] = static_cast<int32_t>(grid.byX.size());
        if (begin == end) continue;
        Vec3 low = grid.positions[begin], high = low;
        for (std::size_t k = begin + 1; k < end; ++k) {
            const Vec3& p = grid.positions[k];
            low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        }
        grid.low[c] = low;
        grid.high[c] = high;

        // The cell's entries by x (a NaN x can never coincide and is left out), so a vertex
        // finds the entries within reach by a binary search instead of a scan.
        auto& byX = grid.byX;
        const std::size_t sortedBegin = byX.size();
        for (std::size_t k = begin; k < end; ++k)
            if (!std::isnan(grid.positions[k].x))
                byX.push_back({grid.positions[k].x, static_cast<int32_t>(k - begin)});
        std::sort(byX.begin() + long(sortedBegin), byX.end(),
                  [](const SortedEntry& l, const SortedEntry& r) { return l.x < r.x; });
    }
    grid.byXStart[cells] = static_cast<int32_t>(grid.byX.size());
    return grid;
}

// False only when no vertex inside the box low..high can pass the coincidence test with a: the
// same comparisons as the test, against the box's faces. NaN coordinates never pass the test,
// and never make this false wrongly either (a NaN in the box's faces only widens it).
inline bool BoxMayHold(const Vec3& a, float t, const Vec3& low, const Vec3& high)
{
    return !(a.x - t >= high.x || low.x >= a.x + t || a.y - t >= high.y || low.y >= a.y + t ||
             a.z - t >= high.z || low.z >= a.z + t);
}

// The coincidence test of AllNearlyEqual over x, y and z (strict on both sides), inline so the
// scan over a cell stays a tight loop.
inline bool Coincide(const Vec3& a, const Vec3& b, float t)
{
    return a.x - t < b.x && b.x < a.x + t && a.y - t < b.y && b.y < a.y + t && a.z - t < b.z &&
           b.z < a.z + t;
}

} // namespace

void TVorMeshObject::WeldVertices(float threshold)
{
    const int32_t n = Vertices.Count();
    if (n == 0) return;
    if (!VertexFaces) BuildVertexFaces();
    // The face lists are read as they were before the weld: a face moved from q to a stays
    // listed under q, so a later merge of a moves only the faces first listed under a.
    const TVorVertexFaces& vertexFaces = *VertexFaces;
    TVorFace* faces = Faces.Data();
    const Grid grid = BuildGrid(*this);

    // Merge(a, list of cell, from): every entry at position from or later that passes the
    // coincidence test gives its faces to a. For one a the order of these rewrites does not
    // matter (each changes only corners naming its own q), so the entries are found through
    // the cell's x order; the order between different a stays the rule's.
    const auto merge = [&](int32_t a, const Vec3& pa, int32_t cell, int32_t from) {
        const float low = pa.x - threshold;
        const float high = pa.x + threshold;
        if (!(low < high)) return; // no x lies strictly between them
        const auto c = static_cast<std::size_t>(cell);
        const SortedEntry* first = grid.byX.data() + grid.byXStart[c];
        const SortedEntry* last = grid.byX.data() + grid.byXStart[c + 1];
        first = std::upper_bound(first, last, low,
                                 [](float value, const SortedEntry& e) { return value < e.x; });
        for (const SortedEntry* e = first; e != last && e->x < high; ++e) {
            if (e->position < from) continue;
            const auto slot = static_cast<std::size_t>(grid.start[c] + e->position);
            if (!Coincide(pa, grid.positions[slot], threshold)) continue;
            const int32_t q = grid.order[slot];
            for (int32_t f : vertexFaces.FacesOf(q))
                for (int32_t& corner : faces[f].VertexIndex)
                    if (corner == q) corner = a;
        }
    };

    for (int32_t cx = 0; cx < kCells; ++cx)
        for (int32_t cy = 0; cy < kCells; ++cy)
            for (int32_t cz = 0; cz < kCells; ++cz) {
                const int32_t cell = (cx * kCells + cy) * kCells + cz;
                const int32_t size = grid.start[cell + 1] - grid.start[cell];
                for (int32_t t = 0; t < size; ++t) {
                    const auto slot = static_cast<std::size_t>(grid.start[cell] + t);
                    const int32_t a = grid.order[slot];
                    const Vec3 pa = grid.positions[slot];
                    merge(a, pa, cell, t + 1);
                    for (int32_t nx = std::max(cx - 1, 0); nx <= std::min(cx + 1, kCells - 1); ++nx)
                        for (int32_t ny = std::max(cy - 1, 0); ny <= std::min(cy + 1, kCells - 1);
                             ++ny)
                            for (int32_t nz = std::max(cz - 1, 0);
                                 nz <= std::min(cz + 1, kCells - 1); ++nz) {
                                const int32_t neighbour = (nx * kCells + ny) * kCells + nz;
                                if (neighbour == cell) continue;
                                const int32_t neighbourSize =
                                    grid.start[neighbour + 1] - grid.start[neighbour];
                                // Cells out of the threshold's reach are not scanned: no
                                // vertex there could pass, so no merge is skipped.
                                if (t + 1 < neighbourSize &&
                                    BoxMayHold(pa, threshold, grid.low[neighbour],
                                               grid.high[neighbour]))
                                    merge(a, pa, neighbour, t + 1);
                            }
                }
            }
}
