// The exact key-frame searches: what is known of each segment, the segment tests (bounds first,
// then the exact measure, on the pool when the mesh is large), the shortest path over passing
// segments and the budget's search over tolerances.
#include "project/KeySearch.h"

#include "base/ThreadPool.h"
#include "processing/Interpolation.h"
#include "project/SegmentBounds.h"
#include "project/WorstVertex.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace keysearch {

namespace {

constexpr std::size_t kTogether = 8; // frames measured together, as InterpolationErrors likes
// Frames per thread a group needs before its measuring goes to the pool: waking the pool costs
// about as much as measuring a frame, and more when the machine is busy (BM_KeyModes, 300 frames
// x 60k vertices on 15 threads of a busy machine: 4 against 2 took the fewest key frames at
// position 20 from 523 to 194 ms and the budget from 1145 to 646 ms).
constexpr std::size_t kPoolFrames = 4;
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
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
        const unsigned threads = TThreadPool::ThreadCount();
        parallel_ = threads > 1 && objects.front()->Vertices.Count() >= kParallelVertices;
        threads_ = parallel_ ? threads : 1;
    }

    // The index of the first candidate a whose segment (a, b) passes at tolerance t; kNone.
    std::size_t FirstPassing(int32_t b, std::span<const int32_t> candidates, float t)
    {
        if (!parallel_) {
            for (std::size_t k = 0; k < candidates.size(); ++k) {
                SegmentState& s = State(candidates[k], b);
                const Verdict v = ByBounds(s, candidates[k], b, t);
                if (v == Verdict::Passes ||
                    (v == Verdict::NeedsExact && Exactly(s, candidates[k], b, t)))
                    return k;
            }
            return kNone;
        }
        return FirstPassingOnThePool(b, candidates, t);
    }

    // The exact largest error of the segment's frames.
    float SegmentLargest(int32_t a, int32_t b)
    {
        if (b - a < 2) return 0.0f;
        SegmentState& s = State(a, b);
        Exactly(s, a, b, kInfinity);
        return s.exactLargest;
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

    // Exactly, with the frames of each step spread over the pool, one frame per thread: a
    // segment of many frames by the worst measure, whose frames are each cheap to fail.
    bool ExactlyOnThePool(SegmentState& s, int32_t a, int32_t b, float t) const
    {
        const int32_t frames = b - a - 1;
        std::vector<float> values;
        while (s.exact < frames) {
            const int32_t first = s.exact;
            const int32_t last = std::min(first + static_cast<int32_t>(threads_), frames);
            values.resize(std::size_t(last - first));
            TThreadPool::Shared().ParallelFor(values.size(), [&](std::size_t k) {
                const auto frame = first + static_cast<int32_t>(k);
                Measure(a, b, frame, frame + 1, t, &values[k]);
            });
            Merge(s, values, t);
            if (s.known > t) return false;
        }
        return s.exactLargest <= t;
    }

    // The bounds are taken on the calling thread (cheap, and mostly known already); the
    // candidates left for the exact measure are measured a group at a time on the pool, the
    // group large enough to give every thread frames. A group's segments are measured to their
    // end, so some frames past a failing one are measured in vain by threads that would
    // otherwise wait.
    std::size_t FirstPassingOnThePool(int32_t b, std::span<const int32_t> candidates, float t)
    {
        struct Task {
            std::size_t candidate;
            int32_t first;
            int32_t last;
            std::size_t at; // in values
        };
        std::vector<Task> tasks;
        std::vector<float> values;
        std::vector<Verdict> verdicts(candidates.size(), Verdict::NeedsExact);
        std::vector<SegmentState*> states(candidates.size(), nullptr);
        std::size_t judged = 0; // candidates whose bounds were taken
        const auto judge = [&](std::size_t k) {
            states[k] = &State(candidates[k], b);
            verdicts[k] = ByBounds(*states[k], candidates[k], b, t);
            judged = k + 1;
        };
        for (std::size_t k = 0; k < candidates.size();) {
            if (k == judged) judge(k);
            if (verdicts[k] == Verdict::Passes) return k;
            if (verdicts[k] == Verdict::Fails) {
                ++k;
                continue;
            }
            if (measure_ == TMeasure::Worst) {
                if (ExactlyOnThePool(*states[k], candidates[k], b, t)) return k;
                ++k;
                continue;
            }
            // A group from k: the candidates that need measuring, up to one that passes.
            tasks.clear();
            std::size_t end = k;
            std::size_t frames = 0;
            for (; end < candidates.size() && frames < std::size_t{threads_} * kTogether; ++end) {
                if (end == judged) judge(end);
                if (verdicts[end] == Verdict::Passes) break;
                if (verdicts[end] == Verdict::Fails) continue;
                frames += std::size_t(b - candidates[end] - 1 - states[end]->exact);
            }
            // Pieces so that every thread gets frames: one frame each when there are few.
            const auto piece =
                static_cast<int32_t>(std::clamp<std::size_t>(frames / threads_, 1, kTogether));
            for (std::size_t j = k; j < end; ++j) {
                if (verdicts[j] != Verdict::NeedsExact) continue;
                const int32_t count = b - candidates[j] - 1;
                for (int32_t first = states[j]->exact; first < count; first += piece)
                    tasks.push_back({j, first, std::min(first + piece, count), 0});
            }
            std::size_t size = 0;
            for (Task& task : tasks) {
                task.at = size;
                size += std::size_t(task.last - task.first);
            }
            values.resize(size);
            const auto measure = [&](std::size_t index) {
                const Task& task = tasks[index];
                Measure(candidates[task.candidate], b, task.first, task.last, t, &values[task.at]);
            };
            if (frames >= kPoolFrames * threads_) {
                TThreadPool::Shared().ParallelFor(tasks.size(), measure);
            } else {
                // Too little to wake the pool for: the first candidate alone, to its first
                // failing frame.
                SegmentState& s = *states[k];
                if (Exactly(s, candidates[k], b, t)) return k;
                ++k;
                continue;
            }
            for (const Task& task : tasks) {
                SegmentState& s = *states[task.candidate];
                if (s.exact == task.first)
                    Merge(s,
                          std::span(values).subspan(task.at, std::size_t(task.last - task.first)),
                          t);
            }
            for (; k < end; ++k)
                if (verdicts[k] == Verdict::NeedsExact &&
                    states[k]->exact == b - candidates[k] - 1 && states[k]->exactLargest <= t)
                    return k;
        }
        return kNone;
    }

    std::span<const TVorMeshObject* const> objects_;
    TMeasure measure_;
    TSegmentBounds bounds_;
    std::vector<std::vector<SegmentState>> states_; // by b, then a
    bool parallel_ = false;
    unsigned threads_ = 1;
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

// The shortest path over the segments that pass at t. For b, the candidates are the frames of
// fewer key frames than b - 1 has (the fewest first, then from the largest frame), and then
// b - 1, which always passes.
std::vector<int32_t> ShortestPath(SegmentJudge& judge, int32_t count, float t, bool forget,
                                  const TProgress& progress)
{
    std::vector<int32_t> steps(std::size_t(count), 0); // key frames before the frame
    std::vector<int32_t> previous(std::size_t(count), -1);
    std::vector<std::vector<int32_t>> bySteps(1, std::vector<int32_t>{0});
    std::vector<int32_t> candidates;
    for (int32_t b = 1; b < count; ++b) {
        if (progress) progress(b, count);
        candidates.clear();
        const int32_t before = steps[std::size_t(b - 1)];
        for (int32_t layer = 0; layer < before; ++layer)
            candidates.insert(candidates.end(), bySteps[std::size_t(layer)].rbegin(),
                              bySteps[std::size_t(layer)].rend());
        candidates.push_back(b - 1);
        const std::size_t k = judge.FirstPassing(b, candidates, t);
        const int32_t a = candidates[k == kNone ? candidates.size() - 1 : k];
        steps[std::size_t(b)] = steps[std::size_t(a)] + 1;
        previous[std::size_t(b)] = a;
        if (bySteps.size() <= std::size_t(steps[std::size_t(b)])) bySteps.emplace_back();
        bySteps[std::size_t(steps[std::size_t(b)])].push_back(b);
        if (forget) judge.Forget(b);
    }
    std::vector<int32_t> keys;
    for (int32_t f = count - 1; f >= 0; f = previous[std::size_t(f)])
        keys.push_back(f);
    std::reverse(keys.begin(), keys.end());
    return keys;
}

float LargestOnPath(SegmentJudge& judge, std::span<const int32_t> keys)
{
    float largest = 0.0f;
    for (std::size_t k = 1; k < keys.size(); ++k)
        largest = std::max(largest, judge.SegmentLargest(keys[k - 1], keys[k]));
    return largest;
}

} // namespace

std::vector<int32_t> FewestKeyFrames(std::span<const TVorMeshObject* const> objects,
                                     TMeasure measure, float tolerance, const TProgress& progress)
{
    if (objects.size() < 3) return AllFrames(objects.size());
    CheckFrames(objects);
    if (std::isnan(tolerance)) return AllFrames(objects.size());
    SegmentJudge judge(objects, measure);
    return ShortestPath(judge, static_cast<int32_t>(objects.size()), tolerance, true, progress);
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
    // between 0 and it. Non-negative floats order as their bits, so the search halves the bit
    // range: at most 32 shortest paths, each set that fits lowering the upper end to its own
    // largest error, which is reached.
    std::vector<int32_t> keys;
    for (int32_t j = 0; j < most; ++j)
        keys.push_back(static_cast<int32_t>(int64_t{j} * (count - 1) / (most - 1)));
    float best = LargestOnPath(judge, keys);
    int64_t high = std::bit_cast<uint32_t>(best);
    int64_t low = -1; // below 0 no segment with frames passes: too many key frames
    int32_t round = 0;
    while (high - low > 1) {
        if (progress) progress(std::min(++round, 31), 32);
        const int64_t middle = low + (high - low) / 2;
        const float t = std::bit_cast<float>(static_cast<uint32_t>(middle));
        const std::vector<int32_t> found = ShortestPath(judge, count, t, false, {});
        if (static_cast<int32_t>(found.size()) <= most) {
            best = LargestOnPath(judge, found);
            high = std::bit_cast<uint32_t>(best);
        } else {
            low = middle;
        }
    }
    if (progress) progress(32, 32);
    TBudget budget;
    budget.Keys = ShortestPath(judge, count, best, false, {});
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
