// Vertex normals computed while the face lists are built the first time are the bits the
// normals over existing lists give: random figures with repeated corners, degenerate and
// unused vertices, and negative zeros.
#include "mesh/VorMesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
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
