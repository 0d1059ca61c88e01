// Bounds, the search for a face corner that names no vertex and the per-vertex face lists give
// on many threads what one pass in order gives: the first extreme value of equal ones (0 and
// -0), no NaN, the start values when nothing is beyond them, the first faulty corner in face
// then corner order, and every vertex's faces in face then corner order.
#include "base/ThreadPool.h"
#include "base/VorError.h"
#include "mesh/VorMesh.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t kVertices = 400000; // many ranges

bool SameBits(const Vec3& a, const Vec3& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct BoundsCase {
    const char* name;
    void (*fill)(Vec3* v, int32_t count);
};

void RandomValues(Vec3* v, int32_t count)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-50.0f, 50.0f);
    for (int32_t i = 0; i < count; ++i)
        v[i] = Vec3{value(random), value(random), value(random)};
}

// Every coordinate zero, +0 and -0 mixed: the sign of the first one counts.
void SignedZeros(Vec3* v, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const float zero = (i / 1000) % 3 == 1 ? -0.0f : 0.0f;
        v[i] = Vec3{zero, -zero, i < 1000 ? zero : -zero};
    }
}

// NaN in whole ranges, finite values in a few places only.
void NaNsAndAFewValues(Vec3* v, int32_t count)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int32_t i = 0; i < count; ++i)
        v[i] = Vec3{nan, nan, nan};
    v[count - 5] = Vec3{1.0f, -2.0f, 3.0f};
    v[count / 2] = Vec3{-1.0f, nan, 0.5f};
}

// Beyond the start values of the bounds (1e38): they stay.
void BeyondTheStartValues(Vec3* v, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        v[i] = Vec3{3e38f, -3e38f, i % 2 == 0 ? 2e38f : -2e38f};
}

class ParallelBounds : public ::testing::TestWithParam<BoundsCase> {
  protected:
    void TearDown() override { TThreadPool::SetThreadCount(0); }
};

TEST_P(ParallelBounds, AsOnePassInOrder)
{
    TVorMeshObject object;
    object.Vertices.SetCount(kVertices);
    GetParam().fill(object.Vertices.Data(), kVertices);
    TThreadPool::SetThreadCount(1);
    object.ComputeBounds();
    const Vec3 low = object.BoundsMin;
    const Vec3 high = object.BoundsMax;
    const Vec3 center = object.Center;
    for (const unsigned threads : {2u, 7u, 16u}) {
        TThreadPool::SetThreadCount(threads);
        object.ComputeBounds();
        EXPECT_TRUE(SameBits(object.BoundsMin, low)) << threads << " threads";
        EXPECT_TRUE(SameBits(object.BoundsMax, high)) << threads << " threads";
        EXPECT_TRUE(SameBits(object.Center, center)) << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(Values, ParallelBounds,
                         ::testing::Values(BoundsCase{"Random", RandomValues},
                                           BoundsCase{"SignedZeros", SignedZeros},
                                           BoundsCase{"NaNs", NaNsAndAFewValues},
                                           BoundsCase{"BeyondStart", BeyondTheStartValues}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(BoundsOnManyThreads, TheFirstSignedZeroAndNoNaN)
{
    TVorMeshObject object;
    object.Vertices.SetCount(kVertices);
    SignedZeros(object.Vertices.Data(), kVertices);
    TThreadPool::SetThreadCount(8);
    object.ComputeBounds();
    EXPECT_FALSE(std::signbit(object.BoundsMin.x));
    EXPECT_TRUE(std::signbit(object.BoundsMax.y));
    NaNsAndAFewValues(object.Vertices.Data(), kVertices);
    object.ComputeBounds();
    EXPECT_EQ(object.BoundsMin.x, -1.0f);
    EXPECT_EQ(object.BoundsMax.x, 1.0f);
    EXPECT_EQ(object.BoundsMin.y, -2.0f);
    EXPECT_EQ(object.BoundsMax.z, 3.0f);
    TThreadPool::SetThreadCount(0);
}

struct CornerCase {
    const char* name;
    // Faults as (face, corner, value); the expected answer is the first in face then corner
    // order.
    std::vector<std::array<int32_t, 3>> faults;
    std::optional<int32_t> expected;
};

class ParallelInvalidVertex : public ::testing::TestWithParam<CornerCase> {
  protected:
    void TearDown() override { TThreadPool::SetThreadCount(0); }
};

// 300k faces over vertexCount vertices (some faces name a vertex twice), with the faults set.
void FillFaces(TVorMeshObject& object, int32_t vertexCount,
               const std::vector<std::array<int32_t, 3>>& faults)
{
    constexpr int32_t kFaces = 300000;
    object.Vertices.SetCount(vertexCount);
    object.Faces.SetCount(kFaces);
    for (int32_t f = 0; f < kFaces; ++f) {
        TVorFace& face = object.Faces.Data()[f];
        face.VertexIndex[0] = f % vertexCount;
        face.VertexIndex[1] = (f + 1) % vertexCount;
        face.VertexIndex[2] = f % 5 == 0 ? f % vertexCount : (f * 7) % vertexCount;
    }
    for (const auto& [face, corner, value] : faults)
        object.Faces.Data()[face].VertexIndex[corner] = value;
}

TEST_P(ParallelInvalidVertex, TheFirstFaultyCornerAsOnOneThread)
{
    TVorMeshObject object;
    FillFaces(object, 1000, GetParam().faults);
    for (const unsigned threads : {1u, 3u, 16u}) {
        TThreadPool::SetThreadCount(threads);
        EXPECT_EQ(object.FindInvalidVertex(), GetParam().expected) << threads << " threads";
    }
}

// The face lists' error names the same first faulty corner, whatever the thread count;
// without a fault every vertex lists the same faces in the same order.
TEST_P(ParallelInvalidVertex, FaceListsAsOnOneThread)
{
    TVorMeshObject object;
    FillFaces(object, 90001, GetParam().faults);
    const auto build = [&]() -> std::string {
        try {
            object.BuildVertexFaces();
        } catch (const TVorError& e) {
            return e.what();
        }
        std::string lists;
        for (int32_t v = 0; v < object.VertexFaces->Count(); ++v) {
            for (const int32_t f : object.VertexFaces->FacesOf(v))
                lists += std::to_string(f) + ' ';
            lists += '\n';
        }
        return lists;
    };
    TThreadPool::SetThreadCount(1);
    const std::string expected = build();
    if (GetParam().expected) {
        EXPECT_NE(expected.find(" names vertex " + std::to_string(*GetParam().expected) + ","),
                  std::string::npos)
            << expected;
    }
    for (const unsigned threads : {2u, 3u, 16u}) {
        TThreadPool::SetThreadCount(threads);
        EXPECT_EQ(build(), expected) << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ParallelInvalidVertex,
    ::testing::Values(CornerCase{"None", {}, std::nullopt},
                      CornerCase{"FirstFace", {{0, 2, -1}}, -1},
                      CornerCase{"LastFace", {{299999, 0, 100000}}, 100000},
                      CornerCase{"EarlierFaceWins", {{250000, 0, 500000}, {12345, 1, -7}}, -7},
                      CornerCase{"EarlierCornerWins", {{777, 2, 200000}, {777, 1, 100001}}, 100001},
                      CornerCase{"ManyInLaterRanges",
                                 {{299000, 0, -2}, {200000, 1, -3}, {100001, 2, 400000}},
                                 400000},
                      CornerCase{"Extremes",
                                 {{150000, 1, std::numeric_limits<int32_t>::min()},
                                  {150001, 0, std::numeric_limits<int32_t>::max()}},
                                 std::numeric_limits<int32_t>::min()}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
