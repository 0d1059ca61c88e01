// The greedy forward choice of targets for solved weights.
#include "project/SolvedTargets.h"

#include "base/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <vector>

namespace solved {

namespace {

// The residual Gram matrix, updated one target at a time.
class TResiduals {
  public:
    // Works on a copy, since Take overwrites the values while ChooseTargets still compares them
    // with the original diagonal.
    explicit TResiduals(const TGram& gram)
        : count_(static_cast<std::size_t>(gram.Count())), values_(count_ * count_)
    {
        for (std::size_t i = 0; i < count_; ++i)
            for (std::size_t j = 0; j < count_; ++j)
                values_[i * count_ + j] = gram.At(static_cast<int32_t>(i), static_cast<int32_t>(j));
    }
    double At(std::size_t i, std::size_t j) const { return values_[i * count_ + j]; }

    // The largest squared residual over the present frames once c is a target too.
    double LargestAfter(std::size_t c, std::span<const std::size_t> present) const
    {
        // The division needs a positive rcc, which ChooseTargets tests before it calls. With R_ff
        // = 3, R_fc = 2 and R_cc = 4, frame f keeps 3 - 4 / 4 = 2.
        const double rcc = At(c, c);
        // Starting at 0 also lifts a residual that rounding made slightly negative.
        double largest = 0.0;
        for (const std::size_t f : present) {
            const double rfc = At(f, c);
            largest = std::max(largest, At(f, f) - rfc * rfc / rcc);
        }
        return largest;
    }

    void Take(std::size_t c)
    {
        // The pivot and the column are copied before the update, because the update also
        // overwrites column c. Each parallel step then writes its own row i and reads nothing
        // another step changes.
        const double rcc = At(c, c);
        std::vector<double> column(count_);
        for (std::size_t i = 0; i < count_; ++i)
            column[i] = At(i, c);
        TThreadPool::Shared().ParallelFor(count_, [&](std::size_t i) {
            const double scaled = column[i] / rcc;
            for (std::size_t j = 0; j < count_; ++j)
                values_[i * count_ + j] -= scaled * column[j];
            // Rounding must not leave a negative squared residual.
            values_[i * count_ + i] = std::max(values_[i * count_ + i], 0.0);
        });
    }

  private:
    // Must stay declared before values_, whose initializer uses it.
    std::size_t count_;
    std::vector<double> values_;
};

// The frame not yet a target whose error by measure is largest (the first of equals);
// frames.size() when every frame is a target.
std::size_t FarthestFrame(const TVorMeshObject& base, std::span<const TVorMeshObject* const> frames,
                          const TWeightTable& table, keysearch::TMeasure measure,
                          const std::vector<bool>& taken)
{
    // -1 marks a frame that is missing or already a target; a measured error is never below 0, so
    // the two cannot be confused.
    std::vector<float> errors(frames.size(), -1.0f);
    TThreadPool::Shared().ParallelFor(frames.size(), [&](std::size_t f) {
        if (!frames[f] || taken[f]) return;
        const TFrameFit fit = FrameFit(base, frames, table, static_cast<int32_t>(f));
        errors[f] = measure == keysearch::TMeasure::Worst ? fit.Worst : fit.Mean;
    });
    std::size_t farthest = frames.size();
    // Picked in index order after the parallel measuring, so equal errors give the same frame on
    // any number of threads.
    for (std::size_t f = 0; f < frames.size(); ++f)
        if (errors[f] >= 0.0f && (farthest == frames.size() || errors[f] > errors[farthest]))
            farthest = f;
    return farthest;
}

} // namespace

bool EveryFrameWithin(const TVorMeshObject& base, std::span<const TVorMeshObject* const> frames,
                      const TWeightTable& table, keysearch::TMeasure measure, float tolerance,
                      std::span<const double> order)
{
    // Missing frames are left out and so cannot fail the tolerance.
    std::vector<std::size_t> frameOrder;
    for (std::size_t f = 0; f < frames.size(); ++f)
        if (frames[f]) frameOrder.push_back(f);
    // The order is used only when it has one value per frame: residuals {1, 9, 4} measure frames
    // 1, 2, 0. It changes how soon a failure is found, not the answer.
    if (order.size() == frames.size())
        std::stable_sort(frameOrder.begin(), frameOrder.end(),
                         [&](std::size_t a, std::size_t b) { return order[a] > order[b]; });
    // The flag only goes from false to true, so a late read costs one more measurement and never a
    // wrong result.
    std::atomic<bool> failed{false};
    const bool worst = measure == keysearch::TMeasure::Worst;
    TThreadPool::Shared().ParallelFor(frameOrder.size(), [&](std::size_t i) {
        if (failed.load(std::memory_order_relaxed)) return;
        const auto f = static_cast<int32_t>(frameOrder[i]);
        // By the worst error a frame may stop early, as one vertex beyond the tolerance settles
        // it. The mean needs every vertex: a partial sum divided by the full count would come out
        // too small.
        const TFrameFit fit = FrameFit(base, frames, table, f,
                                       worst ? tolerance : std::numeric_limits<float>::infinity());
        // Written as a negated comparison so that an error that is not a number counts as a
        // failure.
        if (!((worst ? fit.Worst : fit.Mean) <= tolerance))
            failed.store(true, std::memory_order_relaxed);
    });
    return !failed.load();
}

TWeightTable ChooseTargets(const TVorMeshObject& base,
                           std::span<const TVorMeshObject* const> frames, const TGram& gram,
                           const TChoiceGoal& goal, const keysearch::TProgress& progress)
{
    std::vector<std::size_t> present;
    for (std::size_t f = 0; f < frames.size(); ++f)
        if (frames[f]) present.push_back(f);
    const bool tolerance = goal.Tolerance != std::numeric_limits<float>::infinity();
    // With 40 present frames, a budget of 12 gives 12 and a budget of 0 gives 40.
    const auto most = static_cast<int32_t>(
        goal.MaxTargets > 0
            ? std::min<std::size_t>(present.size(), static_cast<std::size_t>(goal.MaxTargets))
            : present.size());
    TResiduals residuals(gram);
    std::vector<int32_t> targets;
    std::vector<bool> taken(frames.size(), false);
    std::vector<double> norms(frames.size(), 0.0);
    // Each pass solves and measures before it adds a target, so the first one tests the bare base
    // mesh and the returned table always belongs to the final targets. Each further pass takes a
    // new frame, which bounds the loop.
    for (;;) {
        TWeightTable table = SolveWeights(gram, frames, targets, goal.MaxActive);
        if (progress) progress(static_cast<int32_t>(targets.size()), most);
        for (const std::size_t f : present)
            norms[f] = residuals.At(f, f);
        if (tolerance && EveryFrameWithin(base, frames, table, goal.Measure, goal.Tolerance, norms))
            return table;
        if (!tolerance && goal.MaxTargets <= 0) return table;
        // With the budget spent the table is returned even if a tolerance was asked for and not
        // reached.
        if (static_cast<int32_t>(targets.size()) >= most) return table;
        // The next target: the smallest largest residual after it; of equals, the first.
        std::size_t best = frames.size();
        double bestLargest = 0.0;
        std::vector<double> after(frames.size(), -1.0);
        TThreadPool::Shared().ParallelFor(present.size(), [&](std::size_t i) {
            const std::size_t c = present[i];
            // The test is relative to the frame's own offset: with a squared offset of 100 the
            // residual must exceed 1e-6. A frame equal to the base mesh has 0 > 0 and is no
            // candidate, which also keeps the division in LargestAfter away from 0.
            const double rcc = residuals.At(c, c);
            if (taken[c] ||
                !(rcc > kSpanShare * gram.At(static_cast<int32_t>(c), static_cast<int32_t>(c))))
                return;
            after[c] = residuals.LargestAfter(c, present);
        });
        // The strict comparison in index order keeps the lower frame when two leave the same
        // largest residual.
        for (const std::size_t c : present)
            if (after[c] >= 0.0 && (best == frames.size() || after[c] < bestLargest)) {
                best = c;
                bestLargest = after[c];
            }
        // Every frame is explained by all the targets together, but not by the ones active
        // in it (--max-active): the frame measured farthest off becomes a target.
        if (best == frames.size()) best = FarthestFrame(base, frames, table, goal.Measure, taken);
        if (best == frames.size()) return table; // every frame a target
        taken[best] = true;
        residuals.Take(best);
        // Inserted in place to keep the targets ascending, which the binary searches of
        // SolveWeights rely on: 5 added to {2, 9} gives {2, 5, 9}.
        targets.insert(std::upper_bound(targets.begin(), targets.end(), static_cast<int32_t>(best)),
                       static_cast<int32_t>(best));
    }
}

} // namespace solved
