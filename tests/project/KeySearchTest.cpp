// The exact key-frame searches against plain references: every segment measured alone and,
// on tiny takes, every key-frame set; the block-sum bounds against the exact measures; the
// worst-vertex measure on a hand-made frame; the same answers on 1, 3 and 8 threads.
#include "support/ProjectFixture.h"

#include "base/ThreadPool.h"
#include "project/FrameErrors.h"
#include "project/KeyModes.h"
#include "project/KeySearch.h"
#include "project/SegmentBounds.h"
#include "project/WindowCommands.h"
#include "project/WorstVertex.h"
#include "support/DefinitionOptimizer.h"
#include "support/KeySearchReference.h"

#include <cmath>
#include <random>
#include <string>

using namespace project_test;
using keysearch::TMeasure;

namespace {

enum class Kind { Walk, Holds, Jumps, Still, Noise, FarAway };

// The recipe for one generated take. The same seed repeats the same take, so a failure can be
// reproduced, and the name identifies it in the failure messages.
struct TakeRow {
    const char* name;
    Kind kind;
    int frames;
    int vertices;
    unsigned seed;
};

// A generated take: a figure of parts (vertices in runs, as OBJ files group them) moving by
// kind: a walk cycle; poses held and then moved to; sudden jumps; a still stretch inside a
// sway; small noise on a drift; a small motion far from the origin (rounding at its worst).
std::vector<std::vector<Vec3>> MakeTake(const TakeRow& row)
{
    std::mt19937 random(row.seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const int parts = 6;
    std::vector<Vec3> rest(std::size_t(row.vertices));
    std::vector<Vec3> reach(parts);
    // Each part gets one direction that all its vertices share, so the vertices of a part move
    // together except in the noise take.
    for (Vec3& r : reach)
        r = {unit(random), 0.5f * unit(random), unit(random)};
    // Near 1000 neighbouring floats are about 0.00006 apart, while the far-away motion below is at
    // most 0.3 * 0.001 = 0.0003. The whole movement is only about five float steps, so rounding is
    // a large share of it.
    const float offset = row.kind == Kind::FarAway ? 1000.0f : 0.0f;
    for (Vec3& p : rest)
        p = {offset + unit(random), offset + 2.0f * unit(random), offset + unit(random)};
    // About one frame in seven becomes a jump. The list is drawn for every kind but read only by
    // the jumps take.
    std::vector<int> jumps;
    for (int f = 0; f < row.frames; ++f)
        if (random() % 7 == 0) jumps.push_back(f);
    std::vector<std::vector<Vec3>> take;
    for (int f = 0; f < row.frames; ++f) {
        // Every frame starts again from the rest pose, so movements do not add up from frame to
        // frame.
        std::vector<Vec3> frame = rest;
        for (int v = 0; v < row.vertices; ++v) {
            // Integer division cuts the vertices into six consecutive runs. With 300 vertices, 0
            // to 49 are part 0, 50 starts part 1 and 299 is in part 5.
            const int part = v * parts / row.vertices;
            const Vec3 r = reach[std::size_t(part)];
            float s = 0.0f;
            switch (row.kind) {
            case Kind::Walk:
                // One cycle lasts 12 frames, and each part is shifted by one radian against the
                // part before it.
                s = std::sin(6.2831853f * float(f) / 12.0f + float(part));
                break;
            case Kind::Holds: {
                // Eight frames per pose: the first five hold it, the last three move a quarter, a
                // half and three quarters towards the next. Frame 13 is pose 1 with 1 + 0.25 =
                // 1.25. After the third pose the value drops from 2.75 at frame 23 to 0 at frame
                // 24.
                const int pose = f / 8, into = f % 8;
                s = float(pose % 3) + (into >= 5 ? float(into - 4) / 4.0f : 0.0f);
                break;
            }
            case Kind::Jumps:
                s = 0.1f * float(f);
                // Every jump already passed keeps counting, so a jump is a lasting step. At frame
                // 10 with two jumps behind it, an odd part is at 1 + 1.4 = 2.4 and an even one at
                // 1 - 0.8 = 0.2.
                for (int j : jumps)
                    if (f >= j) s += (part % 2 ? 0.7f : -0.4f);
                break;
            case Kind::Still: {
                // The clamp freezes time outside the middle third. With 45 frames the pose is
                // constant up to frame 15, sways from 15 to 30 and is constant again after that.
                const int g = std::clamp(f, row.frames / 3, 2 * row.frames / 3);
                s = std::sin(0.4f * float(g) + float(part));
                break;
            }
            case Kind::Noise:
                // The random part is drawn anew for every vertex and frame, so neighbouring
                // vertices do not move alike.
                s = 0.05f * float(f) + 0.02f * unit(random);
                break;
            case Kind::FarAway:
                s = 0.001f * std::sin(0.5f * float(f) + float(part));
                break;
            }
            Vec3& p = frame[std::size_t(v)];
            p = {p.x + 0.3f * s * r.x, p.y + 0.3f * s * r.y, p.z + 0.3f * s * r.z};
        }
        take.push_back(std::move(frame));
    }
    return take;
}

class KeySearchTest : public ProjectTest, public ::testing::WithParamInterface<TakeRow> {
  protected:
    void SetUp() override
    {
        const std::vector<std::vector<Vec3>> take = MakeTake(GetParam());
        SetBase(app, take.front());
        SetFrames(app, take);
        objects = FrameObjects(app);
    }
    void TearDown() override { TThreadPool::SetThreadCount(0); }
    std::vector<const TVorMeshObject*> objects;
};

// Up to 60 frames x a few hundred vertices, every kind.
const TakeRow kTakes[] = {
    {"walk", Kind::Walk, 48, 300, 1},     {"holds", Kind::Holds, 60, 200, 2},
    {"jumps", Kind::Jumps, 40, 250, 3},   {"still", Kind::Still, 45, 300, 4},
    {"noise", Kind::Noise, 36, 200, 5},   {"far_away", Kind::FarAway, 30, 150, 6},
    {"short_walk", Kind::Walk, 5, 40, 7}, {"three", Kind::Jumps, 3, 20, 8},
};

// Tolerances: the slide bar's at several positions, and shares of the largest segment cost.
std::vector<float> Tolerances(const TTarvo_Application& app,
                              const std::vector<std::vector<float>>& cost)
{
    // Zero is the strictest case: only segments that reproduce their inner frames without any
    // measured error may pass.
    std::vector<float> tolerances{0.0f};
    for (const int position : {20, 65, 80, 90, 100})
        tolerances.push_back(SliderTolerance(app, position));
    float largest = 0.0f;
    for (const auto& row : cost)
        for (float c : row)
            largest = std::max(largest, c);
    // Shares of the largest cost keep the tolerances in a range that matters for each take,
    // whatever the size of its motion.
    for (const float share : {0.01f, 0.1f, 0.3f, 0.7f})
        tolerances.push_back(share * largest);
    // A tolerance equal to a segment's cost: that segment must pass.
    if (cost.size() > 4) tolerances.push_back(cost[4][1]);
    return tolerances;
}

TEST_P(KeySearchTest, FewestMatchesEverySegmentMeasuredAlone)
{
    for (const TMeasure measure : {TMeasure::Mean, TMeasure::Worst}) {
        // Computed once for each measure and reused for all tolerances, since the segment costs do
        // not depend on the tolerance.
        const auto cost = reference::SegmentCosts(objects, measure);
        for (const float t : Tolerances(app, cost)) {
            const auto keys = keysearch::FewestKeyFrames(objects, measure, t);
            EXPECT_EQ(keys, reference::Fewest(cost, t))
                << GetParam().name << " measure " << int(measure) << " tolerance " << t;
            // Checks the returned keys through the library's own measure as well, so the largest
            // error it reports has to agree with the tolerance.
            EXPECT_LE(keysearch::LargestError(objects, keys, measure), t);
        }
    }
}

TEST_P(KeySearchTest, FewestNeverKeepsMoreThanTheGreedyPass)
{
    for (const int position : {20, 65, 80, 90}) {
        AutoOptimizeCommand(app, position);
        const std::size_t greedy = KeyFrameIndices(app).size();
        FewestKeysCommand(app, position);
        EXPECT_LE(KeyFrameIndices(app).size(), greedy) << GetParam().name << " at " << position;
        EXPECT_EQ(KeyFrameIndices(app).front(), 0);
        EXPECT_EQ(KeyFrameIndices(app).back(), int(app.Frames.size()) - 1);
    }
}

TEST_P(KeySearchTest, BudgetReachesTheSmallestLargestError)
{
    const auto cost = reference::SegmentCosts(objects, TMeasure::Mean);
    const auto n = static_cast<int32_t>(objects.size());
    // Small takes push some budgets under the minimum: with 3 frames, n / 4 is 0 and n / 2 is 1.
    // Both ends are needed, so such a budget counts as 2.
    for (const int32_t k : {2, 3, n / 4, n / 2, n - 2, n - 1, n + 3}) {
        const keysearch::TBudget budget = keysearch::BudgetKeyFrames(objects, k);
        // With at least as many key frames allowed as there are frames, each frame can be its own
        // key and the error is 0.
        const float smallest = k >= n ? 0.0f : reference::SmallestLargest(cost, std::max(k, 2));
        EXPECT_EQ(budget.Largest, smallest) << GetParam().name << " k " << k;
        // The keys are measured again from the reference costs, so the reported error must be the
        // one these keys really have.
        EXPECT_EQ(reference::Largest(cost, budget.Keys), budget.Largest);
        EXPECT_LE(int32_t(budget.Keys.size()), std::max({k, 2, std::min(k, n)}));
        // Within the budget the search must return the fewest keys that reach the smallest error,
        // not fill up the allowance. A budget of n or more is checked only for its size and error.
        if (k < n) {
            EXPECT_EQ(budget.Keys, reference::Fewest(cost, smallest)) << k;
        }
    }
}

// The name becomes part of the GoogleTest test name, so it must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Takes, KeySearchTest, ::testing::ValuesIn(kTakes),
                         [](const auto& row) { return std::string(row.param.name); });

// Tiny takes: the searches against every key-frame set.
TEST_F(ProjectTest, SearchesMatchEveryKeyFrameSet)
{
    for (const TakeRow& row :
         {TakeRow{"walk", Kind::Walk, 13, 30, 11}, TakeRow{"jumps", Kind::Jumps, 12, 25, 12},
          TakeRow{"holds", Kind::Holds, 14, 20, 13}}) {
        const auto take = MakeTake(row);
        SetFrames(app, take);
        const auto objects = FrameObjects(app);
        const auto cost = reference::SegmentCosts(objects, TMeasure::Mean);
        for (const float share : {0.0f, 0.05f, 0.2f, 0.5f}) {
            const float t =
                share * reference::SegmentCost(objects, 0, row.frames - 1, TMeasure::Mean);
            EXPECT_EQ(int32_t(keysearch::FewestKeyFrames(objects, TMeasure::Mean, t).size()),
                      reference::FewestOfAllSets(cost, t))
                << row.name << " " << share;
        }
        for (const int32_t k : {2, 3, 5, 8}) {
            const keysearch::TBudget budget = keysearch::BudgetKeyFrames(objects, k);
            EXPECT_EQ(budget.Largest, reference::SmallestLargestOfAllSets(cost, k))
                << row.name << " " << k;
            EXPECT_LE(int32_t(budget.Keys.size()), k);
        }
    }
}

// The bounds never exceed the exact float32 measure, so a segment they rule out really fails:
// every frame of every segment of random takes, including one far from the origin where
// rounding is largest against the motion, and one with more vertices than a coarse block.
TEST_F(ProjectTest, SegmentBoundsNeverExceedTheExactMeasure)
{
    for (const TakeRow& row :
         {TakeRow{"walk", Kind::Walk, 14, 5000, 21}, TakeRow{"far", Kind::FarAway, 12, 700, 22},
          TakeRow{"noise", Kind::Noise, 12, 300, 23},
          TakeRow{"jumps", Kind::Jumps, 12, 9000, 24}}) {
        SetFrames(app, MakeTake(row));
        const auto objects = FrameObjects(app);
        const TSegmentBounds bounds(objects);
        double largestShare = 0.0;
        const auto n = static_cast<int32_t>(objects.size());
        for (int32_t a = 0; a < n; ++a)
            for (int32_t b = a + 2; b < n; ++b)
                for (int32_t i = a + 1; i < b; ++i) {
                    const float f = MakeInterpolationFactor(a, b, i).Factor;
                    const float mean = reference::FrameError(objects, a, b, i, TMeasure::Mean);
                    const float worst = reference::FrameError(objects, a, b, i, TMeasure::Worst);
                    for (const bool fine : {false, true}) {
                        ASSERT_LE(bounds.MeanBound(a, b, i, f, fine), mean)
                            << row.name << " " << a << " " << b << " " << i;
                        ASSERT_LE(bounds.WorstBound(a, b, i, f, fine), worst)
                            << row.name << " " << a << " " << b << " " << i;
                    }
                    if (mean > 0)
                        largestShare =
                            std::max(largestShare, bounds.MeanBound(a, b, i, f, true) / mean);
                }
        // And they are worth having: on coherent motion (not on noise) they come close to the exact
        // value.
        if (row.kind == Kind::Walk || row.kind == Kind::Jumps) {
            EXPECT_GT(largestShare, 0.5) << row.name;
        }
    }
}

// Takes large enough for the pool: every mode gives the plain reference's key frames on 1, 3
// and 8 threads.
TEST_F(ProjectTest, SameKeyFramesOnOneThreeAndEightThreads)
{
    for (const TakeRow& row :
         {TakeRow{"walk", Kind::Walk, 40, 3000, 41}, TakeRow{"still", Kind::Still, 36, 2500, 42},
          TakeRow{"jumps", Kind::Jumps, 30, 2100, 43}}) {
        const auto take = MakeTake(row);
        SetBase(app, take.front());
        SetFrames(app, take);
        const auto objects = FrameObjects(app);
        const auto mean = reference::SegmentCosts(objects, TMeasure::Mean);
        const auto worst = reference::SegmentCosts(objects, TMeasure::Worst);
        const float tolerance = SliderTolerance(app, 80);
        const int32_t budget = int32_t(take.size()) / 4;
        const float distance = 0.02f * FigureSize(app);
        for (const unsigned threads : {1u, 3u, 8u}) {
            TThreadPool::SetThreadCount(threads);
            FewestKeysCommand(app, 80);
            EXPECT_EQ(KeyFrameIndices(app), reference::Fewest(mean, tolerance))
                << row.name << threads;
            BudgetCommand(app, budget);
            EXPECT_EQ(KeyFrameIndices(app),
                      reference::Fewest(mean, reference::SmallestLargest(mean, budget)))
                << row.name << threads;
            MaxDeviationCommand(app, 2.0f);
            EXPECT_EQ(KeyFrameIndices(app), reference::Fewest(worst, distance))
                << row.name << threads;
        }
        TThreadPool::SetThreadCount(0);
    }
}

// One vertex of four moved by (3, 4, 0) off the blend: worst vertex 5, mean error 7 / 4.
TEST_F(ProjectTest, WorstVertexOfAHandMadeFrame)
{
    const std::vector<Vec3> rest{{0, 0, 0}, {1, 0, 0}, {0, 10, 0}, {1, 10, 0}};
    std::vector<Vec3> moved = rest, middle = rest;
    for (Vec3& p : moved)
        p.x += 2.0f;
    for (Vec3& p : middle)
        p.x += 1.0f;
    middle[2].x += 3.0f;
    middle[2].y += 4.0f;
    SetBase(app, rest);
    SetFrames(app, {rest, middle, moved});
    const InterpolationFactor half = MakeInterpolationFactor(0, 2, 1);
    const auto& object = [&](int i) -> const TVorMeshObject& { return *app.Frame(i)->Objects[0]; };
    EXPECT_EQ(WorstVertexDeviation(half, object(1), object(0), object(2)), 5.0f);
    EXPECT_EQ(InterpolationError(half, object(1), object(0), object(2)), 7.0f / 4.0f);
    EXPECT_EQ(FigureSize(app), 10.0f);

    app.TurnFrameOff(1);
    EXPECT_EQ(FrameWorstVertices(app), (std::vector<float>{0.0f, 5.0f, 0.0f}));
    // The error table and the per-vertex distances in either measure.
    TFrameErrorTable table;
    table.Compute(app);
    const TLargestWorstVertex largest = LargestWorstVertex(FrameWorstVertices(app), table);
    EXPECT_EQ(largest.Distance, 5.0f);
    EXPECT_EQ(largest.Frame, 1);
    EXPECT_EQ(table.Error(1), 7.0f / 4.0f);
    table.SetMeasure(TErrorMeasure::WorstVertex);
    table.Update(app);
    EXPECT_EQ(table.Error(1), 5.0f);
    EXPECT_EQ(table.LargestDistance(), 5.0f);
    std::vector<float> distances;
    FrameVertexDistances(app, 1, distances, TErrorMeasure::WorstVertex);
    EXPECT_EQ(distances, (std::vector<float>{0, 0, 5, 0}));
    FrameVertexDistances(app, 1, distances);
    EXPECT_EQ(distances, (std::vector<float>{0, 0, 7, 0}));

    // 5 is 50 % of the size: within 50 % the middle frame goes, below it stays.
    EXPECT_EQ(MaxDeviationCommand(app, 50.0f), 5.0f);
    EXPECT_EQ(KeyFrameIndices(app), (std::vector<int>{0, 2}));
    MaxDeviationCommand(app, 49.0f);
    EXPECT_EQ(KeyFrameIndices(app), (std::vector<int>{0, 1, 2}));
    ExpectError([&] { MaxDeviationCommand(app, -1.0f); },
                "The deviation must be a percentage of at least 0");
    ExpectError([&] { MaxDeviationCommand(app, NAN); },
                "The deviation must be a percentage of at least 0");
}

// The figure's size is its bounding box's largest side, whichever axis that is: a take turned
// from Y up to Z up or laid along X keeps the same key frames for the same percentage. A
// figure whose vertices lie at one point has no size and is refused.
TEST_F(ProjectTest, FigureSizeIsTheLargestSideWhicheverAxisIsUp)
{
    const TakeRow row{"walk", Kind::Walk, 24, 300, 7};
    const auto take = MakeTake(row);
    std::vector<int32_t> upright;
    for (const int turn : {0, 1, 2}) { // y up, z up, along x
        auto turned = take;
        for (auto& frame : turned)
            for (Vec3& p : frame)
                p = turn == 0 ? p : turn == 1 ? Vec3{p.x, -p.z, p.y} : Vec3{p.y, p.x, p.z};
        SetBase(app, turned.front());
        SetFrames(app, turned);
        if (turn == 0) {
            float low = turned.front()[0].y, high = low;
            for (const Vec3& p : turned.front()) {
                low = std::min(low, p.y);
                high = std::max(high, p.y);
            }
            EXPECT_EQ(FigureSize(app), high - low) << "a walk stands taller than it is wide";
        }
        MaxDeviationCommand(app, 1.0f);
        if (turn == 0)
            upright = KeyFrameIndices(app);
        else
            EXPECT_EQ(KeyFrameIndices(app), upright) << "turn " << turn;
    }
    SetBase(app, {{2, 3, 4}, {2, 3, 4}});
    SetFrames(app, {{{2, 3, 4}, {2, 3, 4}}, {{2, 3, 5}, {2, 3, 4}}, {{2, 3, 4}, {2, 3, 4}}});
    EXPECT_EQ(FigureSize(app), 0.0f);
    ExpectError([&] { MaxDeviationCommand(app, 1.0f); },
                "The figure has no size (all vertices of the base mesh lie at one point), so a "
                "deviation in % of its size cannot be measured");
    SetBase(app, {{0, 0, 0}, {3, 0, 0}, {0, 0, 2}}); // flat, lying on the floor
    EXPECT_EQ(FigureSize(app), 3.0f);
}

TEST_F(ProjectTest, KeyModesRefuseMissingFramesAndKeepTheSwitches)
{
    SetBase(app, {{0, 0, 0}});
    std::vector<bool> present(8, true);
    present[3] = false;
    SetFrames(app, std::vector<std::vector<Vec3>>(8, {{1, 0, 0}}), present);
    app.TurnFrameOff(5);
    const auto before = KeyFrameIndices(app);
    const char* all = "All frames must be present for auto optimize. Frame 3 is missing.";
    ExpectError([&] { FewestKeysCommand(app, 65); }, all);
    ExpectError([&] { BudgetCommand(app, 3); }, all);
    ExpectError([&] { MaxDeviationCommand(app, 1.0f); }, all);
    EXPECT_EQ(KeyFrameIndices(app), before);
}

TEST_F(ProjectTest, KeyModesOnFewFrames)
{
    SetBase(app, {{0, 0, 0}});
    for (const int n : {1, 2}) {
        SetFrames(app, std::vector<std::vector<Vec3>>(std::size_t(n), {{1, 0, 0}}));
        app.TurnFrameOff(0);
        FewestKeysCommand(app, 65);
        EXPECT_EQ(KeyFrameIndices(app).size(), std::size_t(n));
        BudgetCommand(app, 1);
        EXPECT_EQ(KeyFrameIndices(app).size(), std::size_t(n));
    }
    // Twelve identical frames: the ends alone, for every mode (a figure with a size, for the
    // worst vertex's percentage).
    SetBase(app, {{0, 0, 0}, {0, 1, 0}});
    SetFrames(app, std::vector<std::vector<Vec3>>(12, {{1, 0, 0}, {1, 1, 0}}));
    FewestKeysCommand(app, 100);
    EXPECT_EQ(KeyFrameIndices(app), (std::vector<int>{0, 11}));
    BudgetCommand(app, 5);
    EXPECT_EQ(KeyFrameIndices(app), (std::vector<int>{0, 11}));
    MaxDeviationCommand(app, 0.0f);
    EXPECT_EQ(KeyFrameIndices(app), (std::vector<int>{0, 11}));
}

// With a slide bar position as well, the budget takes the fewer key frames of the two.
TEST_F(ProjectTest, BudgetWithAToleranceTakesTheFewer)
{
    const auto take = MakeTake({"walk", Kind::Walk, 40, 100, 31});
    SetBase(app, take.front());
    SetFrames(app, take);
    FewestKeysCommand(app, 65);
    const auto fewest = KeyFrameIndices(app);
    BudgetCommand(app, int32_t(fewest.size()) + 2, 65);
    EXPECT_EQ(KeyFrameIndices(app), fewest);
    BudgetCommand(app, int32_t(fewest.size()) - 1, 65);
    EXPECT_LE(int32_t(KeyFrameIndices(app).size()), int32_t(fewest.size()) - 1);
}

} // namespace
