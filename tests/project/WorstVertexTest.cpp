// The worst-vertex deviation on meshes of several blocks of vertices, against a plain loop:
// the farthest vertex counts wherever it lies, in the first block as in the last.
#include "project/WorstVertex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

namespace {

struct Meshes {
    TVorMeshObject frame, first, second;
};

// Keys and a frame near their blend at every vertex (at most 0.1 away), except the vertex at
// worst, which lies 5 units off.
void MakeMeshesWithWorstAt(Meshes& m, int32_t count, int32_t worst, float factor)
{
    for (TVorMeshObject* object : {&m.frame, &m.first, &m.second})
        object->Vertices.SetCount(count);
    std::mt19937 random(static_cast<unsigned>(count * 7919 + worst));
    std::uniform_real_distribution<float> place(-10.0f, 10.0f);
    std::uniform_real_distribution<float> stray(-0.05f, 0.05f);
    for (int32_t v = 0; v < count; ++v) {
        const Vec3 a{place(random), place(random), place(random)};
        const Vec3 b{place(random), place(random), place(random)};
        *m.first.Vertices.At(v) = a;
        *m.second.Vertices.At(v) = b;
        Vec3 p{a.x + (b.x - a.x) * factor, a.y + (b.y - a.y) * factor, a.z + (b.z - a.z) * factor};
        p.x += stray(random);
        p.y += stray(random);
        p.z += stray(random);
        if (v == worst) p = {p.x + 3.0f, p.y - 4.0f, p.z};
        *m.frame.Vertices.At(v) = p;
    }
}

// The largest distance, one vertex after another in double precision.
double PlainWorst(const Meshes& m, float factor)
{
    double largest = 0.0;
    for (int32_t v = 0; v < m.frame.Vertices.Count(); ++v) {
        const Vec3 a = *m.first.Vertices.At(v);
        const Vec3 b = *m.second.Vertices.At(v);
        const Vec3 p = *m.frame.Vertices.At(v);
        const double dx = double{p.x} - (double{a.x} + (double{b.x} - a.x) * factor);
        const double dy = double{p.y} - (double{a.y} + (double{b.y} - a.y) * factor);
        const double dz = double{p.z} - (double{a.z} + (double{b.z} - a.z) * factor);
        largest = std::max(largest, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    return largest;
}

struct Case {
    int32_t count;
    int32_t worst;
};

class WorstVertexBlocks : public ::testing::TestWithParam<Case> {};

TEST_P(WorstVertexBlocks, FindsTheFarthestVertexInAnyBlock)
{
    const Case c = GetParam();
    const InterpolationFactor factor = MakeInterpolationFactor(0, 4, 1);
    Meshes m;
    MakeMeshesWithWorstAt(m, c.count, c.worst, factor.Factor);
    const double plain = PlainWorst(m, factor.Factor);
    ASSERT_GT(plain, 4.9); // the planted vertex is the worst by far
    EXPECT_NEAR(WorstVertexDeviation(factor, m.frame, m.first, m.second), plain, plain * 1e-5);

    // Stopping early gives a lower bound above the limit, never more than the largest.
    const float early = WorstVertexDeviation(factor, m.frame, m.first, m.second, 1.0f);
    EXPECT_GT(early, 1.0f);
    EXPECT_LE(early, plain * (1 + 1e-5));
    // A limit at or past the largest changes nothing.
    EXPECT_NEAR(WorstVertexDeviation(factor, m.frame, m.first, m.second, 6.0f), plain,
                plain * 1e-5);
}

// Blocks are 1024 vertices; the worst first, at the edges of a block, and last.
INSTANTIATE_TEST_SUITE_P(Blocks, WorstVertexBlocks,
                         ::testing::Values(Case{3000, 0}, Case{3000, 17}, Case{3000, 1023},
                                           Case{3000, 1024}, Case{3000, 2047}, Case{3000, 2999},
                                           Case{1025, 1024}, Case{2048, 5}),
                         [](const auto& row) {
                             return "Of" + std::to_string(row.param.count) + "At" +
                                    std::to_string(row.param.worst);
                         });

} // namespace
