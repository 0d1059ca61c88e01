// The error table: hand-known small animations, the optimizer's own numbers on a generated
// sample, incremental updates against a fresh computation, one thread against many.
#include "support/ProjectFixture.h"

#include "base/ThreadPool.h"
#include "project/FrameErrors.h"
#include "project/WindowCommands.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace project_test;

namespace {

constexpr float kNone = -1.0f; // expected entry of a row that has no error

struct HandCase {
    const char* name;
    std::vector<Vec3> base;
    std::vector<std::vector<Vec3>> frames;
    std::vector<bool> keys;    // one per frame
    std::vector<bool> present; // empty: all present
    std::vector<float> errors; // kNone: Missing
    int32_t largestFrame;
    float largestDistance;
};

// Four vertices; the whole figure at x = t.
std::vector<Vec3> Square(float t)
{
    return {{t, 0, 0}, {t + 1, 0, 0}, {t, 1, 0}, {t + 1, 1, 0}};
}

std::vector<Vec3> Moved(std::vector<Vec3> v, int index, Vec3 by)
{
    v[static_cast<std::size_t>(index)] = {v[static_cast<std::size_t>(index)].x + by.x,
                                          v[static_cast<std::size_t>(index)].y + by.y,
                                          v[static_cast<std::size_t>(index)].z + by.z};
    return v;
}

std::vector<HandCase> HandCases()
{
    const Vec3 up{0.25f, 0.5f, 0.25f}; // |dx| + |dy| + |dz| = 1
    return {
        {"straight line between its ends is exact",
         Square(0),
         {Square(0), Square(1), Square(2), Square(3), Square(4)},
         {true, false, false, false, true},
         {},
         {0, 0, 0, 0, 0},
         1,
         0.0f},
        {"one moved vertex adds its distance over the vertex count",
         Square(0),
         {Square(0), Square(1), Moved(Square(2), 1, up), Square(3), Square(4)},
         {true, false, false, false, true},
         {},
         {0, 0, 0.25f, 0, 0},
         2,
         1.0f},
        {"the base mesh stands at frame 0 before the first key",
         Square(0),
         {Square(5), Square(1), Square(2)},
         {false, false, true},
         {},
         {5.0f, 0, 0},
         0,
         5.0f},
        {"the last key frame is held",
         Square(0),
         {Square(0), Square(0), Moved(Square(0), 3, up), Square(2)},
         {true, true, false, false},
         {},
         {0, 0, 0.25f, 2.0f},
         3,
         2.0f},
        {"missing frames have no error and are no keys",
         Square(0),
         {Square(0), Square(1), Square(2), Square(3), Square(4)},
         {true, false, true, false, true},
         {true, true, false, true, true},
         {0, 0, kNone, 0, 0},
         1,
         0.0f},
        {"a frame of another vertex count cannot be compared",
         Square(0),
         {Square(0), {{0, 0, 0}}, Square(2)},
         {true, false, true},
         {},
         {0, kNone, 0},
         -1,
         0.0f},
    };
}

class FrameErrorsTest : public ProjectTest {
  protected:
    void TearDown() override { TThreadPool::SetThreadCount(0); }
    void Build(const HandCase& c)
    {
        SetBase(app, c.base);
        SetFrames(app, c.frames, c.present);
        for (std::size_t f = 0; f < c.keys.size(); ++f)
            c.keys[f] ? app.TurnFrameOn(int32_t(f)) : app.TurnFrameOff(int32_t(f));
    }
};

TEST_F(FrameErrorsTest, HandKnownAnimations)
{
    for (const HandCase& c : HandCases()) {
        SCOPED_TRACE(c.name);
        Build(c);
        TFrameErrorTable table;
        table.Compute(app);
        ASSERT_EQ(table.Count(), static_cast<int32_t>(c.frames.size()));
        for (int32_t f = 0; f < table.Count(); ++f) {
            const float expected = c.errors[static_cast<std::size_t>(f)];
            std::vector<float> distances;
            FrameVertexDistances(app, f, distances);
            if (expected == kNone) {
                EXPECT_EQ(table.State(f), TFrameErrorState::Missing) << "frame " << f;
                EXPECT_TRUE(distances.empty()) << "frame " << f;
                continue;
            }
            EXPECT_EQ(table.State(f), c.keys[static_cast<std::size_t>(f)]
                                          ? TFrameErrorState::Key
                                          : TFrameErrorState::Between)
                << "frame " << f;
            EXPECT_FLOAT_EQ(table.Error(f), expected) << "frame " << f;
            // The error is the mean of the per-vertex distances.
            ASSERT_EQ(distances.size(), c.base.size());
            float sum = 0;
            for (const float d : distances)
                sum += d;
            EXPECT_FLOAT_EQ(sum / float(distances.size()), expected) << "frame " << f;
        }
        EXPECT_EQ(table.LargestFrame(), c.largestFrame);
        EXPECT_FLOAT_EQ(table.LargestDistance(), c.largestDistance);
        if (c.largestFrame >= 0) {
            EXPECT_EQ(table.Largest(), table.Error(c.largestFrame));
        }
    }
}

TEST_F(FrameErrorsTest, DistancesShowWhereTheMovedVertexIs)
{
    Build(HandCases()[1]);
    std::vector<float> distances;
    FrameVertexDistances(app, 2, distances);
    EXPECT_EQ(distances, (std::vector<float>{0, 1, 0, 0}));
    FrameVertexDistances(app, 0, distances);
    EXPECT_EQ(distances, (std::vector<float>{0, 0, 0, 0}));
}

// The optimizer's measure on a generated figure: the largest error over keys every step is
// its reference error, and after Auto Optimize every frame it switched off is within the
// tolerance it was measured against.
TEST_F(FrameErrorsTest, GeneratedSampleGivesTheOptimizersNumbers)
{
    const std::string base = tarvo_test::MakeSample(dir.string(), "--vertices 3000 --frames 31");
    app.LoadBaseMesh(base);
    std::vector<std::string> files;
    for (int f = 0; f < 31; ++f)
        files.push_back(PathOf(tarvo_test::SampleFrameName(f)));
    app.ConvertObjFrames(files);
    ASSERT_EQ(app.Frames.size(), 31u);

    for (const int32_t step : {3, 5, 10}) {
        for (auto& frame : app.Frames)
            frame->KeyFrame = 0;
        app.TurnOnEveryN(step);
        const float reference = app.LargestInterpolationError(step);
        ASSERT_GT(reference, 0.0f);
        for (const unsigned threads : {1u, 4u}) {
            TThreadPool::SetThreadCount(threads);
            TFrameErrorTable table;
            table.Compute(app);
            EXPECT_EQ(table.Largest(), reference) << "step " << step << ", " << threads;
        }
    }

    TThreadPool::SetThreadCount(0);
    const float tolerance = AutoOptimizeCommand(app, 65);
    ASSERT_GT(tolerance, 0.0f);
    TFrameErrorTable table;
    table.Compute(app);
    int32_t between = 0;
    for (int32_t f = 0; f < table.Count(); ++f)
        if (table.State(f) == TFrameErrorState::Between) {
            ++between;
            EXPECT_LE(table.Error(f), tolerance) << "frame " << f;
        }
    EXPECT_GT(between, 0);
}

// Random switches on a larger animation: after each switch the update measures only the
// frames between the switched frame's neighbouring keys, its largest distance is the largest
// of the per-vertex distances drawn, and its numbers are bit for bit a fresh computation's,
// on one thread and on several.
TEST_F(FrameErrorsTest, UpdateAfterASwitchMatchesAFreshComputation)
{
    constexpr int kVertices = 5000;
    constexpr int kFrames = 60;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<std::vector<Vec3>> frames(kFrames, std::vector<Vec3>(kVertices));
    for (int f = 0; f < kFrames; ++f)
        for (Vec3& p : frames[static_cast<std::size_t>(f)])
            p = {unit(random) + 0.1f * float(f), unit(random), unit(random)};
    SetBase(app, std::vector<Vec3>(kVertices));
    SetFrames(app, frames);
    for (int f = 0; f < kFrames; ++f)
        if (f % 7 != 0) app.TurnFrameOff(f);

    TThreadPool::SetThreadCount(1);
    TFrameErrorTable table;
    table.Compute(app);
    std::uniform_int_distribution<int> pick(0, kFrames - 1);
    for (int round = 0; round < 20; ++round) {
        const int f = pick(random);
        const bool on = app.Frame(f)->KeyFrame == 1;
        on ? app.TurnFrameOff(f) : app.TurnFrameOn(f);
        // The frame itself and the frames strictly between its neighbouring keys.
        int previous = f - 1, next = f + 1;
        while (previous >= 0 && app.Frame(previous)->KeyFrame != 1)
            --previous;
        while (next < kFrames && app.Frame(next)->KeyFrame != 1)
            ++next;
        const int affected = next - previous - 1;
        EXPECT_EQ(table.Update(app), affected) << "round " << round << ", frame " << f;
        // The top of the colour ramp is the largest distance the figure is coloured by.
        float drawn = 0.0f;
        std::vector<float> distances;
        for (int g = 0; g < kFrames; ++g) {
            FrameVertexDistances(app, g, distances);
            for (const float d : distances)
                drawn = std::max(drawn, d);
        }
        EXPECT_EQ(table.LargestDistance(), drawn) << "round " << round;
        for (const unsigned threads : {1u, 3u, 8u}) {
            TThreadPool::SetThreadCount(threads);
            TFrameErrorTable fresh;
            fresh.Compute(app);
            EXPECT_EQ(fresh.Errors(), table.Errors()) << "round " << round << ", " << threads;
            EXPECT_EQ(fresh.LargestDistance(), table.LargestDistance());
            EXPECT_EQ(fresh.LargestFrame(), table.LargestFrame());
        }
        TThreadPool::SetThreadCount(1);
    }
    EXPECT_EQ(table.Update(app), 0);
}

} // namespace
