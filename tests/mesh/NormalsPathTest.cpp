// Vertex normals computed while the face lists are built the first time are the bits the
// normals over existing lists give: random figures with repeated corners, degenerate and
// unused vertices, and negative zeros. The lists built on the pool are those of one thread.
#include "mesh/VorMesh.h"

#include "base/ThreadPool.h"
#include "base/VorError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(VertexNormals, FirstComputationMatchesTheOneOverExistingLists)
{
    std::mt19937 random(23);
    for (int round = 0; round < 50; ++round) {
        TVorMeshObject object;
        const int32_t vertices = 1 + static_cast<int32_t>(random() % 200);
        const int32_t faces = static_cast<int32_t>(random() % 600);
        object.Vertices.SetCount(vertices);
        std::uniform_real_distribution<float> coordinate(-2.0f, 2.0f);
        for (int32_t v = 0; v < vertices; ++v) {
            Vec3& p = *object.Vertices.At(v);
            p = {coordinate(random), coordinate(random), coordinate(random)};
            if (random() % 7 == 0) p = {-0.0f, 0.0f, -0.0f};
        }
        object.Faces.SetCount(faces);
        for (int32_t f = 0; f < faces; ++f) {
            TVorFace& face = *object.Faces.At(f);
            for (int32_t& corner : face.VertexIndex)
                corner = static_cast<int32_t>(random() % static_cast<unsigned>(vertices));
            if (random() % 5 == 0) face.VertexIndex[2] = face.VertexIndex[0];
        }
        object.ComputeNormals(object); // builds the lists
        ASSERT_TRUE(object.Normals);
        const std::vector<Vec3> first(object.Normals->Data(), object.Normals->Data() + vertices);
        object.Normals.reset();
        object.ComputeNormals(object); // over the lists now present
        ASSERT_EQ(std::memcmp(first.data(), object.Normals->Data(), sizeof(Vec3) * vertices), 0)
            << "round " << round;
    }
}

} // namespace

namespace {

// A figure large enough for the lists to be built on the pool: 20000 vertices, 70000 faces with
// random corners (some naming a vertex twice, some vertices unused).
void MakeListsFigure(TVorMeshObject& object)
{
    std::mt19937 random(7);
    object.Vertices.SetCount(20000);
    object.Faces.SetCount(70000);
    for (int32_t f = 0; f < object.Faces.Count(); ++f) {
        TVorFace& face = *object.Faces.At(f);
        for (int32_t& corner : face.VertexIndex)
            corner = static_cast<int32_t>(random() % 19000);
        if (random() % 5 == 0) face.VertexIndex[2] = face.VertexIndex[0];
    }
}

std::vector<int32_t> Flattened(const TVorVertexFaces& lists)
{
    std::vector<int32_t> all;
    for (int32_t v = 0; v < lists.Count(); ++v) {
        all.push_back(-1 - v);
        for (const int32_t f : lists.FacesOf(v))
            all.push_back(f);
    }
    return all;
}

std::string ListsError(TVorMeshObject& object)
{
    try {
        object.BuildVertexFaces();
    } catch (const TVorError& error) {
        return error.what();
    }
    return "(no error)";
}

} // namespace

TEST(VertexFaces, OnThePoolTheListsAndTheFirstFaultOfOneThread)
{
    TVorMeshObject object;
    MakeListsFigure(object);
    TThreadPool::SetThreadCount(1);
    object.BuildVertexFaces();
    const std::vector<int32_t> expected = Flattened(*object.VertexFaces);
    for (const unsigned threads : {2u, 5u, 16u}) {
        TThreadPool::SetThreadCount(threads);
        object.BuildVertexFaces();
        EXPECT_EQ(Flattened(*object.VertexFaces), expected) << threads << " threads";
    }
    // Faults in two ranges: the first in face then corner order is named, on any thread count.
    object.Faces.At(60001)->VertexIndex[0] = -3;
    object.Faces.At(50000)->VertexIndex[2] = 20000;
    object.Faces.At(50000)->VertexIndex[1] = 1 << 30;
    for (const unsigned threads : {1u, 2u, 5u, 16u}) {
        TThreadPool::SetThreadCount(threads);
        EXPECT_EQ(ListsError(object),
                  "Face 50000 names vertex 1073741824, outside the vertex list of 20000 vertices")
            << threads << " threads";
    }
    TThreadPool::SetThreadCount(0);
}
