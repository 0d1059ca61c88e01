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

// The cell lists in one block: cell c holds order[start[c] .. start[c + 1]) in increasing
// vertex order, with their positions beside them so the comparisons read memory in order.
struct Grid {
    std::vector<int32_t> start;
    std::vector<int32_t> order;
    std::vector<Vec3> positions;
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
    return grid;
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

    const auto merge = [&](int32_t a, const Vec3& pa, int32_t cell, int32_t from) {
        const int32_t begin = grid.start[static_cast<std::size_t>(cell)] + from;
        const int32_t end = grid.start[static_cast<std::size_t>(cell) + 1];
        for (int32_t k = begin; k < end; ++k) {
            const Vec3& pq = grid.positions[static_cast<std::size_t>(k)];
            if (!Coincide(pa, pq, threshold)) continue;
            const int32_t q = grid.order[static_cast<std::size_t>(k)];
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
                                if (t + 1 < neighbourSize) merge(a, pa, neighbour, t + 1);
                            }
                }
            }
}
