// Frame errors measured ahead of the optimizer's decisions: the errors measured so far by
// segment, the odds of recent outcomes, and the batch of likeliest needed frames.
#include "project/MeasureAhead.h"

#include "base/ThreadPool.h"

#include "base/VorError.h"
#include "processing/Interpolation.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace optimizer {

namespace {

constexpr double kKeep = 0.7;

// The frame errors the optimizer has measured, by segment (first key a, second key end) and
// frame. A segment's errors depend on nothing else, so a value measured for a decision that
// was never taken is simply not looked at.
class ErrorCache {
  public:
    enum State : uint8_t { kUnknown, kScheduled, kMeasured, kInvalid };
    struct Entry {
        int32_t a = 0;
        int32_t end = 0;
        std::vector<float> errors; // by frame i at i - a - 1
        std::vector<uint8_t> states;
    };
    // Entries keep their address while others are added.
    Entry& At(int32_t a, int32_t end)
    {
        const auto [it, added] = entries_.try_emplace(Key(a, end));
        if (added) {
            const auto frames = static_cast<std::size_t>(end - a - 1);
            it->second.a = a;
            it->second.end = end;
            it->second.errors.resize(frames);
            it->second.states.assign(frames, kUnknown);
        }
        return it->second;
    }
    static uint64_t Key(int32_t a, int32_t end)
    {
        return uint64_t{static_cast<uint32_t>(a)} << 32 | static_cast<uint32_t>(end);
    }

  private:
    std::unordered_map<uint64_t, Entry> entries_;
};

// What recent decisions did, by segment length (end - a): the odds the next ones are guessed
// by. Older decisions count less, so the guess follows an animation whose pace changes.
class Outcomes {
  public:
    explicit Outcomes(int32_t count) : lengths_(static_cast<std::size_t>(std::max(count, 2))) {}

    // Odds that a segment of this length passes; a length not seen yet takes the odds of the
    // nearest shorter one seen (a segment fails more easily the longer it is).
    double SegmentPasses(int32_t length) const
    {
        for (int32_t l = length; l >= 2; --l) {
            const Length& seen = lengths_[static_cast<std::size_t>(l)];
            if (seen.segments > 0) return (seen.passed + 0.25) / (seen.segments + 0.5);
        }
        return 0.5;
    }
    // Odds that a failing segment of this length reaches its frame k (0 for frame a + 1).
    double FrameReached(int32_t length, int32_t k) const
    {
        const Length& seen = lengths_[static_cast<std::size_t>(length)];
        if (seen.failed == 0) return 1.0;
        return (seen.reached[static_cast<std::size_t>(k)] + 0.25) / (seen.failed + 0.25);
    }
    // failedAt: the frame (0 for a + 1) that failed, -1 when the segment passed.
    void Record(int32_t length, int32_t failedAt)
    {
        Length& seen = lengths_[static_cast<std::size_t>(length)];
        seen.segments = seen.segments * kKeep + 1;
        seen.passed = seen.passed * kKeep + (failedAt < 0 ? 1 : 0);
        if (failedAt < 0) return;
        seen.reached.resize(static_cast<std::size_t>(length - 1));
        seen.failed = seen.failed * kKeep + 1;
        for (std::size_t k = 0; k < seen.reached.size(); ++k)
            seen.reached[k] = seen.reached[k] * kKeep + (k <= std::size_t(failedAt) ? 1 : 0);
    }

  private:
    struct Length {
        double segments = 0;
        double passed = 0;
        double failed = 0;
        std::vector<double> reached; // failing segments that reached frame k
    };
    std::vector<Length> lengths_;
};

// One frame the next decisions may need, with the odds that they do.
struct Candidate {
    double odds;     // of the frame
    double reaching; // of the decision on segment (a, end), over its frame a + 1
    int32_t a;
    int32_t end;
    int32_t i;
    bool operator<(const Candidate& other) const { return odds < other.odds; }
};

// Measures, on the pool in one batch, the frame errors the next decisions are likeliest to
// need, starting with frame i of segment (a, end): both outcomes of every decision are
// followed (a pass leads to (a, end + 1), a failure to (end - 1, end + 2)), the likelier first,
// until budget frames not measured yet are found, or more while they are likely needed.
void MeasureAhead(ErrorCache& cache, const Outcomes& outcomes, int32_t a, int32_t end, int32_t i,
                  std::span<const TVorMeshObject* const> objects, std::size_t budget)
{
    const auto count = static_cast<int32_t>(objects.size());
    const auto objectOf = [objects](int32_t k) { return objects[static_cast<std::size_t>(k)]; };
    struct Pick {
        ErrorCache::Entry* entry;
        int32_t i;
    };
    std::vector<Pick> picks;
    std::priority_queue<Candidate> queue;
    std::unordered_set<uint64_t> expanded;
    // Frame i is reached: the odds of what follows are taken given that.
    const double rootPasses = outcomes.SegmentPasses(end - a);
    queue.push({1.0,
                1.0 / (rootPasses + (1.0 - rootPasses) * outcomes.FrameReached(end - a, i - a - 1)),
                a, end, i});
    const std::size_t most = budget * kMostSpeculated;
    for (std::size_t looked = 0; !queue.empty() && picks.size() < most && looked < 64 * most;
         ++looked) {
        if (picks.size() >= budget && queue.top().odds < kLikelyNeeded) break;
        const Candidate c = queue.top();
        queue.pop();
        ErrorCache::Entry& entry = cache.At(c.a, c.end);
        auto& state = entry.states[static_cast<std::size_t>(c.i - c.a - 1)];
        if (state == ErrorCache::kUnknown) {
            state = ErrorCache::kScheduled;
            picks.push_back({&entry, c.i});
        }
        const double passes = outcomes.SegmentPasses(c.end - c.a);
        if (c.i + 1 < c.end) {
            const double reached =
                passes + (1.0 - passes) * outcomes.FrameReached(c.end - c.a, c.i - c.a);
            queue.push({c.reaching * reached, c.reaching, c.a, c.end, c.i + 1});
        }
        if (!expanded.insert(ErrorCache::Key(c.a, c.end)).second) continue;
        const double pass = c.reaching * passes;
        const double fail =
            c.reaching * (1.0 - passes) * outcomes.FrameReached(c.end - c.a, c.i - c.a - 1);
        if (c.end + 1 < count) queue.push({pass, pass, c.a, c.end + 1, c.a + 1});
        if (c.end + 2 < count) queue.push({fail, fail, c.end - 1, c.end + 2, c.end});
    }

    // Blocks of one segment's frames, sized so every thread gets work.
    std::sort(picks.begin(), picks.end(), [](const Pick& x, const Pick& y) {
        return x.entry != y.entry ? std::less<>()(x.entry, y.entry) : x.i < y.i;
    });
    const std::size_t size = BlockSize(picks.size(), TThreadPool::ThreadCount());
    std::vector<std::pair<std::size_t, std::size_t>> blocks; // [first, last) in picks
    for (std::size_t first = 0; first < picks.size();) {
        std::size_t last = first + 1;
        while (last < picks.size() && last - first < size &&
               picks[last].entry == picks[first].entry)
            ++last;
        blocks.emplace_back(first, last);
        first = last;
    }
    TThreadPool::Shared().ParallelFor(blocks.size(), [&](std::size_t index) {
        // Plain names, not a structured binding: clang 14 cannot capture those in a lambda.
        const std::size_t first = blocks[index].first;
        const std::size_t last = blocks[index].second;
        ErrorCache::Entry& entry = *picks[first].entry;
        float errors[kFramesMeasuredTogether];
        const std::size_t n = last - first;
        const auto frameAt = [&](std::size_t k) {
            const int32_t frame = picks[first + k].i;
            return InterpolatedFrame{MakeInterpolationFactor(entry.a, entry.end, frame),
                                     objectOf(frame)};
        };
        const std::size_t measured = InterpolationErrorsOf<kFramesMeasuredTogether>(
            n, frameAt, *objectOf(entry.a), *objectOf(entry.end), std::span(errors, n));
        for (std::size_t k = 0; k < n; ++k) {
            const auto at = static_cast<std::size_t>(picks[first + k].i - entry.a - 1);
            entry.errors[at] = errors[k];
            // Frames after one that fails the checks are left for a later batch.
            entry.states[at] = k < measured    ? ErrorCache::kMeasured
                               : k == measured ? ErrorCache::kInvalid
                                               : ErrorCache::kUnknown;
        }
    });
}

} // namespace

std::size_t BlockSize(std::size_t frames, unsigned threads)
{
    return std::clamp<std::size_t>((frames + threads - 1) / threads, 1, kFramesMeasuredTogether);
}

void ReportFrame(std::span<const TVorMeshObject* const> objects, int32_t a, int32_t end, int32_t i)
{
    const auto at = [objects](int32_t k) -> const TVorMeshObject& {
        return *objects[static_cast<std::size_t>(k)];
    };
    InterpolationError(MakeInterpolationFactor(a, end, i), at(i), at(a), at(end));
    throw TVorError("Vertex counts must be identical"); // not reached: the check failed
}

bool MeasureAheadPays(unsigned threads, int64_t vertices)
{
    const std::size_t budget = std::size_t{kSpeculatedFramesPerThread} * threads;
    return threads > 1 &&
           static_cast<int64_t>(budget * kMostSpeculated) * vertices >= kParallelWork;
}

struct TErrorsMeasuredAhead::State {
    State(std::span<const TVorMeshObject* const> frames, unsigned threads)
        : objects(frames), outcomes(static_cast<int32_t>(frames.size())),
          budget(std::size_t{kSpeculatedFramesPerThread} * threads)
    {
    }
    std::span<const TVorMeshObject* const> objects;
    ErrorCache cache;
    Outcomes outcomes;
    std::size_t budget;
    ErrorCache::Entry* last = nullptr; // the entry asked for last: a decision asks it many times
};

TErrorsMeasuredAhead::TErrorsMeasuredAhead(std::span<const TVorMeshObject* const> objects,
                                           unsigned threads)
    : state_(std::make_unique<State>(objects, threads))
{
}

TErrorsMeasuredAhead::~TErrorsMeasuredAhead() = default;

float TErrorsMeasuredAhead::Error(int32_t a, int32_t end, int32_t i)
{
    State& s = *state_;
    if (!s.last || s.last->a != a || s.last->end != end) s.last = &s.cache.At(a, end);
    ErrorCache::Entry& entry = *s.last;
    const auto at = static_cast<std::size_t>(i - a - 1);
    if (entry.states[at] != ErrorCache::kMeasured && entry.states[at] != ErrorCache::kInvalid)
        MeasureAhead(s.cache, s.outcomes, a, end, i, s.objects, s.budget);
    if (entry.states[at] == ErrorCache::kInvalid) ReportFrame(s.objects, a, end, i);
    return entry.errors[at];
}

void TErrorsMeasuredAhead::Decided(int32_t a, int32_t end, int32_t failedAt)
{
    state_->outcomes.Record(end - a, failedAt);
}

} // namespace optimizer
