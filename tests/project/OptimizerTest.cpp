// The key-frame optimizer: the reference error, the greedy pass and the command.
#include "support/ProjectFixture.h"

#include "project/WindowCommands.h"
#include "support/DefinitionOptimizer.h"

#include <random>

using namespace project_test;

namespace {

constexpr const char* kAllFrames =
    "All frames must be present for auto optimize. Frame 4 is missing.";

// Frames of one vertex moving along x.
std::vector<std::vector<Vec3>> Path(const std::vector<float>& xs)
{
    std::vector<std::vector<Vec3>> frames;
    for (float x : xs)
        frames.push_back({{x, 0, 0}});
    return frames;
}

TEST(DetailToQuality, FourthRootOfTheSlideBar)
{
    const int table[][2] = {{0, 0},   {1, 31},  {10, 56}, {25, 70},  {50, 84},
                            {65, 89}, {75, 93}, {90, 97}, {100, 100}};
    for (const auto& row : table)
        EXPECT_EQ(DetailToQuality(row[0]), row[1]) << row[0];
    EXPECT_EQ(DetailToQuality(-5), 0);
    EXPECT_EQ(DetailToQuality(250), 100);
}

TEST_F(ProjectTest, TwelveIdenticalFramesKeepOnlyTheEnds)
{
    SetBase(app, {{0, 0, 0}});
    SetFrames(app, Path(std::vector<float>(12, 1.5f)));
    EXPECT_EQ(app.LargestInterpolationError(10), 0.0f);
    AutoOptimizeCommand(app, 65);
    EXPECT_EQ(KeyFrameIndices(app), (std::vector<int>{0, 11}));
    EXPECT_EQ(ReductionLabelText(app), "84%\n");
    // Twice gives the same.
    AutoOptimizeCommand(app, 65);
    EXPECT_EQ(KeyFrameIndices(app), (std::vector<int>{0, 11}));
    EXPECT_TRUE(host.Events.empty()); // no questions, no progress
}

// A hand-traced run with tolerance 0.5:
//   end 2, 3: frames 1 and 2 lie on the line, off.
//   end 4 (x = 10): frame 1 is predicted at 2.5, off by 1.5: fails; frame 1 stays off.
//   a = 3, end 6: frame 4 is predicted at 6, off by 4: fails. a = 5, end 8: past the end.
TEST_F(ProjectTest, GreedyPassOnAHandMadeAnimation)
{
    SetFrames(app, Path({0, 1, 2, 3, 10, 11, 12}));
    app.Optimize(0.5f);
    EXPECT_EQ(KeyFrameIndices(app), (std::vector<int>{0, 3, 4, 5, 6}));
}

TEST_F(ProjectTest, GreedyPassSmallCases)
{
    // The middle frame off the path by 1 > 0.5: all stay on.
    SetFrames(app, Path({0, 2, 2}));
    app.Optimize(0.5f);
    EXPECT_EQ(KeyFrameIndices(app), (std::vector<int>{0, 1, 2}));
    // Exactly on the path (error 0) with tolerance 0: off.
    SetFrames(app, Path({0, 1, 2}));
    app.Optimize(0.0f);
    EXPECT_EQ(KeyFrameIndices(app), (std::vector<int>{0, 2}));
    // A segment that grows until it fails, then restarts from the frame before the end.
    SetFrames(app, Path({0, 1, 2, 3, 4, 4, 4, 4}));
    app.Optimize(0.2f);
    EXPECT_EQ(definition::SwitchesOf(app), definition::Switches(app, 0.2f));
    // One or two frames: everything switched on again, nothing else.
    for (int n : {1, 2}) {
        SetFrames(app, Path(std::vector<float>(std::size_t(n), 0.0f)));
        for (int i = 0; i < n; ++i)
            app.TurnFrameOff(i);
        app.Optimize(100.0f);
        EXPECT_EQ(KeyFrameIndices(app).size(), std::size_t(n));
    }
    app.Frames.clear();
    EXPECT_NO_THROW(app.Optimize(1.0f));
}

TEST_F(ProjectTest, ReferenceErrorMeasuresEveryTenthFrameSegment)
{
    // 21 frames on a line but frame 13, which sits 2 off the line between 10 and 20; frame 20
    // is measured as an end, frames after the last multiple of 10 are not.
    std::vector<float> xs;
    for (int i = 0; i < 21; ++i)
        xs.push_back(float(i));
    xs[13] += 2.0f;
    SetFrames(app, Path(xs));
    EXPECT_FLOAT_EQ(app.LargestInterpolationError(10), 2.0f);
    xs.resize(20); // 20 frames: only 0..10 is a measured segment
    SetFrames(app, Path(xs));
    EXPECT_NEAR(app.LargestInterpolationError(10), 0.0f, 1e-6f);
    SetFrames(app, Path(std::vector<float>{0, 5, 0, 5, 0, 5, 0, 5, 0, 5}));
    EXPECT_EQ(app.LargestInterpolationError(10), 0.0f); // ten frames: nothing measured
}

// The command's tolerance on a hand-traced animation: 21 frames on a line but frame 10, which
// stands 2 further on (x = 12). Measured every tenth frame, 10 is an end of both segments:
// (0, 10) predicts frame 9 at 10.8 and (10, 20) frame 11 at 12.8, each 1.8 off, the
// reference. (Every ninth frame would put frame 10 inside (9, 18), 2 off.) The tolerance is
// the reference times (100 - quality) %, quality from the slide bar.
TEST_F(ProjectTest, AutoOptimizeToleranceIsTheReferenceShareOfTheSlideBar)
{
    SetBase(app, {{0, 0, 0}});
    std::vector<float> xs;
    for (int i = 0; i < 21; ++i)
        xs.push_back(float(i));
    xs[10] = 12.0f;
    const struct {
        int32_t position;
        float tolerance;
    } rows[] = {
        {0, 1.8f},          // quality 0: the whole reference
        {50, 0.16f * 1.8f}, // quality 84
        {65, 0.11f * 1.8f}, // quality 89
        {100, 0.0f},        // quality 100: nothing may move
    };
    for (const auto& row : rows) {
        SetFrames(app, Path(xs));
        const float tolerance = AutoOptimizeCommand(app, row.position);
        EXPECT_NEAR(tolerance, row.tolerance, 1e-5f) << "slide bar at " << row.position;
        // ... and the switches are the greedy pass's at that tolerance.
        EXPECT_EQ(definition::SwitchesOf(app), definition::Switches(app, tolerance));
    }
}

TEST_F(ProjectTest, OptimizerRefusesMissingFramesAndKeepsTheSwitches)
{
    SetBase(app, {{0, 0, 0}});
    std::vector<bool> present(20, true);
    present[4] = false;
    SetFrames(app, Path(std::vector<float>(20, 0.0f)), present);
    app.TurnFrameOff(7);
    const auto before = KeyFrameIndices(app);
    ExpectError([&] { AutoOptimizeCommand(app, 65); }, kAllFrames);
    ExpectError([&] { app.Optimize(1.0f); }, kAllFrames);
    EXPECT_EQ(KeyFrameIndices(app), before);

    app.Model = std::make_unique<TVorMesh>();
    ExpectError([&] { AutoOptimizeCommand(app, 65); }, "There is no mesh loaded or it is invalid");
}

// The refusal names the first missing frame; files that start above frame 0 also get the way
// to count from them, in the words of the tool that refused.
TEST_F(ProjectTest, MissingFrameRefusalNamesTheFrameAndTheRemedy)
{
    const std::string base = "All frames must be present for auto optimize. Frame ";
    struct Row {
        std::vector<bool> present;
        int32_t firstFrame;
        TRemedyFor remedyFor;
        std::string message;
    };
    const Row rows[] = {
        {{true, true, false, true}, 0, TRemedyFor::Window, base + "2 is missing."},
        {{false, true, true},
         0,
         TRemedyFor::Window,
         base + "0 is missing: the files start at frame 1. To count from frame 1, Browse the base "
                "mesh again, Load the frames and answer \"Start at frame 1\"."},
        {{false, false, true, true},
         0,
         TRemedyFor::Batch,
         base + "0 is missing: the files start at frame 2. To count from frame 2, give "
                "--first-frame auto."},
        {{false, true}, 0, TRemedyFor::None, base + "0 is missing: the files start at frame 1."},
        // Counted from 1000 already, the first file is 1003.
        {{false, false, false, true},
         1000,
         TRemedyFor::Batch,
         base + "0 is missing: the files start at frame 1003. To count from frame 1003, give "
                "--first-frame auto."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        SetBase(app, {{0, 0, 0}});
        SetFrames(app, Path(std::vector<float>(row.present.size(), 0.0f)), row.present);
        app.FirstFrame = row.firstFrame;
        ExpectError([&] { AutoOptimizeCommand(app, 65, row.remedyFor); }, row.message);
    }
}

TEST_F(ProjectTest, SlideBarAtBestKeepsEveryFrameOffThePath)
{
    SetBase(app, {{0, 0, 0}});
    SetFrames(app, Path({0, 1, 2, 3.5f, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14}));
    AutoOptimizeCommand(app, 100); // tolerance 0
    EXPECT_EQ(definition::SwitchesOf(app), definition::Switches(app, 0.0f));
    // Frame 3 is off every straight path, so it and its neighbours stay on.
    const auto keys = KeyFrameIndices(app);
    EXPECT_NE(std::find(keys.begin(), keys.end(), 3), keys.end());
}

// Random walks of many vertices: the batched measurement takes exactly the decisions of the
// one-frame-at-a-time definition, at every tolerance, also when segments grow long.
TEST_F(ProjectTest, OptimizerMatchesTheSequentialDefinition)
{
    std::mt19937 random(7);
    std::normal_distribution<float> step(0.0f, 1.0f);
    for (int trial = 0; trial < 6; ++trial) {
        const int frames = 30 + 17 * trial;
        const int vertices = 1 + 37 * trial;
        const float smooth = trial % 2 ? 0.01f : 1.0f;
        std::vector<std::vector<Vec3>> animation(static_cast<std::size_t>(frames));
        std::vector<Vec3> p(static_cast<std::size_t>(vertices));
        std::vector<Vec3> velocity(static_cast<std::size_t>(vertices));
        for (int f = 0; f < frames; ++f) {
            for (int v = 0; v < vertices; ++v) {
                Vec3& vel = velocity[std::size_t(v)];
                vel = {vel.x + smooth * step(random), vel.y + smooth * step(random),
                       vel.z + smooth * step(random)};
                Vec3& q = p[std::size_t(v)];
                q = {q.x + vel.x, q.y + vel.y, q.z + vel.z};
            }
            animation[std::size_t(f)] = p;
        }
        SetFrames(app, animation);
        const float reference = app.LargestInterpolationError(10);
        for (int position : {0, 10, 50, 65, 90, 100}) {
            const float tolerance = float(100 - DetailToQuality(position)) * 0.01f * reference;
            app.Optimize(tolerance);
            EXPECT_EQ(definition::SwitchesOf(app), definition::Switches(app, tolerance))
                << "trial " << trial << " position " << position;
        }
    }
}

} // namespace
