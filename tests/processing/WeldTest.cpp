// Vertex welding over the 50 x 50 x 50 grid.
#include "mesh/VorMesh.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <vector>

namespace {

using Corners = std::array<int32_t, 3>;

std::unique_ptr<TVorMeshObject> Mesh(const std::vector<Vec3>& vertices,
                                     const std::vector<Corners>& faces)
{
    auto object = std::make_unique<TVorMeshObject>();
    object->Vertices.SetCount(static_cast<int32_t>(vertices.size()));
    for (std::size_t v = 0; v < vertices.size(); ++v)
        *object->Vertices.At(static_cast<int32_t>(v)) = vertices[v];
    object->Faces.SetCount(static_cast<int32_t>(faces.size()));
    for (std::size_t f = 0; f < faces.size(); ++f) {
        TVorFace& face = *object->Faces.At(static_cast<int32_t>(f));
        for (int c = 0; c < 3; ++c) {
            face.VertexIndex[c] = faces[f][std::size_t(c)];
            face.TexVertexIndex[c] = int32_t(10 * f) + c;
        }
        face.MaterialIndex = int32_t(f % 3);
    }
    object->ComputeBounds();
    object->BuildVertexFaces();
    return object;
}

std::vector<Corners> FacesOf(const TVorMeshObject& object)
{
    std::vector<Corners> out;
    for (int32_t f = 0; f < object.Faces.Count(); ++f) {
        const TVorFace& face = *object.Faces.At(f);
        out.push_back({face.VertexIndex[0], face.VertexIndex[1], face.VertexIndex[2]});
    }
    return out;
}

TEST(Weld, CoincidentVerticesShareTheSmallestNumber)
{
    // Vertices 0 and 5 at (1, 1, 1); the others spread out.
    auto object = Mesh(
        {{1, 1, 1}, {0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 1, 1}, {2, 2, 2}, {2, 2, 0}},
        {{5, 6, 7}, {0, 1, 2}});
    object->WeldVertices(0.0001f);
    EXPECT_EQ(FacesOf(*object), (std::vector<Corners>{{0, 6, 7}, {0, 1, 2}}));
    EXPECT_EQ(object->Vertices.Count(), 8);
    EXPECT_EQ(object->Vertices.At(5)->x, 1.0f);
    // Texture and material indices stay.
    for (int32_t f = 0; f < 2; ++f) {
        const TVorFace& face = *object->Faces.At(f);
        EXPECT_EQ(face.TexVertexIndex[1], 10 * f + 1);
        EXPECT_EQ(face.MaterialIndex, f % 3);
    }
}

TEST(Weld, ThreeAtOnePlaceAllMoveToTheFirst)
{
    std::vector<Vec3> vertices(10);
    for (int i = 0; i < 10; ++i)
        vertices[std::size_t(i)] = {float(i), float(i % 3), 0};
    vertices[8] = vertices[3];
    vertices[9] = vertices[3];
    auto object = Mesh(vertices, {{8, 0, 1}, {9, 8, 2}, {3, 4, 5}, {6, 7, 9}});
    object->WeldVertices(0.001f);
    EXPECT_EQ(FacesOf(*object), (std::vector<Corners>{{3, 0, 1}, {3, 3, 2}, {3, 4, 5}, {6, 7, 3}}));
}

TEST(Weld, TheCoincidenceTestIsAStrictBox)
{
    struct Case {
        Vec3 other;
        bool merged;
    };
    const Case cases[] = {{{0.4f, 0.4f, 0.4f}, true},
                          {{0.5f, 0, 0}, false},
                          {{0.4f, 0.4f, 0.6f}, false},
                          {{-0.4f, 0.1f, -0.2f}, true}};
    for (const Case& c : cases) {
        // Far corners fix the bounds so that both points share a cell.
        auto object = Mesh({{0, 0, 0}, c.other, {-49, -49, -49}, {49, 49, 49}}, {{1, 2, 3}});
        object->WeldVertices(0.5f);
        EXPECT_EQ(FacesOf(*object)[0][0], c.merged ? 0 : 1);
    }
}

// Every one of the six faces of the box is strict: a point exactly the threshold away along
// one axis (either side) stays apart, one just inside merges.
TEST(Weld, TheBoxIsStrictOnEveryAxisAndSide)
{
    struct Case {
        const char* name;
        Vec3 offset;
        bool merged;
    };
    const Case cases[] = {
        {"x +edge", {0.5f, 0, 0}, false},
        {"x -edge", {-0.5f, 0, 0}, false},
        {"y +edge", {0, 0.5f, 0}, false},
        {"y -edge", {0, -0.5f, 0}, false},
        {"z +edge", {0, 0, 0.5f}, false},
        {"z -edge", {0, 0, -0.5f}, false},
        {"x +inside", {0.375f, 0, 0}, true},
        {"x -inside", {-0.375f, 0, 0}, true},
        {"y +inside", {0, 0.375f, 0}, true},
        {"y -inside", {0, -0.375f, 0}, true},
        {"z +inside", {0, 0, 0.375f}, true},
        {"z -inside", {0, 0, -0.375f}, true},
        {"y edge, x z inside", {0.25f, 0.5f, -0.25f}, false},
        {"z edge, x y inside", {-0.25f, 0.25f, 0.5f}, false},
    };
    // Bounds 0..98 make the cells two units wide: 10.5 .. 11.5 lies in one cell on every
    // axis, so the comparison alone decides.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec3 a{11, 11, 11};
        const Vec3 other{a.x + c.offset.x, a.y + c.offset.y, a.z + c.offset.z};
        auto object = Mesh({a, other, {0, 0, 0}, {98, 98, 98}}, {{1, 2, 3}});
        object->WeldVertices(0.5f);
        EXPECT_EQ(FacesOf(*object)[0][0], c.merged ? 0 : 1);
    }
}

TEST(Weld, ThresholdZeroOrNegativeMergesNothing)
{
    for (float threshold : {0.0f, -1.0f}) {
        auto object = Mesh({{1, 1, 1}, {1, 1, 1}, {0, 0, 0}}, {{1, 2, 0}});
        object->WeldVertices(threshold);
        EXPECT_EQ(FacesOf(*object)[0], (Corners{1, 2, 0}));
    }
}

// Along x the bounds are 0..49, so the cell of a vertex is the whole part of its x; y and z
// have no extent (every vertex in cell 0 there) but for the last vertex.
//   cell 10: 1 (10.1), 2 = a (10.98)
//   cell 11: 3 = c (11.02), 4 (11.5), 5 = q (11.01)
// Cell 10, position 1 (a) meets cell 11 from position 2: q moves to a. Cell 11, position 0
// (c) meets cell 10 from position 1: a moves to c, but only the faces listed under a before
// the weld; the face that came from q stays on a.
TEST(Weld, MergesFollowCellPositionsAndTheFaceListsAsBuilt)
{
    auto object = Mesh({{0, 0, 0},
                        {10.1f, 0, 0},
                        {10.98f, 0, 0},
                        {11.02f, 0, 0},
                        {11.5f, 0, 0},
                        {11.01f, 0, 0},
                        {49, 49, 49},
                        {30, 0, 0},
                        {40, 0, 0}},
                       {{5, 7, 8}, {2, 7, 8}});
    object->WeldVertices(0.05f);
    EXPECT_EQ(FacesOf(*object), (std::vector<Corners>{{2, 7, 8}, {3, 7, 8}}));
}

// The pairs at equal positions of two neighbouring cells are never compared.
TEST(Weld, EqualPositionsInNeighbouringCellsAreNotCompared)
{
    //   cell 10: 1 (10.99);  cell 11: 2 (11.01)  -- both at position 0
    auto object =
        Mesh({{0, 0, 0}, {10.99f, 0, 0}, {11.01f, 0, 0}, {49, 49, 49}}, {{1, 3, 0}, {2, 3, 0}});
    object->WeldVertices(0.05f);
    EXPECT_EQ(FacesOf(*object), (std::vector<Corners>{{1, 3, 0}, {2, 3, 0}}));
}

// The grid against the plain definition: every later vertex of the cell and of each
// neighbour, from position t + 1, merged in that order.
// Reference: cells as lists, compared exactly as the rule reads.
void ReferenceWeld(TVorMeshObject& reference, const std::vector<Vec3>& vertices, float threshold)
{
    const Vec3 lo = reference.BoundsMin, hi = reference.BoundsMax;
    auto cellOf = [](float p, float min, float max) {
        const float u = (p - min) / (max - min);
        return int(u * 49.0f);
    };
    std::vector<std::vector<int>> cells(50 * 50 * 50);
    for (int v = 0; v < int(vertices.size()); ++v) {
        const Vec3& p = vertices[std::size_t(v)];
        cells[std::size_t(cellOf(p.x, lo.x, hi.x) * 2500 + cellOf(p.y, lo.y, hi.y) * 50 +
                          cellOf(p.z, lo.z, hi.z))]
            .push_back(v);
    }
    const TVorVertexFaces& lists = *reference.VertexFaces;
    auto merge = [&](int a, const std::vector<int>& list, std::size_t start) {
        for (std::size_t k = start; k < list.size(); ++k) {
            const int q = list[k];
            if (!AllNearlyEqual(Ptr(vertices[std::size_t(a)]), Ptr(vertices[std::size_t(q)]), 3,
                                threshold))
                continue;
            for (int32_t f : lists.FacesOf(q))
                for (int32_t& corner : reference.Faces.At(f)->VertexIndex)
                    if (corner == q) corner = a;
        }
    };
    for (int cx = 0; cx < 50; ++cx)
        for (int cy = 0; cy < 50; ++cy)
            for (int cz = 0; cz < 50; ++cz) {
                const auto& list = cells[std::size_t(cx * 2500 + cy * 50 + cz)];
                for (std::size_t t = 0; t < list.size(); ++t) {
                    merge(list[t], list, t + 1);
                    for (int nx = std::max(cx - 1, 0); nx <= std::min(cx + 1, 49); ++nx)
                        for (int ny = std::max(cy - 1, 0); ny <= std::min(cy + 1, 49); ++ny)
                            for (int nz = std::max(cz - 1, 0); nz <= std::min(cz + 1, 49); ++nz)
                                if (nx != cx || ny != cy || nz != cz)
                                    merge(list[t], cells[std::size_t(nx * 2500 + ny * 50 + nz)],
                                          t + 1);
                }
            }
}

// The grid against the plain definition on a dense cloud: exact duplicates only, lattice
// neighbours (long chains of merges), and a threshold wider than a cell.
TEST(Weld, MatchesTheDefinitionOnADenseCloud)
{
    for (float threshold : {0.0001f, 0.55f, 1.3f}) {
        SCOPED_TRACE(threshold);
        std::mt19937 random(11);
        std::uniform_int_distribution<int> coordinate(0, 60); // a 0.5 lattice, 30 wide
        std::vector<Vec3> vertices(3000);
        for (Vec3& v : vertices)
            v = {coordinate(random) * 0.5f, coordinate(random) * 0.5f, coordinate(random) * 0.5f};
        std::vector<Corners> faces;
        std::uniform_int_distribution<int> pick(0, int(vertices.size()) - 1);
        for (int f = 0; f < 4000; ++f)
            faces.push_back({pick(random), pick(random), pick(random)});
        auto object = Mesh(vertices, faces);
        auto reference = Mesh(vertices, faces);
        object->WeldVertices(threshold);
        ReferenceWeld(*reference, vertices, threshold);
        EXPECT_EQ(FacesOf(*object), FacesOf(*reference));
        EXPECT_NE(FacesOf(*object), faces); // something was welded
    }
}

TEST(Weld, FlatObjectsAndEmptyObjectsAreFine)
{
    auto flat = Mesh({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{2, 1, 0}});
    flat->WeldVertices(0.1f);
    EXPECT_EQ(FacesOf(*flat)[0], (Corners{0, 0, 0}));
    TVorMeshObject empty;
    EXPECT_NO_THROW(empty.WeldVertices(0.1f));
}

} // namespace
