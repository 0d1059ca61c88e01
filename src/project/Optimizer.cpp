// Key-frame auto-optimization: a greedy pass that switches off every frame the straight path
// between the surrounding key frames reproduces within the tolerance.
#include "project/TTarvo_Application.h"

#include "project/ThreadPool.h"

#include "mesh/VorError.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Frames measured together: their sums run interleaved, each still in vertex order, so every
// error is the sequential one.
constexpr std::size_t kBatch = 8;

// Below this much work (frames x vertices) a segment is measured on the calling thread: waking
// the pool costs more than it saves.
constexpr int64_t kParallelWork = 150000;

// Frames per thread the optimizer measures ahead of its decisions in one batch; up to
// kMostSpeculated times as many while the decisions ahead look at least kLikelyNeeded likely.
// Every frame measured costs memory bandwidth, which the threads share: a batch stays small
// when the next decisions are hard to guess.
constexpr int32_t kSpeculatedFramesPerThread = 2;
constexpr std::size_t kMostSpeculated = 4;
constexpr double kLikelyNeeded = 0.6;

struct Segment {
    const TVorMeshObject* first;
    const TVorMeshObject* second;
    int32_t from;
    int32_t to;
};

// Scratch for one batch, made once per run.
struct Batch {
    explicit Batch(std::size_t size) : factors(size), frames(size), errors(size) {}
    std::size_t Size() const { return errors.size(); }
    std::vector<InterpolationFactor> factors;
    std::vector<const TVorMeshObject*> frames;
    std::vector<float> errors;
};

// Errors of frames [begin, end) of a segment, in frame order, into batch.errors; the frame
// objects come from objectOf. Returns how many leading frames were measured; the caller acts
// on those first and then hands the next one to Report, exactly as measuring one by one would.
template <typename ObjectOf>
std::size_t MeasureRange(const Segment& segment, int32_t begin, int32_t end, ObjectOf objectOf,
                         Batch& batch)
{
    const auto count = static_cast<std::size_t>(end - begin);
    for (std::size_t k = 0; k < count; ++k) {
        const int32_t i = begin + static_cast<int32_t>(k);
        batch.factors[k] = MakeInterpolationFactor(segment.from, segment.to, i);
        batch.frames[k] = objectOf(i);
    }
    return InterpolationErrors(std::span(batch.factors).first(count),
                               std::span(batch.frames).first(count), *segment.first,
                               *segment.second, std::span(batch.errors).first(count));
}

// InterpolationError's own report (diagnostic line and error) for a frame that failed a check.
template <typename ObjectOf>
[[noreturn]] void Report(const Segment& segment, int32_t i, ObjectOf objectOf)
{
    InterpolationError(MakeInterpolationFactor(segment.from, segment.to, i), *objectOf(i),
                       *segment.first, *segment.second);
    throw TVorError("Vertex counts must be identical"); // not reached: the check failed
}

// The errors of every frame of a run of segments, measured on the pool in blocks of up to
// kBatch frames of one segment. valid[k] is 0 for a frame that fails InterpolationError's
// checks (and for the frames after it in its block); the caller takes the frames in order, so
// it reports exactly the frame the one-by-one measurement would.
struct Block {
    Segment segment;
    int32_t begin;
    int32_t end;
    std::size_t at; // position of frame begin in the result arrays
};

template <typename ObjectOf>
void MeasureBlocks(const std::vector<Block>& blocks, ObjectOf objectOf, std::vector<float>& errors,
                   std::vector<uint8_t>& valid)
{
    TThreadPool::Shared().ParallelFor(blocks.size(), [&](std::size_t index) {
        const Block& block = blocks[index];
        InterpolationFactor factors[kBatch];
        const TVorMeshObject* frames[kBatch];
        const auto count = static_cast<std::size_t>(block.end - block.begin);
        for (std::size_t k = 0; k < count; ++k) {
            const int32_t i = block.begin + static_cast<int32_t>(k);
            factors[k] = MakeInterpolationFactor(block.segment.from, block.segment.to, i);
            frames[k] = objectOf(i);
        }
        const std::size_t measured = InterpolationErrors(
            std::span(factors, count), std::span(frames, count), *block.segment.first,
            *block.segment.second, std::span(errors).subspan(block.at, count));
        for (std::size_t k = 0; k < count; ++k)
            valid[block.at + k] = k < measured ? 1 : 0;
    });
}

// Splits frames [begin, end) of a segment into blocks of about size frames (at most kBatch).
void AddBlocks(std::vector<Block>& blocks, const Segment& segment, int32_t begin, int32_t end,
               std::size_t& at, std::size_t size)
{
    const auto frames = static_cast<std::size_t>(end - begin);
    if (frames == 0) return;
    const std::size_t count = (frames + size - 1) / size;
    const auto step = static_cast<int32_t>((frames + count - 1) / count);
    for (int32_t i = begin; i < end; i += step) {
        const int32_t last = std::min(end, i + step);
        blocks.push_back({segment, i, last, at});
        at += static_cast<std::size_t>(last - i);
    }
}

// Block size that gives every thread work: total frames over threads, at most kBatch.
std::size_t BlockSize(std::size_t frames, unsigned threads)
{
    return std::clamp<std::size_t>((frames + threads - 1) / threads, 1, kBatch);
}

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
        constexpr double kKeep = 0.7;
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
template <typename ObjectOf>
void MeasureAhead(ErrorCache& cache, const Outcomes& outcomes, int32_t a, int32_t end, int32_t i,
                  int32_t count, std::size_t budget, ObjectOf objectOf)
{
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
        const auto [first, last] = blocks[index];
        ErrorCache::Entry& entry = *picks[first].entry;
        InterpolationFactor factors[kBatch];
        const TVorMeshObject* frames[kBatch];
        float errors[kBatch];
        const std::size_t n = last - first;
        for (std::size_t k = 0; k < n; ++k) {
            factors[k] = MakeInterpolationFactor(entry.a, entry.end, picks[first + k].i);
            frames[k] = objectOf(picks[first + k].i);
        }
        const std::size_t measured =
            InterpolationErrors(std::span(factors, n), std::span(frames, n), *objectOf(entry.a),
                                *objectOf(entry.end), std::span(errors, n));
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

// The optimizer's decisions, taken one by one in order from errors measured ahead of them in
// batches (MeasureAhead): the same switches, frame by frame, as measuring each when reached.
template <typename ObjectOf>
void SpeculativeOptimize(TTarvo_Application& app, ObjectOf objectOf, int32_t count, float tolerance,
                         std::size_t budget)
{
    ErrorCache cache;
    Outcomes outcomes(count);
    int32_t a = 0;
    int32_t end = 2;
    while (end < count) {
        app.Host().ReportProgress(end, count);
        ErrorCache::Entry& entry = cache.At(a, end);
        bool failed = false;
        int32_t failedAt = -1;
        for (int32_t i = a + 1; i < end; ++i) {
            const auto at = static_cast<std::size_t>(i - a - 1);
            if (entry.states[at] != ErrorCache::kMeasured &&
                entry.states[at] != ErrorCache::kInvalid)
                MeasureAhead(cache, outcomes, a, end, i, count, budget, objectOf);
            if (entry.states[at] == ErrorCache::kInvalid)
                Report({objectOf(a), objectOf(end), a, end}, i, objectOf);
            if (entry.errors[at] > tolerance) {
                failed = true;
                failedAt = i - a - 1;
                break;
            }
            app.TurnFrameOff(i);
        }
        outcomes.Record(end - a, failedAt);
        if (failed) {
            a = end - 1;
            end += 2;
        } else {
            end += 1;
        }
    }
}

} // namespace

void TTarvo_Application::RequireAllFrames() const
{
    if (std::any_of(Frames.begin(), Frames.end(), [](const auto& frame) { return !frame; }))
        throw TVorError("All frames must be present for auto optimize");
}

float TTarvo_Application::LargestInterpolationError(int32_t step) const
{
    if (step < 1) throw TVorError("The key-frame step must be at least 1");
    RequireAllFrames();
    const auto objectOf = [this](int32_t i) { return Frame(i)->Objects.front().get(); };
    const auto count = static_cast<int64_t>(Frames.size());
    float largest = 0.0f;
    if (count <= step) return largest;

    const unsigned threads = TThreadPool::ThreadCount();
    const int64_t work = count * objectOf(0)->Vertices.Count();
    if (threads > 1 && work >= kParallelWork) {
        // Every segment is known beforehand: all frames at once, the largest taken in order.
        std::vector<Block> blocks;
        std::size_t at = 0;
        int32_t b = 0;
        const std::size_t size = BlockSize(static_cast<std::size_t>(count), threads);
        for (int64_t end64 = step; end64 < count; end64 += step) {
            const auto end = static_cast<int32_t>(end64);
            AddBlocks(blocks, {objectOf(b), objectOf(end), b, end}, b + 1, end, at, size);
            b = end;
        }
        std::vector<float> errors(at);
        std::vector<uint8_t> valid(at);
        MeasureBlocks(blocks, objectOf, errors, valid);
        for (const Block& block : blocks)
            for (int32_t i = block.begin; i < block.end; ++i) {
                const std::size_t k = block.at + static_cast<std::size_t>(i - block.begin);
                if (!valid[k]) Report(block.segment, i, objectOf);
                if (errors[k] > largest) largest = errors[k];
            }
        return largest;
    }

    Batch batch(kBatch);
    const auto batchSize = static_cast<int32_t>(batch.Size());
    const std::vector<float>& errors = batch.errors;
    int32_t b = 0;
    for (int64_t end64 = step; end64 < count; end64 += step) {
        const auto end = static_cast<int32_t>(end64);
        const Segment segment{objectOf(b), objectOf(end), b, end};
        for (int32_t i = b + 1; i < end; i += batchSize) {
            const int32_t last = std::min(end, i + batchSize);
            const auto valid =
                static_cast<int32_t>(MeasureRange(segment, i, last, objectOf, batch));
            for (int32_t k = 0; k < valid; ++k)
                if (errors[static_cast<std::size_t>(k)] > largest)
                    largest = errors[static_cast<std::size_t>(k)];
            if (i + valid < last) Report(segment, i + valid, objectOf);
        }
        b = end;
    }
    return largest;
}

void TTarvo_Application::Optimize(float tolerance)
{
    RequireAllFrames();
    const auto count = static_cast<int32_t>(Frames.size());
    for (int32_t i = 0; i < count; ++i)
        TurnFrameOn(i);
    const auto objectOf = [this](int32_t i) { return Frame(i)->Objects.front().get(); };

    const unsigned threads = TThreadPool::ThreadCount();
    const int64_t vertices = count > 0 ? objectOf(0)->Vertices.Count() : 0;
    const std::size_t budget = std::size_t{kSpeculatedFramesPerThread} * threads;
    if (threads > 1 && static_cast<int64_t>(budget * kMostSpeculated) * vertices >= kParallelWork) {
        SpeculativeOptimize(*this, objectOf, count, tolerance, budget);
        Host().ReportProgress(count, count);
        return;
    }

    Batch batch(kBatch);
    const auto batchSize = static_cast<int32_t>(batch.Size());
    const std::vector<float>& errors = batch.errors;
    int32_t a = 0;
    int32_t end = 2;
    while (end < count) {
        Host().ReportProgress(end, count);
        const Segment segment{objectOf(a), objectOf(end), a, end};
        bool failed = false;
        // Measured a batch at a time; the decisions are taken frame by frame in order, so a
        // batch measured past the failing frame changes nothing.
        for (int32_t i = a + 1; i < end && !failed; i += batchSize) {
            const int32_t last = std::min(end, i + batchSize);
            const auto valid =
                static_cast<int32_t>(MeasureRange(segment, i, last, objectOf, batch));
            for (int32_t k = i; k < i + valid; ++k) {
                if (errors[static_cast<std::size_t>(k - i)] > tolerance) {
                    failed = true;
                    break;
                }
                TurnFrameOff(k);
            }
            if (!failed && i + valid < last) Report(segment, i + valid, objectOf);
        }
        if (failed) {
            a = end - 1;
            end += 2;
        } else {
            end += 1;
        }
    }
    Host().ReportProgress(count, count);
}
