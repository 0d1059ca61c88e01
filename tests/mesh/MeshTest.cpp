/*
 * Checks what a mesh computes from its vertices and faces: bounds, the faces around each vertex,
 * vertex normals, and the face order by material. The parts build on one another: normals are
 * averaged over the vertex-to-face lists, and sorting renumbers the faces those lists refer to. A
 * frame may hold only positions and borrow faces and lists from a base object, which must have
 * them built first. Where exact bits or the order of equal elements matter, the result is compared
 * with a plain reference implementation in this file.
 */
#include "support/ExpectVec.h"

#include "base/VorError.h"
#include "mesh/VorMesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// The tag goes into Reserved[0] and travels with the record, so a test can tell where a face stood
// before sorting.
TVorFace Face(int32_t a, int32_t b, int32_t c, int32_t material = -1, int32_t tag = -1)
{
    TVorFace face;
    face.VertexIndex[0] = a;
    face.VertexIndex[1] = b;
    face.VertexIndex[2] = c;
    face.MaterialIndex = material;
    face.Reserved[0] = tag;
    return face;
}

// Replaces the whole list. An empty {} entry is a vertex at the origin, enough for tests that only
// need valid indices.
void SetVertices(TVorMeshObject& object, std::initializer_list<Vec3> vertices)
{
    object.Vertices.SetCount(static_cast<int32_t>(vertices.size()));
    int32_t i = 0;
    for (const Vec3& v : vertices)
        *object.Vertices.At(i++) = v;
}

void SetFaces(TVorMeshObject& object, const std::vector<TVorFace>& faces)
{
    object.Faces.SetCount(static_cast<int32_t>(faces.size()));
    for (std::size_t i = 0; i < faces.size(); ++i)
        *object.Faces.At(static_cast<int32_t>(i)) = faces[i];
}

TEST(Materials, IndicesLookupsAndDefaults)
{
    TVorMesh mesh;
    EXPECT_TRUE(mesh.Objects.empty());
    EXPECT_EQ(mesh.Materials.Count(), 0);
    EXPECT_EQ(mesh.KeyFrame, 1);
    EXPECT_EQ(mesh.FrameNumber, 0);

    TVorMaterialList& list = mesh.Materials;
    for (const char* name : {"Skin", "hair", "eyes"})
        list.NewMaterial(name);
    // Index repeats the material's position in the list.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(list.At(i)->Index, i);
    EXPECT_EQ(list.At(3), nullptr);
    EXPECT_EQ(list.At(-1), nullptr);
    // Lookup is case-sensitive, and an unknown name gives -1.
    EXPECT_EQ(list.IndexOf("skin"), -1);
    EXPECT_EQ(list.IndexOf("eyes"), 2);

    const TVorMaterial& m = *list.At(0);
    ExpectVec(m.Ambient, 0, 0, 0);
    ExpectVec(m.Diffuse, 1, 1, 1);
    ExpectVec(m.Specular, 0, 0, 0);
    EXPECT_EQ(m.Shininess, 0.0f);
    EXPECT_TRUE(m.TextureMap.empty());

    // Names of materials and objects are cut to 255 characters, not refused.
    EXPECT_EQ(list.NewMaterial(std::string(300, 'n'))->Name.size(), 255u);
    EXPECT_EQ(mesh.AddObject(std::string(300, 'o'))->Name.size(), 255u);
}

TEST(MeshObject, Bounds)
{
    TVorMeshObject object;
    // A stale centre shows that ComputeBounds resets the results when there are no vertices,
    // instead of returning early.
    object.Center = Vec3{9, 9, 9};
    object.ComputeBounds();
    ExpectVec(object.Center, 0, 0, 0);
    ExpectVec(object.BoundsMax, 0, 0, 0);

    // With one vertex, both bounds must equal it. Bounds that started from zero would give a
    // minimum x of 0 here, not 2.
    SetVertices(object, {{2, -1, 5}});
    object.ComputeBounds();
    ExpectVec(object.BoundsMin, 2, -1, 5);
    ExpectVec(object.BoundsMax, 2, -1, 5);
    ExpectVec(object.Center, 2, -1, 5);

    SetVertices(object, {{-1, 0, 4}, {3, -2, 0}});
    object.ComputeBounds();
    ExpectVec(object.BoundsMin, -1, -2, 0);
    ExpectVec(object.BoundsMax, 3, 0, 4);
    // The centre is the middle of the box, not the mean of the vertices: x is (-1 + 3) / 2 = 1 and
    // y is (-2 + 0) / 2 = -1.
    ExpectVec(object.Center, 1, -1, 2);
}

TEST(VertexFaces, ListFacesInFaceThenCornerOrder)
{
    TVorMeshObject object;
    SetVertices(object, {{}, {}, {}, {}});
    SetFaces(object, {Face(0, 1, 2), Face(2, 2, 3), Face(3, 0, 2)});
    object.BuildVertexFaces();
    const TVorVertexFaces& vf = *object.VertexFaces;
    ASSERT_EQ(vf.Count(), 4);
    // A face is listed once per corner, not once per face: face 1 names vertex 2 twice and so
    // appears twice in that vertex's list.
    const std::vector<std::vector<int32_t>> expected = {{0, 2}, {0}, {0, 1, 1, 2}, {1, 2}};
    for (int32_t v = 0; v < 4; ++v) {
        const auto faces = vf.FacesOf(v);
        EXPECT_EQ(std::vector<int32_t>(faces.begin(), faces.end()),
                  expected[static_cast<std::size_t>(v)]);
    }
}

TEST(VertexFaces, CornerOutsideTheVertexListIsAnError)
{
    // Just below the range, just past its end, and far beyond it. An unchecked index would reach
    // outside the per-vertex data.
    for (const int32_t bad : {-1, 3, 1 << 30}) {
        TVorMeshObject object;
        SetVertices(object, {{}, {}, {}});
        SetFaces(object, {Face(0, 1, 2), Face(0, bad, 1)});
        try {
            object.BuildVertexFaces();
            ADD_FAILURE() << "no error for vertex " << bad;
        } catch (const TVorError& e) {
            // The message counts faces from 0, so the second face is "Face 1".
            EXPECT_NE(std::string(e.what()).find("Face 1 names vertex " + std::to_string(bad)),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST(Normals, MeanOfUnitFaceNormalsNotRenormalised)
{
    //   1 (0,1,0)         face A (0,1,2) has the unit normal (0,0,1),
    //   |                 face B (0,3,1) has (1,0,0),
    //   0 ---- 2 (1,0,0)  face C (2,2,0) is degenerate and names vertex 2 twice.
    //  /
    // 3 (0,0,1)           vertex 4 belongs to no face.
    TVorMeshObject object;
    // Unit lengths keep the face normals exact, so the expected means can be written as plain
    // fractions.
    SetVertices(object, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {5, 5, 5}});
    SetFaces(object, {Face(0, 1, 2), Face(0, 3, 1), Face(2, 2, 0)});
    // With the object as its own topology, the call also builds the missing vertex-to-face lists.
    object.ComputeNormals(object);
    ASSERT_TRUE(object.VertexFaces);
    ASSERT_TRUE(object.Normals);
    const TVorVertices& n = *object.Normals;
    ASSERT_EQ(n.Count(), 5);
    // The sum (1,0,1) is divided by all three list entries. The degenerate face adds nothing to
    // the sum but still counts in the divisor, which shortens the normal.
    ExpectVec(*n.At(0), 1.0f / 3, 0, 1.0f / 3); // A, B and the zero of C
    ExpectVec(*n.At(1), 0.5f, 0, 0.5f);
    ExpectVec(*n.At(2), 0, 0, 1.0f / 3); // A, then C twice
    ExpectVec(*n.At(3), 1, 0, 0);
    ExpectVec(*n.At(4), 0, 0, 0);
}

TEST(Normals, SingleTriangleFacesDown)
{
    TVorMeshObject object;
    SetVertices(object, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    SetFaces(object, {Face(0, 1, 2)});
    object.ComputeNormals(object);
    // The edges (1,-1,0) and (-1,0,0) cross to (0,0,-1). A triangle that runs counter-clockwise
    // seen from +z thus faces away from the viewer, opposite to the usual right-hand rule.
    for (int32_t v = 0; v < 3; ++v)
        ExpectVec(*object.Normals->At(v), 0, 0, -1);
}

// The per-vertex formula taken literally: every face normal computed anew for each corner.
std::vector<Vec3> ReferenceNormals(const TVorMeshObject& frame, const TVorMeshObject& topology)
{
    // Positions come from frame, faces and lists from topology. The lists must already be built,
    // and frame needs at least as many vertices as topology.
    std::vector<Vec3> result(static_cast<std::size_t>(frame.Vertices.Count()));
    for (int32_t s = 0; s < topology.VertexFaces->Count(); ++s) {
        Vec3 n{0, 0, 0};
        int k = 0;
        for (const int32_t f : topology.VertexFaces->FacesOf(s)) {
            const TVorFace& face = *topology.Faces.At(f);
            const float* p0 = Ptr(*frame.Vertices.At(face.VertexIndex[0]));
            const float* p1 = Ptr(*frame.Vertices.At(face.VertexIndex[1]));
            const float* p2 = Ptr(*frame.Vertices.At(face.VertexIndex[2]));
            float a[3], b[3], c[3];
            Vec3Difference(a, p1, p2);
            Vec3Difference(b, p0, p1);
            Vec3Cross(c, a, b);
            Vec3Normalize(c);
            Vec3AddTo(Ptr(n), c);
            ++k;
        }
        // Each axis is divided by k; multiplying by 1/k could round differently and break the
        // bitwise comparison. A vertex without faces keeps its zero normal.
        if (k > 0) n = Vec3{n.x / float(k), n.y / float(k), n.z / float(k)};
        result[static_cast<std::size_t>(s)] = n;
    }
    return result;
}

TEST(Normals, FrameOverBaseTopologyMatchesTheFormulaBitForBit)
{
    // The fixed seed makes a failure repeatable.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-10, 10);
    // Both ends are included, so the indices cover exactly the 200 vertices. A face may draw the
    // same vertex twice, which brings degenerate faces into the comparison.
    std::uniform_int_distribution<int32_t> vertex(0, 199);
    TVorMeshObject base;
    TVorMeshObject frame;
    base.Vertices.SetCount(200);
    frame.Vertices.SetCount(200);
    for (int32_t i = 0; i < 200; ++i) {
        *base.Vertices.At(i) = Vec3{coordinate(random), coordinate(random), coordinate(random)};
        *frame.Vertices.At(i) = Vec3{coordinate(random), coordinate(random), coordinate(random)};
    }
    std::vector<TVorFace> faces;
    for (int i = 0; i < 500; ++i)
        faces.push_back(Face(vertex(random), vertex(random), vertex(random)));
    SetFaces(base, faces);
    // Must come first: it builds the lists in base that both the next call and ReferenceNormals
    // read.
    base.ComputeNormals(base);
    frame.ComputeNormals(base);
    // The frame borrows the base's lists and gets none of its own.
    EXPECT_FALSE(frame.VertexFaces);
    const auto expected = ReferenceNormals(frame, base);
    for (int32_t i = 0; i < 200; ++i) {
        // memcmp is stricter than ==: it tells 0.0 from -0.0 and finds a difference in the last
        // bit.
        ASSERT_EQ(
            std::memcmp(frame.Normals->At(i), &expected[static_cast<std::size_t>(i)], sizeof(Vec3)),
            0)
            << "vertex " << i;
    }
}

TEST(Normals, TopologyWithoutListsOrOfAnotherSize)
{
    TVorMeshObject frame;
    SetVertices(frame, {{}, {}, {}});
    TVorMeshObject other;
    SetVertices(other, {{}, {}, {}});
    SetFaces(other, {Face(0, 1, 2)});
    EXPECT_THROW(
        {
            try {
                // other has a face, but BuildVertexFaces was never run on it. ComputeNormals does
                // not build lists for a foreign topology; it throws.
                frame.ComputeNormals(other);
            } catch (const TVorError& e) {
                // The text is checked here, then the exception is thrown on so that EXPECT_THROW
                // can check its type.
                EXPECT_STREQ(e.what(), "Faces==NULL");
                throw;
            }
        },
        TVorError);

    TVorMeshObject bigger;
    SetVertices(bigger, {{}, {}, {}, {}});
    SetFaces(bigger, {Face(0, 1, 3)});
    // With the lists built, only the size mismatch, four vertices against three, is left to cause
    // the error.
    bigger.BuildVertexFaces();
    EXPECT_THROW(frame.ComputeNormals(bigger), TVorError); // would read past the frame's vertices

    TVorMeshObject empty;
    // An object with nothing in it is no error; Normals simply stays unset.
    empty.ComputeNormals(empty);
    EXPECT_FALSE(empty.Normals);
}

// The quicksort of the face order taken literally: recursion on the left part, iteration on
// the right one.
void ReferenceSort(std::vector<TVorFace>& a, int32_t l, int32_t r)
{
    // Sorts a[l..r], both ends included, in place. The range must hold at least one element,
    // because the pivot is read before any check.
    int32_t i = 0;
    do {
        i = l;
        int32_t j = r;
        // The pivot is kept as a value, since the swaps may move the element it came from.
        const int32_t p = a[static_cast<std::size_t>((l + r) / 2)].MaterialIndex;
        do {
            while (a[static_cast<std::size_t>(i)].MaterialIndex - p < 0)
                ++i;
            while (a[static_cast<std::size_t>(j)].MaterialIndex - p > 0)
                --j;
            // Elements equal to the pivot are swapped too, so the sort is not stable. Replacing it
            // with a stable one would change the order of faces that share a material.
            if (i <= j) {
                std::swap(a[static_cast<std::size_t>(i)], a[static_cast<std::size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (l < j) ReferenceSort(a, l, j);
        // The right part is handled by the outer loop, starting at i; it ends when fewer than two
        // elements are left.
        l = i;
    } while (i < r);
}

std::vector<int32_t> Tags(const TVorMeshObject& object)
{
    std::vector<int32_t> tags;
    for (int32_t f = 0; f < object.Faces.Count(); ++f)
        tags.push_back(object.Faces.At(f)->Reserved[0]);
    return tags;
}

TEST(FaceOrder, EqualMaterialsComeInTheQuicksortsOrder)
{
    TVorMeshObject object;
    SetFaces(object,
             {Face(0, 0, 0, 2, 0), Face(1, 1, 1, 0, 1), Face(2, 2, 2, 1, 2), Face(3, 3, 3, 0, 3)});
    object.SortFacesByMaterial();
    // The materials are 2, 0, 1, 0 and the pivot is the 0 at index 1. The first swap exchanges the
    // outer two faces, giving tags 3, 1, 2, 0, and later swaps exchange elements with themselves.
    // A stable sort would give 1, 3, 2, 0.
    EXPECT_EQ(Tags(object), (std::vector<int32_t>{3, 1, 2, 0}));
    EXPECT_EQ(object.Faces.At(0)->VertexIndex[0], 3); // the whole record moves

    std::mt19937 random(11);
    // Few materials give long runs of equal keys, where the order depends most on the exact
    // algorithm. The range starts at -1, so faces without a material take part.
    for (const int materials : {1, 2, 5, 40}) {
        std::uniform_int_distribution<int32_t> material(-1, materials - 1);
        std::vector<TVorFace> faces;
        // The tag is the face's original position, so it is unique and exposes any difference
        // among equal materials.
        for (int32_t i = 0; i < 3000; ++i)
            faces.push_back(Face(0, 0, 0, material(random), i));
        TVorMeshObject sorted;
        SetFaces(sorted, faces);
        sorted.SortFacesByMaterial();
        // Runs after SetFaces has copied the unsorted faces, because it sorts the vector itself.
        ReferenceSort(faces, 0, static_cast<int32_t>(faces.size()) - 1);
        std::vector<int32_t> expected;
        for (const TVorFace& f : faces)
            expected.push_back(f.Reserved[0]);
        EXPECT_EQ(Tags(sorted), expected) << materials << " materials";
    }
}

TEST(FaceOrder, RebuildsVertexFacesAndLeavesTinyListsAlone)
{
    TVorMeshObject object;
    SetVertices(object, {{}, {}, {}, {}});
    SetFaces(object, {Face(0, 1, 2, 1), Face(1, 2, 3, -1), Face(3, 0, 0, 0)});
    // These lists hold face indices, which the sort makes stale. Vertex 0 starts with faces 0, 2,
    // 2, but afterwards face 0 is (1,2,3), which does not contain it.
    object.BuildVertexFaces();
    object.SortFacesByMaterial();
    EXPECT_EQ(object.Faces.At(0)->MaterialIndex, -1);
    for (int32_t v = 0; v < 4; ++v) {
        for (const int32_t f : object.VertexFaces->FacesOf(v)) {
            const int32_t* corner = object.Faces.At(f)->VertexIndex;
            EXPECT_TRUE(corner[0] == v || corner[1] == v || corner[2] == v);
        }
    }
    // After sorting, vertex 0 has face 1 twice and face 2 once; the number of entries does not
    // change.
    EXPECT_EQ(object.VertexFaces->FacesOf(0).size(), 3u);

    TVorMeshObject none;
    // Without faces there is nothing to sort, and no lists are created either.
    none.SortFacesByMaterial();
    EXPECT_FALSE(none.VertexFaces);
}

} // namespace
