// The optimizer and the reference error measured on several threads take exactly the decisions
// of the one-frame-at-a-time definition, on animations large enough for the pool to be used.
#include "support/ProjectFixture.h"

#include "base/ThreadPool.h"
#include "base/VorError.h"
#include "support/DefinitionOptimizer.h"
#include "support/TestTables.h"

#include <random>
#include <string>
#include <vector>

using namespace project_test;

namespace {

constexpr int kVertices = 24000;

// A random animation: poses a random number of frames apart (shortest to longest), linear in
// between with a little noise, so segments of many lengths pass and fail.
std::vector<std::vector<Vec3>> RandomAnimation(unsigned seed, int frames, int shortest = 2,
                                               int longest = 25)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> gap(shortest, longest);
    std::vector<Vec3> pose(kVertices), next(kVertices);
    for (Vec3& p : pose)
        p = {unit(random), unit(random), unit(random)};
    std::vector<std::vector<Vec3>> animation;
    while (static_cast<int>(animation.size()) < frames) {
        const int length = gap(random);
        const float reach = 0.05f * unit(random);
        for (int v = 0; v < kVertices; ++v)
            next[v] = {pose[v].x + reach * unit(random), pose[v].y + reach, pose[v].z};
        const float noise = 0.002f * std::abs(unit(random));
        for (int f = 0; f < length && static_cast<int>(animation.size()) < frames; ++f) {
            const float t = float(f) / float(length);
            std::vector<Vec3> frame(kVertices);
            for (int v = 0; v < kVertices; ++v)
                frame[v] = {pose[v].x + (next[v].x - pose[v].x) * t + noise * unit(random),
                            pose[v].y + (next[v].y - pose[v].y) * t, pose[v].z};
            animation.push_back(std::move(frame));
        }
        pose.swap(next);
    }
    return animation;
}

// The rows of a table, or with only the parallel rows (tarvo_test::ParallelRowsOnly) those
// listed as parallel: the same sizes, so each still reaches the pool.
template <typename T> std::vector<T> Rows(std::vector<T> all, std::vector<T> parallel)
{
    return tarvo_test::ParallelRowsOnly() ? parallel : all;
}

std::vector<unsigned> ThreadCounts()
{
    return Rows<unsigned>({1, 3, 8}, {3, 8});
}

class ParallelOptimizerTest : public ProjectTest {
  protected:
    void TearDown() override { TThreadPool::SetThreadCount(0); }
};

// Optimize on 1, 3 and 8 threads gives the switches of the one-by-one definition.
void ExpectDefinitionSwitches(TTarvo_Application& app, float tolerance, const std::string& label)
{
    const auto expected = definition::Switches(app, tolerance);
    for (const unsigned threads : ThreadCounts()) {
        TThreadPool::SetThreadCount(threads);
        app.Optimize(tolerance);
        EXPECT_EQ(definition::SwitchesOf(app), expected) << label << ", " << threads << " threads";
    }
}

TEST_F(ParallelOptimizerTest, SameSwitchesAsTheDefinitionOnRandomAnimations)
{
    for (const unsigned seed : Rows<unsigned>({1, 2, 3}, {1})) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        SetBase(app, std::vector<Vec3>(kVertices));
        SetFrames(app, RandomAnimation(seed, 90));
        TThreadPool::SetThreadCount(1);
        const float reference = definition::LargestError(app, 10);
        ASSERT_GT(reference, 0.0f);
        for (const unsigned threads : ThreadCounts()) {
            TThreadPool::SetThreadCount(threads);
            EXPECT_EQ(app.LargestInterpolationError(10), reference) << threads << " threads";
            EXPECT_EQ(app.LargestInterpolationError(7), definition::LargestError(app, 7));
        }
        for (const float share :
             Rows<float>({0.0f, 0.01f, 0.05f, 0.2f, 0.6f, 2.0f}, {0.05f, 0.6f})) {
            ExpectDefinitionSwitches(app, share * reference, "share " + std::to_string(share));
        }
    }
}

// Poses that turn every length[k % size] frames, exactly linear in between (no noise): short
// segments that pass and fail in a fixed rhythm, or with one long pose, frames the keys
// predict exactly.
std::vector<std::vector<Vec3>> RhythmAnimation(const std::vector<int>& lengths, int frames)
{
    std::vector<std::vector<Vec3>> animation;
    float x = 0.0f;
    float step = 0.01f;
    for (std::size_t k = 0; static_cast<int>(animation.size()) < frames; ++k) {
        for (int f = 0;
             f < lengths[k % lengths.size()] && static_cast<int>(animation.size()) < frames; ++f) {
            std::vector<Vec3> frame(kVertices);
            for (int v = 0; v < kVertices; ++v)
                frame[v] = {float(v % 97) * 0.01f + x, float(v % 89) * 0.01f, 0.0f};
            animation.push_back(std::move(frame));
            x += step;
        }
        step = -step * 1.5f;
    }
    return animation;
}

// The decisions taken from errors measured ahead of them: segments of one to three frames,
// passes and failures alternating, frames predicted exactly (error 0 at tolerance 0), random
// short segments; each at several tolerances and thread counts.
TEST_F(ParallelOptimizerTest, SameSwitchesAsTheDefinitionOnShortAndRhythmicSegments)
{
    struct Case {
        const char* name;
        std::vector<std::vector<Vec3>> animation;
    };
    const Case cases[] = {
        {"every frame a turn", RhythmAnimation({1}, 70)},
        {"turns 1 2 3 frames apart", RhythmAnimation({1, 2, 3}, 70)},
        {"turns 2 and 5 frames apart", RhythmAnimation({2, 5}, 70)},
        {"one straight path", RhythmAnimation({1000}, 70)},
        {"straight then turning", RhythmAnimation({40, 1, 2}, 70)},
        {"random short segments", RandomAnimation(11, 90, 1, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetBase(app, std::vector<Vec3>(kVertices));
        SetFrames(app, c.animation);
        TThreadPool::SetThreadCount(1);
        const float reference = definition::LargestError(app, 10);
        for (const float share : Rows<float>({0.0f, 0.1f, 0.5f, 1.0f}, {0.0f, 0.5f})) {
            const float tolerance = share * reference;
            ExpectDefinitionSwitches(app, tolerance, "tolerance " + std::to_string(tolerance));
        }
    }
}

// A frame whose vertex count differs (put in by hand; loading never stores one) is reported
// by the frame the definition reaches first, with the switches it had set by then.
TEST_F(ParallelOptimizerTest, CheckFailureReportedInOrderWithTheSameSwitches)
{
    SetBase(app, std::vector<Vec3>(kVertices));
    auto animation = RandomAnimation(7, 60);
    animation[37].pop_back();
    SetFrames(app, animation);
    struct Result {
        std::string error, output;
        std::vector<uint8_t> switches;
    };
    const auto run = [&](unsigned threads, bool largest) {
        TThreadPool::SetThreadCount(threads);
        Result result;
        testing::internal::CaptureStderr();
        try {
            if (largest)
                app.LargestInterpolationError(10);
            else
                app.Optimize(1e9f);
        } catch (const TVorError& e) {
            result.error = e.what();
        }
        result.output = testing::internal::GetCapturedStderr();
        result.switches = definition::SwitchesOf(app);
        return result;
    };
    for (const bool largest : {false, true}) {
        const Result one = run(1, largest);
        EXPECT_EQ(one.error, "Vertex counts must be identical");
        EXPECT_EQ(one.output, "Interpolate Exception: Vertex counts must be identical\n");
        for (const unsigned threads : {3u, 8u}) {
            const Result many = run(threads, largest);
            EXPECT_EQ(many.error, one.error);
            EXPECT_EQ(many.output, one.output);
            EXPECT_EQ(many.switches, one.switches);
        }
    }
}

} // namespace
