// Solved weights against a plain reference: on generated takes (a cyclic walk, holds, a take
// that never repeats, a fast turn) every frame's error under the weights Tarvo solves equals
// the error of an independent least-squares solution (Householder QR in double over the
// targets' offsets) within float rounding, every frame lies within the tolerance, and the
// choice keeps fewer targets than the neighbours' blend needs key frames. Then targets nearly
// alike, --max-active's nearest targets, the same answers on 1, 3 and 8 threads, and the error
// table and per-vertex distances drawn from the same frames.
#include "support/ProjectFixture.h"

#include "base/ThreadPool.h"
#include "project/FrameErrors.h"
#include "project/KeyModes.h"
#include "project/SolvedFrames.h"
#include "project/SolvedWeights.h"
#include "project/WorstVertex.h"
#include "support/SampleProject.h"

#include <cmath>
#include <string>
#include <vector>

using namespace project_test;

namespace {

// Least squares by Householder QR in double: the weights w minimizing |a w - y| for a matrix
// of rows x columns (column-major) and y.
std::vector<double> LeastSquares(std::vector<double> a, std::size_t rows, std::size_t columns,
                                 std::vector<double> y)
{
    for (std::size_t k = 0; k < columns; ++k) {
        double norm = 0.0;
        for (std::size_t i = k; i < rows; ++i)
            norm += a[k * rows + i] * a[k * rows + i];
        norm = std::sqrt(norm);
        if (norm == 0.0) continue;
        const double alpha = a[k * rows + k] > 0 ? -norm : norm;
        std::vector<double> v(rows, 0.0);
        for (std::size_t i = k; i < rows; ++i)
            v[i] = a[k * rows + i];
        v[k] -= alpha;
        double vv = 0.0;
        for (std::size_t i = k; i < rows; ++i)
            vv += v[i] * v[i];
        if (vv == 0.0) continue;
        const auto reflect = [&](double* column) {
            double dot = 0.0;
            for (std::size_t i = k; i < rows; ++i)
                dot += v[i] * column[i];
            for (std::size_t i = k; i < rows; ++i)
                column[i] -= 2.0 * dot / vv * v[i];
        };
        for (std::size_t j = k; j < columns; ++j)
            reflect(&a[j * rows]);
        reflect(y.data());
    }
    std::vector<double> w(columns, 0.0);
    for (std::size_t k = columns; k-- > 0;) {
        double s = y[k];
        for (std::size_t j = k + 1; j < columns; ++j)
            s -= a[j * rows + k] * w[j];
        w[k] = a[k * rows + k] != 0.0 ? s / a[k * rows + k] : 0.0;
    }
    return w;
}

// The worst vertex of frame f when solved over targets by the reference, in double.
double ReferenceWorst(const TTarvo_Application& app, const std::vector<int>& targets, int f)
{
    const TVorMeshObject& base = *app.BaseObject();
    const auto n = static_cast<std::size_t>(base.Vertices.Count());
    const auto coordinate = [](const TVorMeshObject& o, std::size_t i) {
        return static_cast<double>((&o.Vertices.Data()[i / 3].x)[i % 3]);
    };
    const auto objectOf = [&](int frame) -> const TVorMeshObject& {
        return *app.Frame(frame)->Objects.front();
    };
    std::vector<double> a(3 * n * targets.size());
    std::vector<double> y(3 * n);
    for (std::size_t i = 0; i < 3 * n; ++i) {
        y[i] = coordinate(objectOf(f), i) - coordinate(base, i);
        for (std::size_t k = 0; k < targets.size(); ++k)
            a[k * 3 * n + i] = coordinate(objectOf(targets[k]), i) - coordinate(base, i);
    }
    const std::vector<double> w = LeastSquares(a, 3 * n, targets.size(), y);
    double worst = 0.0;
    for (std::size_t v = 0; v < n; ++v) {
        double squared = 0.0;
        for (std::size_t c = 0; c < 3; ++c) {
            double r = y[3 * v + c];
            for (std::size_t k = 0; k < targets.size(); ++k)
                r -= w[k] * a[k * 3 * n + 3 * v + c];
            squared += r * r;
        }
        worst = std::max(worst, std::sqrt(squared));
    }
    return worst;
}

struct TakeCase {
    const char* take;
    float percent;
};

class SolvedTakeTest : public ProjectTest, public ::testing::WithParamInterface<TakeCase> {};

TEST_P(SolvedTakeTest, EveryFrameMatchesTheReferenceAndLiesWithinTheTolerance)
{
    const TakeCase c = GetParam();
    const std::string base =
        MakeSample(dir.string(), std::string("--vertices 900 --frames 36 --take ") + c.take);
    app.LoadBaseMesh(base);
    std::vector<std::string> files;
    for (int f = 0; f < 36; ++f)
        files.push_back(PathOf(tarvo_test::SampleFrameName(f)));
    app.ConvertObjFrames(files);
    const float size = FigureSize(app);

    const float distance = MaxDeviationCommand(app, c.percent);
    const std::size_t blendKeys = KeyFrameIndices(app).size();
    EXPECT_EQ(SolvedMaxDeviationCommand(app, c.percent), distance);
    ASSERT_EQ(app.Weights, TWeightsMode::Solved);
    const std::vector<int> targets = KeyFrameIndices(app);
    EXPECT_LT(targets.size(), blendKeys) << c.take;
    const std::vector<float> worst = FrameWorstVertices(app);
    for (int f = 0; f < 36; ++f) {
        SCOPED_TRACE(f);
        EXPECT_LE(worst[static_cast<std::size_t>(f)], distance);
        if (app.Frame(f)->KeyFrame) continue;
        EXPECT_NEAR(worst[static_cast<std::size_t>(f)], ReferenceWorst(app, targets, f),
                    2e-6 * size);
    }
    // One target fewer, the first the choice took aside: some frame strays past the tolerance
    // (the choice stops at the first step that holds it).
    if (targets.size() > 1) {
        SolvedBudgetCommand(app, static_cast<int32_t>(targets.size()) - 1);
        const TFrameErrorTable table = [&] {
            TFrameErrorTable t;
            t.SetMeasure(TErrorMeasure::WorstVertex);
            t.Compute(app);
            return t;
        }();
        EXPECT_GT(table.Largest(), distance) << c.take;
    }
}

INSTANTIATE_TEST_SUITE_P(Takes, SolvedTakeTest,
                         ::testing::Values(TakeCase{"walk", 1.0f}, TakeCase{"walk", 0.2f},
                                           TakeCase{"holds", 0.5f}, TakeCase{"onward", 0.5f},
                                           TakeCase{"turn", 1.0f}),
                         [](const auto& row) {
                             return std::string(row.param.take) +
                                    std::to_string(int(row.param.percent * 10));
                         });

// Key frames 1 and 2 are the same pose, key frame 3 the base mesh itself: frame 4 (0.8 of the
// pose) gets 0.4 from each of the two alike and nothing from the base-mesh one, where plain
// normal equations would be singular.
TEST_F(ProjectTest, TargetsAlikeShareTheirWeight)
{
    const std::vector<Vec3> rest{{0, 0, 0}, {1, 0, 0}, {0, 2, 0}};
    std::vector<Vec3> pose = rest;
    pose[2] = {0.5f, 2.0f, 0.0f};
    std::vector<Vec3> part = rest;
    part[2] = {0.4f, 2.0f, 0.0f};
    SetBase(app, rest);
    SetFrames(app, {rest, pose, pose, rest, part});
    app.Weights = TWeightsMode::Solved;
    for (int f = 0; f < 5; ++f)
        app.TurnFrameOff(f);
    for (int f : {1, 2, 3})
        app.TurnFrameOn(f);
    const auto table = app.SolvedWeights();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Targets, (std::vector<int32_t>{1, 2, 3}));
    const std::span<const float> row = table->Row(4);
    EXPECT_NEAR(row[0], 0.4f, 1e-5f);
    EXPECT_NEAR(row[1], 0.4f, 1e-5f);
    EXPECT_EQ(row[2], 0.0f);
    // A target plays as loaded; frame 0 (the base mesh) with no weight at all.
    EXPECT_EQ(std::vector<float>(table->Row(2).begin(), table->Row(2).end()),
              (std::vector<float>{0, 1, 0}));
    EXPECT_EQ(std::vector<float>(table->Row(0).begin(), table->Row(0).end()),
              (std::vector<float>{0, 0, 0}));
    TFrameErrorTable errors;
    errors.SetMeasure(TErrorMeasure::WorstVertex);
    errors.Compute(app);
    EXPECT_LT(errors.Error(4), 1e-6f);
    EXPECT_EQ(errors.State(1), TFrameErrorState::Key);
}

// --max-active: the N targets nearest in time, every row with at most N weights.
TEST_F(ProjectTest, MaxActiveSolvesOverTheNearestTargets)
{
    EXPECT_EQ(solved::ActiveTargets(std::vector<int32_t>{0, 4, 9, 20}, 8, 2),
              (std::vector<int32_t>{4, 9}));
    EXPECT_EQ(solved::ActiveTargets(std::vector<int32_t>{0, 4, 9, 20}, 2, 2),
              (std::vector<int32_t>{0, 4})); // as near on both sides: the earlier
    EXPECT_EQ(solved::ActiveTargets(std::vector<int32_t>{0, 4, 9, 20}, 30, 3),
              (std::vector<int32_t>{4, 9, 20}));
    EXPECT_EQ(solved::ActiveTargets(std::vector<int32_t>{0, 4}, 3, 0),
              (std::vector<int32_t>{0, 4}));
    LoadSampleProject(app, dir.string(), 400, 24);
    app.MaxActive = 2;
    const float distance = SolvedMaxDeviationCommand(app, 1.0f);
    const auto table = app.SolvedWeights();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->MaxActive, 2);
    for (int32_t f = 0; f < table->Frames; ++f) {
        int on = 0;
        for (const float w : table->Row(f))
            on += w != 0.0f;
        EXPECT_LE(on, 2) << f;
    }
    for (const float w : FrameWorstVertices(app))
        EXPECT_LE(w, distance);
}

// The Gram sums in a fixed order of blocks: the same targets and weights, bit for bit, on any
// number of threads; and the error table, the worst vertices and the per-vertex distances all
// measure the one drawn frame.
TEST_F(ProjectTest, SolvedWeightsAreTheSameOnOneThreeAndEightThreads)
{
    LoadSampleProject(app, dir.string(), 3000, 30);
    std::vector<int> targets;
    std::vector<float> weights;
    for (const unsigned threads : {1u, 3u, 8u}) {
        TThreadPool::SetThreadCount(threads);
        app.Weights = TWeightsMode::Neighbours;
        TurnOnOnly(app, {0}); // other weights: solved again from the start
        SolvedMaxDeviationCommand(app, 0.5f);
        const auto table = app.SolvedWeights();
        ASSERT_NE(table, nullptr);
        if (threads == 1) {
            targets = KeyFrameIndices(app);
            weights = table->Weights;
        } else {
            EXPECT_EQ(KeyFrameIndices(app), targets) << threads;
            EXPECT_EQ(table->Weights, weights) << threads;
        }
    }
    TThreadPool::SetThreadCount(0);
    TFrameErrorTable errors;
    errors.SetMeasure(TErrorMeasure::WorstVertex);
    errors.Compute(app);
    const std::vector<float> worst = FrameWorstVertices(app);
    std::vector<float> distances;
    for (int f = 0; f < 30; ++f) {
        if (app.Frame(f)->KeyFrame) continue;
        EXPECT_EQ(errors.Error(f), worst[static_cast<std::size_t>(f)]) << f;
        FrameVertexDistances(app, f, distances, TErrorMeasure::WorstVertex);
        EXPECT_EQ(*std::max_element(distances.begin(), distances.end()),
                  worst[static_cast<std::size_t>(f)])
            << f;
    }
    // Back to the neighbours' blend: the table measures the blend again.
    app.Weights = TWeightsMode::Neighbours;
    errors.Update(app);
    EXPECT_EQ(errors.Largest(), LargestWorstVertex(FrameWorstVertices(app), errors).Distance);
}

} // namespace
