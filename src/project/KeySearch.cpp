// The exact key-frame searches: what is known of each segment, the segment tests (bounds first,
// then the exact measure), the shortest path over passing segments (the frames of a layer on the
// pool when the mesh is large) and the budget's search over tolerances.
#include "project/KeySearch.h"

#include "base/ThreadPool.h"
#include "processing/Interpolation.h"
#include "project/SegmentBounds.h"
#include "project/WorstVertex.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>

namespace keysearch {

namespace {

constexpr std::size_t kTogether = 8; // frames measured together, as InterpolationErrors likes
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// What is known of one segment (a, b), so that no frame is looked at twice: frames are counted
// from 0 for a + 1.
struct SegmentState {
    double known = 0;       // a proven lower bound of the segment's largest frame error
    float exactLargest = 0; // the largest exact error of frames [0, exact)
    int32_t coarse = 0;     // frames whose coarse bound was taken (middle out)
    int32_t fine = 0;       // frames whose fine bound was taken (middle out)
    int32_t exact = 0;      // frames measured exactly, in order
};

// The k-th frame of a segment's frames in middle-out order: the middle strays most.
int32_t MiddleOut(int32_t frames, int32_t k)
{
    const int32_t middle = frames / 2;
    return k % 2 == 0 ? middle + k / 2 : middle - (k + 1) / 2;
}

enum class Verdict : uint8_t { Fails, Passes, NeedsExact };

class SegmentJudge {
  public:
    SegmentJudge(std::span<const TVorMeshObject* const> objects, TMeasure measure)
        : objects_(objects), measure_(measure), bounds_(objects), states_(objects.size())
    {
        parallel_ = TThreadPool::ThreadCount() > 1 &&
                    objects.front()->Vertices.Count() >= kParallelVertices;
    }

    // Calls judge(0) ... judge(count - 1), on the pool when the mesh is large. Calls at the same
    // time must ask about segments of different ends b: what is known is kept by b.
    void ForEach(std::size_t count, const std::function<void(std::size_t)>& judge) const
    {
        if (parallel_) {
            TThreadPool::Shared().ParallelFor(count, judge);
            return;
        }
        for (std::size_t k = 0; k < count; ++k)
            judge(k);
    }

    // Whether segment (a, b) passes at tolerance t: the bounds first, then the exact measure.
    bool Passes(int32_t a, int32_t b, float t)
    {
        if (b - a < 2) return true;
        SegmentState& s = State(a, b);
        const Verdict v = ByBounds(s, a, b, t);
        return v == Verdict::Passes || (v == Verdict::NeedsExact && Exactly(s, a, b, t));
    }

    // The exact largest error of the segment's frames.
    float SegmentLargest(int32_t a, int32_t b)
    {
        if (b - a < 2) return 0.0f;
        SegmentState& s = State(a, b);
        Exactly(s, a, b, kInfinity);
        return s.exactLargest;
    }

    // Whether segment (a, b) is already known to pass at t, without measuring anything.
    bool KnownToPass(int32_t a, int32_t b, float t) const
    {
        if (b - a < 2) return true;
        const std::vector<SegmentState>& row = states_[std::size_t(b)];
        if (row.empty()) return false;
        const SegmentState& s = row[std::size_t(a)];
        return s.exact == b - a - 1 && s.exactLargest <= t;
    }

    // Segments ending at b are not asked about again.
    void Forget(int32_t b) { std::vector<SegmentState>().swap(states_[std::size_t(b)]); }

  private:
    SegmentState& State(int32_t a, int32_t b)
    {
        std::vector<SegmentState>& row = states_[std::size_t(b)];
        if (row.empty()) row.resize(std::size_t(b));
        return row[std::size_t(a)];
    }

    double Bound(int32_t a, int32_t b, int32_t i, bool fine) const
    {
        const float factor = MakeInterpolationFactor(a, b, i).Factor;
        return measure_ == TMeasure::Mean ? bounds_.MeanBound(a, b, i, factor, fine)
                                          : bounds_.WorstBound(a, b, i, factor, fine);
    }

    // What the cached knowledge and the bounds tell; never measures a vertex.
    Verdict ByBounds(SegmentState& s, int32_t a, int32_t b, float t) const
    {
        const int32_t frames = b - a - 1;
        if (frames <= 0) return Verdict::Passes;
        if (s.exact == frames) return s.exactLargest <= t ? Verdict::Passes : Verdict::Fails;
        if (s.known > t) return Verdict::Fails;
        for (int32_t* scanned : {&s.coarse, &s.fine}) {
            const bool fine = scanned == &s.fine;
            while (*scanned < frames) {
                const int32_t i = a + 1 + MiddleOut(frames, (*scanned)++);
                s.known = std::max(s.known, Bound(a, b, i, fine));
                if (s.known > t) return Verdict::Fails;
            }
        }
        return Verdict::NeedsExact;
    }

    // The exact errors of frames [first, last) of segment (a, b), counted in middle-out order
    // (the middle strays most, so a failing segment fails early), into out; by the worst
    // measure a frame stops at its first vertex past t (its value is then above t).
    void Measure(int32_t a, int32_t b, int32_t first, int32_t last, float t, float* out) const
    {
        const TVorMeshObject& ka = *objects_[std::size_t(a)];
        const TVorMeshObject& kb = *objects_[std::size_t(b)];
        const int32_t count = b - a - 1;
        if (measure_ == TMeasure::Worst) {
            for (int32_t k = first; k < last; ++k) {
                const int32_t i = a + 1 + MiddleOut(count, k);
                out[k - first] = WorstVertexDeviation(MakeInterpolationFactor(a, b, i),
                                                      *objects_[std::size_t(i)], ka, kb, t);
            }
            return;
        }
        for (int32_t k = first; k < last; k += int32_t(kTogether)) {
            const auto lanes = static_cast<std::size_t>(std::min(last - k, int32_t(kTogether)));
            InterpolationFactor factors[kTogether];
            const TVorMeshObject* frames[kTogether];
            for (std::size_t l = 0; l < lanes; ++l) {
                const int32_t i = a + 1 + MiddleOut(count, k + int32_t(l));
                factors[l] = MakeInterpolationFactor(a, b, i);
                frames[l] = objects_[std::size_t(i)];
            }
            InterpolationErrors(std::span(factors, lanes), std::span(frames, lanes), ka, kb,
                                std::span(out + (k - first), lanes));
        }
    }

    // Takes in the values of frames [s.exact, s.exact + values.size()) (middle-out) measured at t.
    void Merge(SegmentState& s, std::span<const float> values, float t) const
    {
        for (const float value : values) {
            if (measure_ == TMeasure::Worst && value > t) {
                // Stopped early: only a lower bound; the frame is measured again for a larger t.
                s.known = std::max(s.known, double(value));
                return;
            }
            s.exactLargest = std::max(s.exactLargest, value);
            s.known = std::max(s.known, double(value));
            ++s.exact;
        }
    }

    // Measures the segment's frames (middle-out) until one fails; true when all pass.
    bool Exactly(SegmentState& s, int32_t a, int32_t b, float t) const
    {
        const int32_t frames = b - a - 1;
        float values[kTogether];
        while (s.exact < frames) {
            const int32_t last = std::min(s.exact + int32_t(kTogether), frames);
            Measure(a, b, s.exact, last, t, values);
            Merge(s, std::span(values, std::size_t(last - s.exact)), t);
            if (s.known > t) return false;
        }
        return s.exactLargest <= t;
    }

    std::span<const TVorMeshObject* const> objects_;
    TMeasure measure_;
    TSegmentBounds bounds_;
    std::vector<std::vector<SegmentState>> states_; // by b, then a
    bool parallel_ = false;
};

// InterpolationError's own report for the first frame that cannot be measured.
void CheckFrames(std::span<const TVorMeshObject* const> objects)
{
    const int32_t n = objects.front()->Vertices.Count();
    const auto last = static_cast<int32_t>(objects.size()) - 1;
    for (int32_t i = 0; i <= last; ++i)
        if (objects[std::size_t(i)]->Vertices.Count() != n || n == 0)
            InterpolationError(MakeInterpolationFactor(0, last, i), *objects[std::size_t(i)],
                               *objects.front(), *objects.back());
}

std::vector<int32_t> AllFrames(std::size_t count)
{
    std::vector<int32_t> keys(count);
    for (std::size_t i = 0; i < count; ++i)
        keys[i] = static_cast<int32_t>(i);
    return keys;
}

// Which predecessor of b a shortest path takes among those of the fewest key frames: the first
// in the order (from the largest frame), so that the path depends on nothing but which segments
// pass; or any, the ones already known to pass first, when only the path's length matters.
enum class Predecessor : uint8_t { First, Any };

// The predecessor of b among the frames of one layer (the same number of key frames before
// them) below b, ascending; -1 when no segment from them to b passes at t.
int32_t PassingInLayer(SegmentJudge& judge, int32_t b, std::span<const int32_t> layer, float t,
                       Predecessor choice)
{
    if (choice == Predecessor::Any)
        for (auto a = layer.rbegin(); a != layer.rend(); ++a)
            if (judge.KnownToPass(*a, b, t)) return *a;
    for (auto a = layer.rbegin(); a != layer.rend(); ++a)
        if (judge.Passes(*a, b, t)) return *a;
    return -1;
}

// The shortest path over the segments that pass at t, found layer by layer: the frames of the
// next layer are those not yet reached that a segment from the last layer reaches, each frame's
// predecessor chosen among the last layer's frames below it. A frame is asked about the same
// layers, in the same order, as when the frames are taken one after the other (b - 1, one
// layer up, always passes); the frames of a layer are judged side by side on the pool, each on
// one thread, so the answer is the same on any number of threads.
std::vector<int32_t> ShortestPath(SegmentJudge& judge, int32_t count, float t, Predecessor choice,
                                  bool forget, const TProgress& progress)
{
    std::vector<int32_t> previous(std::size_t(count), -1);
    std::vector<int32_t> layer{0};
    std::vector<int32_t> open; // frames not yet reached, ascending
    for (int32_t b = 1; b < count; ++b)
        open.push_back(b);
    std::vector<int32_t> next;
    int32_t reached = 1;
    while (!open.empty()) {
        if (progress) progress(reached, count);
        // Frames above the layer's lowest one can be reached from it.
        const auto first = std::upper_bound(open.begin(), open.end(), layer.front());
        const auto asked = static_cast<std::size_t>(open.end() - first);
        judge.ForEach(asked, [&](std::size_t k) {
            const int32_t b = first[std::ptrdiff_t(k)];
            const auto below = std::lower_bound(layer.begin(), layer.end(), b);
            const std::span<const int32_t> from(layer.begin(), below);
            previous[std::size_t(b)] = PassingInLayer(judge, b, from, t, choice);
            // Each frame is in one layer: segments from this one are not asked about again.
            if (forget) judge.Forget(b);
        });
        next.clear();
        std::erase_if(open, [&](int32_t b) {
            if (previous[std::size_t(b)] < 0) return false;
            next.push_back(b);
            return true;
        });
        reached += static_cast<int32_t>(next.size());
        layer.swap(next);
    }
    std::vector<int32_t> keys;
    for (int32_t f = count - 1; f >= 0; f = previous[std::size_t(f)])
        keys.push_back(f);
    std::reverse(keys.begin(), keys.end());
    return keys;
}

float LargestOnPath(SegmentJudge& judge, std::span<const int32_t> keys)
{
    std::vector<float> largest(keys.size(), 0.0f);
    judge.ForEach(keys.size() - 1,
                  [&](std::size_t k) { largest[k] = judge.SegmentLargest(keys[k], keys[k + 1]); });
    return *std::max_element(largest.begin(), largest.end());
}

} // namespace

std::vector<int32_t> FewestKeyFrames(std::span<const TVorMeshObject* const> objects,
                                     TMeasure measure, float tolerance, const TProgress& progress)
{
    if (objects.size() < 3) return AllFrames(objects.size());
    CheckFrames(objects);
    if (std::isnan(tolerance)) return AllFrames(objects.size());
    SegmentJudge judge(objects, measure);
    return ShortestPath(judge, static_cast<int32_t>(objects.size()), tolerance, Predecessor::First,
                        true, progress);
}

TBudget BudgetKeyFrames(std::span<const TVorMeshObject* const> objects, int32_t maxKeys,
                        const TProgress& progress)
{
    const auto count = static_cast<int32_t>(objects.size());
    const int32_t most = std::max(maxKeys, 2);
    if (count < 3 || most >= count) return {AllFrames(objects.size()), 0.0f};
    CheckFrames(objects);
    SegmentJudge judge(objects, TMeasure::Mean);

    // Evenly spaced key frames give a largest error that can be reached; the smallest lies
    // between 0 and it. Non-negative floats order as their bits, so the search narrows the bit
    // range: about 32 shortest paths, each set that fits lowering the upper end to its own
    // largest error, which is reached. The paths in between need only their length, so each
    // takes the segments already known to pass where it can.
    std::vector<int32_t> keys;
    for (int32_t j = 0; j < most; ++j)
        keys.push_back(static_cast<int32_t>(int64_t{j} * (count - 1) / (most - 1)));
    float best = LargestOnPath(judge, keys);
    int64_t high = std::bit_cast<uint32_t>(best);
    int64_t low = -1; // below 0 no segment with frames passes: too many key frames
    int32_t round = 0;
    while (high - low > 1) {
        if (progress) progress(std::min(++round, 31), 32);
        // Until a tolerance proves too small, the next one tried is 4/5 of the error reached:
        // the smallest lies close below the evenly spaced keys' error, and the segments that
        // pass at tolerances far below it are measured for nothing.
        const int64_t middle =
            low < 0 ? std::min<int64_t>(std::bit_cast<uint32_t>(best * 0.8f), high - 1)
                    : low + (high - low) / 2;
        const float t = std::bit_cast<float>(static_cast<uint32_t>(middle));
        const std::vector<int32_t> found =
            ShortestPath(judge, count, t, Predecessor::Any, false, {});
        if (static_cast<int32_t>(found.size()) <= most) {
            best = LargestOnPath(judge, found);
            high = std::bit_cast<uint32_t>(best);
        } else {
            low = middle;
        }
    }
    if (progress) progress(32, 32);
    TBudget budget;
    budget.Keys = ShortestPath(judge, count, best, Predecessor::First, false, {});
    budget.Largest = LargestOnPath(judge, budget.Keys);
    return budget;
}

float LargestError(std::span<const TVorMeshObject* const> objects, std::span<const int32_t> keys,
                   TMeasure measure)
{
    if (objects.size() < 3 || keys.size() < 2) return 0.0f;
    CheckFrames(objects);
    float largest = 0.0f;
    for (std::size_t k = 1; k < keys.size(); ++k) {
        const int32_t a = keys[k - 1];
        const int32_t b = keys[k];
        const TVorMeshObject& ka = *objects[std::size_t(a)];
        const TVorMeshObject& kb = *objects[std::size_t(b)];
        for (int32_t i = a + 1; i < b; ++i) {
            const InterpolationFactor factor = MakeInterpolationFactor(a, b, i);
            const TVorMeshObject& frame = *objects[std::size_t(i)];
            largest = std::max(largest, measure == TMeasure::Mean
                                            ? InterpolationError(factor, frame, ka, kb)
                                            : WorstVertexDeviation(factor, frame, ka, kb));
        }
    }
    return largest;
}

} // namespace keysearch
