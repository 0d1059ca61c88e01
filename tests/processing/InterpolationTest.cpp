// Interpolation between key frames: the factor, the blend and the error measure.
#include "processing/Interpolation.h"

#include "base/VorError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// Builds a mesh that holds nothing but vertices: faces, bounds and face lists stay unset, so it
// suits the interpolation calls here, which are given only positions to compare. The count has to
// be set before the loop, because At addresses elements that must already exist.
std::unique_ptr<TVorMeshObject> Object(const std::vector<Vec3>& vertices)
{
    auto object = std::make_unique<TVorMeshObject>();
    object->Vertices.SetCount(static_cast<int32_t>(vertices.size()));
    for (std::size_t v = 0; v < vertices.size(); ++v)
        *object->Vertices.At(static_cast<int32_t>(v)) = vertices[v];
    return object;
}

TEST(Interpolation, FactorAndBlend)
{
    // Keys 0 and 10 with frame 4 between them: span 10 - 0, offset 4 - 0, factor 4 / 10.
    const InterpolationFactor f = MakeInterpolationFactor(0, 10, 4);
    EXPECT_EQ(f.Span, 10.0f);
    EXPECT_EQ(f.Offset, 4.0f);
    EXPECT_EQ(f.Factor, 0.4f);
    // Each axis blends on its own: x is 1 + 0.4 * 5 = 3, z is -3 + 0.4 * 10 = 1, and y stays 2
    // because both keys agree.
    const Vec3 p = Blend(f, {1, 2, -3}, {6, 2, 7});
    EXPECT_FLOAT_EQ(p.x, 3.0f);
    EXPECT_FLOAT_EQ(p.y, 2.0f);
    EXPECT_FLOAT_EQ(p.z, 1.0f);
    // The factor is not clamped to 0..1: a frame before the first key gives (3 - 6) / (12 - 6) =
    // -0.5.
    EXPECT_EQ(MakeInterpolationFactor(6, 12, 3).Factor, -0.5f);
    // Two equal keys leave a span of zero. The division then yields a non-finite factor rather
    // than an exception, so a caller has to keep the keys apart.
    EXPECT_FALSE(std::isfinite(MakeInterpolationFactor(4, 4, 5).Factor));
}

TEST(Interpolation, ErrorIsTheMeanOfTheAbsoluteDifferences)
{
    const std::vector<Vec3> first{{0, 0, 0}, {1, 1, 1}, {2, 0, -2}, {5, 5, 5}};
    const std::vector<Vec3> second{{4, 0, 0}, {1, 3, 1}, {2, 4, -6}, {1, 1, 1}};
    // A factor of 0.25 on these small whole coordinates is exact in float, which is why the
    // unmoved mesh can be compared with 0.0f without a tolerance.
    const InterpolationFactor f = MakeInterpolationFactor(0, 4, 1);
    std::vector<Vec3> exact;
    for (std::size_t v = 0; v < first.size(); ++v)
        exact.push_back(Blend(f, first[v], second[v]));
    const auto a = Object(first);
    const auto b = Object(second);
    EXPECT_EQ(InterpolationError(f, *Object(exact), *a, *b), 0.0f);

    std::vector<Vec3> moved = exact;
    moved[2] = {moved[2].x + 0.3f, moved[2].y - 0.1f, moved[2].z};
    // The axis differences are added as absolute values, not as a Euclidean length, and the sum is
    // divided by the vertex count, not by the number of coordinates: 0.4 / 4 = 0.1.
    const float expected = (0.3f + 0.1f) / 4.0f;
    EXPECT_NEAR(InterpolationError(f, *Object(moved), *a, *b), expected, 1e-6f);
    // The moved vertex's distance is its share of the sum; the others are not moved.
    EXPECT_NEAR(VertexDistance(f, moved[2], first[2], second[2]), 0.4f, 1e-6f);
    EXPECT_EQ(VertexDistance(f, moved[1], first[1], second[1]), 0.0f);
}

TEST(Interpolation, BadInputIsReportedOnStandardOutput)
{
    const TVorMeshObject empty;
    const auto oneVertex = Object({{0, 0, 0}});
    const auto twoVertices = Object({{0, 0, 0}, {1, 1, 1}});
    const TVorMeshObject& one = *oneVertex;
    const TVorMeshObject& two = *twoVertices;
    const InterpolationFactor f = MakeInterpolationFactor(0, 2, 1);
    struct Case {
        const TVorMeshObject* frame;
        const TVorMeshObject* first;
        const TVorMeshObject* second;
        std::string message;
    };
    // In the first row the counts differ as well (0 against 1), so it also pins the order of the
    // checks: emptiness is reported before a mismatch. The other two rows put the odd count in the
    // first and then in the second key.
    const Case cases[] = {{&empty, &one, &one, "No vertices to interpolate"},
                          {&one, &two, &one, "Vertex counts must be identical"},
                          {&one, &one, &two, "Vertex counts must be identical"}};
    for (const Case& c : cases) {
        // Capturing starts before the call and ends where the text is fetched below, so each case
        // sees only its own output.
        testing::internal::CaptureStderr();
        try {
            InterpolationError(f, *c.frame, *c.first, *c.second);
            // Reached only if the call returns normally, so a missing exception fails the test
            // instead of passing silently.
            ADD_FAILURE() << "no error";
        } catch (const TVorError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Interpolate Exception: " + c.message + "\n");
    }
}

// The interleaved measurement gives every frame's sequential result bit for bit, for every
// batch size, with and without the largest vertex distance tracked in the same pass, and
// stops at the first frame that fails a check.
TEST(Interpolation, BatchedErrorsAreTheSequentialOnes)
{
    // The fixed seed repeats the same meshes on each run, so a failing count and frame index can
    // be reproduced.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
    // An odd count leaves a remainder for any loop that takes vertices in even-sized groups, so
    // the tail is measured too.
    const int n = 1001;
    auto randomObject = [&] {
        std::vector<Vec3> v(n);
        for (Vec3& p : v)
            p = {coordinate(random), coordinate(random), coordinate(random)};
        return Object(v);
    };
    const auto firstObject = randomObject();
    const auto secondObject = randomObject();
    const TVorMeshObject& first = *firstObject;
    const TVorMeshObject& second = *secondObject;
    std::vector<std::unique_ptr<TVorMeshObject>> frames;
    for (int i = 0; i < 23; ++i)
        frames.push_back(randomObject());
    // One vertex far off in a few frames, at the ends and inside, so the largest is not
    // the same vertex in every lane.
    for (const auto& [frame, vertex] : {std::pair{0, 0}, {5, n - 1}, {9, 500}, {22, 17}})
        frames[std::size_t(frame)]->Vertices.At(vertex)->y += 1000.0f;
    // The plain definition to compare with: one vertex at a time, starting from 0, which is a
    // valid floor because a sum of absolute differences is never negative.
    const auto largestOf = [&](const InterpolationFactor& f, const TVorMeshObject& frame) {
        float largest = 0.0f;
        for (int32_t v = 0; v < n; ++v)
            largest =
                std::max(largest, VertexDistance(f, *frame.Vertices.At(v), *first.Vertices.At(v),
                                                 *second.Vertices.At(v)));
        return largest;
    };
    for (std::size_t count = 1; count <= frames.size(); ++count) {
        std::vector<InterpolationFactor> factors;
        std::vector<const TVorMeshObject*> pointers;
        for (std::size_t i = 0; i < count; ++i) {
            // Frames 4 to 26 between keys 3 and 40 each get their own factor, from 1/37 to 23/37,
            // so results swapped between frames would show.
            factors.push_back(MakeInterpolationFactor(3, 40, int32_t(4 + i)));
            pointers.push_back(frames[i].get());
        }
        std::vector<float> errors(count);
        std::vector<float> tracked(count);
        // No distance can be -1, so an entry left unwritten cannot pass for a result.
        std::vector<float> largest(count, -1.0f);
        ASSERT_EQ(InterpolationErrors(factors, pointers, first, second, errors), count);
        ASSERT_EQ(InterpolationErrors(factors, pointers, first, second, tracked, largest), count);
        for (std::size_t i = 0; i < count; ++i) {
            const float sequential = InterpolationError(factors[i], *frames[i], first, second);
            EXPECT_EQ(errors[i], sequential) << count << " " << i;
            EXPECT_EQ(tracked[i], sequential) << count << " " << i;
            EXPECT_EQ(largest[i], largestOf(factors[i], *frames[i])) << count << " " << i;
        }
    }
    const auto shorter = Object({{0, 0, 0}});
    // The one-vertex mesh sits at index 2, so two frames are measured and the valid frame after it
    // is not counted.
    std::vector<const TVorMeshObject*> pointers{frames[0].get(), frames[1].get(), shorter.get(),
                                                frames[2].get()};
    std::vector<InterpolationFactor> factors(4, MakeInterpolationFactor(0, 4, 1));
    std::vector<float> errors(4);
    EXPECT_EQ(InterpolationErrors(factors, pointers, first, second, errors), 2u);
    // A shorter span of distances limits the frames measured like the other spans.
    std::vector<float> largest(1);
    EXPECT_EQ(InterpolationErrors(factors, pointers, first, second, errors, largest), 1u);
    EXPECT_EQ(largest[0], largestOf(factors[0], *frames[0]));
}

// The batch every caller lays out: frame k as frameAt gives it, at most Most frames, the same
// numbers as InterpolationErrors on the arrays, and its stop at a frame that fails a check.
TEST(Interpolation, BatchOfFramesIsLaidOutOnce)
{
    const auto first = Object({{0, 0, 0}, {2, 0, 0}});
    const auto second = Object({{4, 0, 0}, {6, 4, 0}});
    const auto frame = Object({{1, 1, 0}, {3, 0, 2}});
    const auto shorter = Object({{0, 0, 0}});
    const std::vector<const TVorMeshObject*> objects = {frame.get(), frame.get(), frame.get(),
                                                        shorter.get(), frame.get()};
    // Frame k lies at k + 1 between keys 0 and 8, so its factor is (k + 1) / 8; index 3 is the
    // mesh with too few vertices.
    const auto frameAt = [&](std::size_t k) {
        return InterpolatedFrame{MakeInterpolationFactor(0, 8, int32_t(k + 1)), objects[k]};
    };
    float errors[5] = {-1, -1, -1, -1, -1};
    float largest[5] = {-1, -1, -1, -1, -1};
    // The template argument caps the batch at two of the five frames, so the short mesh at index 3
    // is not what ends it.
    EXPECT_EQ(InterpolationErrorsOf<2>(5, frameAt, *first, *second, errors, largest), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        const InterpolationFactor f = MakeInterpolationFactor(0, 8, int32_t(k + 1));
        EXPECT_EQ(errors[k], InterpolationError(f, *frame, *first, *second)) << k;
        // For k = 0 the factor is 1/8 and the blends are (0.5, 0, 0) and (2.5, 0.5, 0). The
        // distances are 0.5 + 1 = 1.5 and 0.5 + 0.5 + 2 = 3, so the largest is 3 and the error is
        // 4.5 / 2 = 2.25.
        EXPECT_EQ(largest[k], std::max(VertexDistance(f, {1, 1, 0}, {0, 0, 0}, {4, 0, 0}),
                                       VertexDistance(f, {3, 0, 2}, {2, 0, 0}, {6, 4, 0})))
            << k;
    }
    EXPECT_EQ(errors[2], -1.0f); // past Most: not measured
    EXPECT_EQ(InterpolationErrorsOf<8>(5, frameAt, *first, *second, errors), 3u); // stops at 3
}

} // namespace
