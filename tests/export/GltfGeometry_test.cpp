// The glTF vertex split on the pool against one thread: the same vertices, indices and
// primitives, and the same first face that names no vertex.
#include "base/ThreadPool.h"
#include "base/VorError.h"
#include "export/gltf/GltfGeometry.h"
#include "mesh/VorMesh.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>

namespace {

// Faces over a grid of vertices with texture vertices on some corners and materials in runs
// of random length (primitives), enough faces for several ranges of parallel work.
void Figure(TVorMeshObject& object, int32_t faces, int32_t materials, unsigned seed)
{
    constexpr int32_t kVertices = 20000;
    constexpr int32_t kMaps = 3000;
    object.Vertices.SetCount(kVertices);
    object.Maps.SetCount(kMaps);
    object.Faces.SetCount(faces);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> vertex(0, kVertices - 1);
    std::uniform_int_distribution<int32_t> map(-1, kMaps - 1);
    std::uniform_int_distribution<int32_t> run(1, 400);
    int32_t material = 0;
    int32_t left = run(random);
    for (int32_t f = 0; f < faces; ++f) {
        if (--left == 0) {
            material = (material + 1 + run(random)) % (materials + 1) - 1; // -1: none
            left = run(random);
        }
        TVorFace& face = *object.Faces.At(f);
        for (int c = 0; c < 3; ++c) {
            face.VertexIndex[c] = vertex(random);
            face.TexVertexIndex[c] = map(random);
        }
        face.MaterialIndex = material;
    }
}

auto Tied(const TGltfPrimitive& p)
{
    return std::tie(p.Material, p.FirstIndex, p.IndexCount, p.FirstVertex, p.VertexCount);
}

TEST(GltfGeometry, OnThePoolTheSameSplitAndTheSameFirstBadFaceAsOneThread)
{
    for (const unsigned threads : {2u, 5u, 16u}) {
        SCOPED_TRACE(threads);
        TVorMeshObject figure;
        Figure(figure, 70000, 7, threads);
        TThreadPool::SetThreadCount(1);
        const TGltfGeometry one = BuildGltfGeometry(figure, 7);
        TThreadPool::SetThreadCount(threads);
        const TGltfGeometry many = BuildGltfGeometry(figure, 7);
        EXPECT_EQ(many.Points, one.Points);
        EXPECT_EQ(many.TexVertices, one.TexVertices);
        EXPECT_EQ(many.Indices, one.Indices);
        ASSERT_EQ(many.Primitives.size(), one.Primitives.size());
        EXPECT_GT(one.Primitives.size(), 20u);
        for (std::size_t p = 0; p < one.Primitives.size(); ++p)
            EXPECT_TRUE(Tied(many.Primitives[p]) == Tied(one.Primitives[p])) << p;

        // Two bad faces in different ranges: the earlier one is named.
        TVorMeshObject bad;
        Figure(bad, 70000, 7, threads);
        bad.Faces.At(61000)->VertexIndex[0] = -3;
        bad.Faces.At(33000)->VertexIndex[2] = 20000;
        bad.Faces.At(33000)->VertexIndex[1] = 99999;
        try {
            BuildGltfGeometry(bad, 7);
            ADD_FAILURE() << "no error";
        } catch (const TVorError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Face 33000 names vertex 99999, outside the vertex list of 20000 vertices");
        }
    }
    TThreadPool::SetThreadCount(0);
}

} // namespace
