// The error table: every frame between key frames measured with the optimizer's interpolation
// error, in chunks of frames that share their key frames, spread over the thread pool.
#include "project/FrameErrors.h"

#include "base/ThreadPool.h"
#include "processing/Interpolation.h"
#include "project/SolvedFrames.h"
#include "project/TTarvo_Application.h"
#include "project/WorstVertex.h"

#include <algorithm>
#include <cmath>

namespace {

// Frames measured together: InterpolationErrors interleaves up to 8 sums.
constexpr std::size_t kChunk = 8;

bool IsKey(const TTarvo_Application& app, int32_t f)
{
    const TVorMesh* frame = app.Frame(f);
    return frame && frame->KeyFrame == 1;
}

const TVorMeshObject* ObjectOf(const TVorMesh* frame)
{
    return frame && !frame->Objects.empty() ? frame->Objects.front().get() : nullptr;
}

// The key objects and factor of a frame between keys, as the preview draws it. A held frame
// (no key after it, or none at all) is its one key object unchanged: factor 0, so the blend
// reproduces it exactly instead of multiplying a zero difference by an infinite factor.
struct Keys {
    // Either pointer may be null when the pair has no object on that side; Comparable must pass
    // before they are dereferenced.
    const TVorMeshObject* A = nullptr;
    const TVorMeshObject* B = nullptr;
    InterpolationFactor Factor;
};

Keys KeysOf(const TTarvo_Application& app, int32_t f)
{
    const TTarvo_Application::KeyFramePair pair = app.FindKeyFrames(f, true);
    Keys keys{pair.A, pair.B, pair.Factor};
    if (keys.A == keys.B) keys.Factor = InterpolationFactor{};
    return keys;
}

bool Comparable(const TVorMeshObject* self, const Keys& keys)
{
    if (!self || !keys.A || !keys.B) return false;
    const int32_t n = self->Vertices.Count();
    // Equal counts let one vertex index run through all three lists without further checks.
    return n > 0 && keys.A->Vertices.Count() == n && keys.B->Vertices.Count() == n;
}

// Frames of one chunk: all share A and B.
struct Chunk {
    // The two lists below run in parallel: factors[k] belongs to row frames[k]. Update opens a new
    // chunk at kChunk rows, which keeps the fixed arrays of the measuring loop large enough.
    Keys keys;
    std::vector<int32_t> frames;
    std::vector<InterpolationFactor> factors;
};

} // namespace

TFrameErrorState TFrameErrorTable::State(int32_t f) const
{
    // The count comes from errors_, but it guards entries_ too, because the two are always resized
    // and cleared together.
    if (f < 0 || f >= Count()) return TFrameErrorState::Missing;
    return entries_[static_cast<std::size_t>(f)].State;
}

float TFrameErrorTable::Error(int32_t f) const
{
    if (f < 0 || f >= Count()) return 0.0f;
    return errors_[static_cast<std::size_t>(f)];
}

void TFrameErrorTable::Clear()
{
    errors_.clear();
    entries_.clear();
    largest_ = 0.0f;
    largestFrame_ = -1;
    largestDistance_ = 0.0f;
}

void TFrameErrorTable::SetMeasure(TErrorMeasure measure)
{
    if (measure == measure_) return;
    measure_ = measure;
    // Update's test for unchanged rows does not look at the measure, so without this the old
    // measure's values would be kept.
    Clear();
}

void TFrameErrorTable::Compute(const TTarvo_Application& app)
{
    // Update recognises a frame by the address of its object. Vertices edited in place keep that
    // address, so only an emptied table gets them measured again.
    Clear();
    Update(app);
}

int32_t TFrameErrorTable::UpdateSolved(const TTarvo_Application& app,
                                       const solved::TWeightTable& table)
{
    const auto count = static_cast<int32_t>(app.Frames.size());
    entries_.assign(static_cast<std::size_t>(count), Entry{});
    errors_.assign(static_cast<std::size_t>(count), 0.0f);
    const std::vector<const TVorMeshObject*> frames = SolvableFrames(app);
    std::vector<int32_t> between;
    for (int32_t f = 0; f < count; ++f) {
        Entry& entry = entries_[static_cast<std::size_t>(f)];
        // Previous stays -2: the neighbours' blend measures every row again after this.
        entry.Self = ObjectOf(app.Frame(f));
        // A null place in frames marks a row that cannot be solved. It is tested first, as Self is
        // dereferenced right after and may itself be null.
        if (!frames[static_cast<std::size_t>(f)] || entry.Self->Vertices.Count() == 0)
            entry.State = TFrameErrorState::Missing;
        else if (IsKey(app, f))
            entry.State = TFrameErrorState::Key;
        else {
            entry.State = TFrameErrorState::Between;
            between.push_back(f);
        }
    }
    const TVorMeshObject& base = *app.BaseObject();
    // The rows in between are distinct, so the threads write to separate elements and need no
    // lock. Summarize has to wait until all are done.
    TThreadPool::Shared().ParallelFor(between.size(), [&](std::size_t i) {
        const auto f = static_cast<std::size_t>(between[i]);
        const solved::TFrameFit fit =
            solved::FrameFit(base, frames, table, static_cast<int32_t>(f));
        const bool worst = measure_ == TErrorMeasure::WorstVertex;
        // With the worst-vertex measure the error and the largest distance are the same number.
        // With the mean they differ: the error averages over the frame, while LargestDistance
        // keeps its largest single sum.
        errors_[f] = worst ? fit.Worst : fit.Mean;
        entries_[f].LargestDistance = worst ? fit.Worst : fit.LargestSum;
    });
    Summarize();
    return count;
}

int32_t TFrameErrorTable::Update(const TTarvo_Application& app)
{
    if (const auto table = app.SolvedWeights()) return UpdateSolved(app, *table);
    const auto count = static_cast<int32_t>(app.Frames.size());
    // A different length resets every row to Previous -2, which forces all of them to be measured
    // below.
    if (static_cast<int32_t>(entries_.size()) != count) {
        entries_.assign(static_cast<std::size_t>(count), Entry{});
        errors_.assign(static_cast<std::size_t>(count), 0.0f);
    }

    // The neighbouring key frames of every row, one pass each way.
    std::vector<int32_t> previous(static_cast<std::size_t>(count), -1);
    std::vector<int32_t> next(static_cast<std::size_t>(count), -1);
    // Row f takes the last key before it, never itself. With keys at rows 0 and 4 of 6, previous
    // becomes -1, 0, 0, 0, 0, 4 and next becomes 4, 4, 4, 4, -1, -1. The start value asks for row
    // 0 even when the list is empty, so IsKey has to cope with a missing frame.
    for (int32_t f = 1, last = IsKey(app, 0) ? 0 : -1; f < count; ++f) {
        previous[static_cast<std::size_t>(f)] = last;
        if (IsKey(app, f)) last = f;
    }
    for (int32_t f = count - 2, last = count > 0 && IsKey(app, count - 1) ? count - 1 : -1; f >= 0;
         --f) {
        next[static_cast<std::size_t>(f)] = last;
        if (IsKey(app, f)) last = f;
    }

    // Rows whose measure changed; the between-key ones are measured below in chunks.
    std::vector<Chunk> chunks;
    int32_t measured = 0;
    for (int32_t f = 0; f < count; ++f) {
        const std::size_t i = static_cast<std::size_t>(f);
        Entry& entry = entries_[i];
        const TVorMeshObject* self = ObjectOf(app.Frame(f));
        const bool key = IsKey(app, f);
        // The -2 test matters for rows without an object: their Self is null both before the first
        // measurement and after it.
        const bool sameSelf = entry.Previous != -2 && entry.Self == self;
        if (key) {
            // A key's error is 0 whatever its neighbours are, so they are not compared. Its stored
            // neighbours may thus go stale, which does no harm: once the row is switched off, its
            // State is still Key and it is measured again.
            if (sameSelf && entry.State == TFrameErrorState::Key) continue;
        } else if (sameSelf && entry.State != TFrameErrorState::Key &&
                   entry.Previous == previous[i] && entry.Next == next[i]) {
            continue;
        }
        // Rows that turn out to be Key or Missing are counted too, not just those that get an
        // error.
        ++measured;
        entry.Self = self;
        entry.Previous = previous[i];
        entry.Next = next[i];
        entry.LargestDistance = 0.0f;
        errors_[i] = 0.0f;
        if (!self) {
            entry.State = TFrameErrorState::Missing;
            continue;
        }
        if (key) {
            entry.State = TFrameErrorState::Key;
            continue;
        }
        const Keys keys = KeysOf(app, f);
        if (!Comparable(self, keys)) {
            entry.State = TFrameErrorState::Missing;
            continue;
        }
        entry.State = TFrameErrorState::Between;
        // Only the last chunk is compared, which suffices because rows arrive in order. Twenty
        // comparable rows between the same two keys give chunks of 8, 8 and 4.
        if (chunks.empty() || chunks.back().keys.A != keys.A || chunks.back().keys.B != keys.B ||
            chunks.back().frames.size() == kChunk)
            chunks.push_back({keys, {}, {}});
        chunks.back().frames.push_back(f);
        chunks.back().factors.push_back(keys.Factor);
    }

    // Each chunk writes only its own rows, so the order the threads take them in is of no
    // consequence to the numbers.
    TThreadPool::Shared().ParallelFor(chunks.size(), [&](std::size_t c) {
        const Chunk& chunk = chunks[c];
        float errors[kChunk];
        float largest[kChunk];
        const std::size_t n = chunk.frames.size();
        const auto frameAt = [&](std::size_t k) {
            // Comparable has already ruled out a null object for the rows in a chunk, so the
            // pointer can be dereferenced below.
            return InterpolatedFrame{chunk.factors[k], ObjectOf(app.Frame(chunk.frames[k]))};
        };
        if (measure_ == TErrorMeasure::WorstVertex) {
            for (std::size_t k = 0; k < n; ++k) {
                const InterpolatedFrame frame = frameAt(k);
                errors[k] = largest[k] =
                    WorstVertexDeviation(frame.factor, *frame.frame, *chunk.keys.A, *chunk.keys.B);
            }
        } else {
            // The spans are cut to n, as a chunk may hold fewer than kChunk rows and the rest of
            // the arrays is uninitialised.
            InterpolationErrorsOf<kChunk>(n, frameAt, *chunk.keys.A, *chunk.keys.B,
                                          std::span(errors, n), std::span(largest, n));
        }
        for (std::size_t k = 0; k < n; ++k) {
            const auto i = static_cast<std::size_t>(chunk.frames[k]);
            errors_[i] = errors[k];
            entries_[i].LargestDistance = largest[k];
        }
    });
    Summarize();
    return measured;
}

void TFrameErrorTable::Summarize()
{
    largest_ = 0.0f;
    largestFrame_ = -1;
    largestDistance_ = 0.0f;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].State != TFrameErrorState::Between) continue;
        // The first Between row is taken even with error 0, so largestFrame_ is -1 only when there
        // is none. The strict comparison keeps the earliest on a tie: errors 0.2, 0.5, 0.5 in rows
        // 1 to 3 give row 2.
        if (largestFrame_ < 0 || errors_[i] > largest_) {
            largest_ = errors_[i];
            largestFrame_ = static_cast<int32_t>(i);
        }
        // Tracked apart from the largest error, so it may come from another frame.
        largestDistance_ = std::max(largestDistance_, entries_[i].LargestDistance);
    }
}

void FrameVertexDistances(const TTarvo_Application& app, int32_t f, std::vector<float>& out,
                          TErrorMeasure measure)
{
    // Cleared first, so that each early return for a frame that cannot be compared leaves the list
    // empty.
    out.clear();
    const TVorMeshObject* self = ObjectOf(app.Frame(f));
    if (!self) return;
    const int32_t n = self->Vertices.Count();
    // Comes before the solved weights, so a key frame reads as all zero with them as well.
    if (IsKey(app, f)) {
        out.assign(static_cast<std::size_t>(n), 0.0f);
        return;
    }
    if (const auto table = app.SolvedWeights()) {
        const std::vector<const TVorMeshObject*> frames = SolvableFrames(app);
        // The index is in range because row f has already given an object; the place can still be
        // null, and out then stays empty.
        if (frames[static_cast<std::size_t>(f)] && n > 0)
            solved::SolvedVertexDistances(*app.BaseObject(), frames, *table, f,
                                          measure == TErrorMeasure::WorstVertex, out);
        return;
    }
    const Keys keys = KeysOf(app, f);
    if (!Comparable(self, keys)) return;
    out.resize(static_cast<std::size_t>(n));
    const Vec3* p = self->Vertices.Data();
    const Vec3* a = keys.A->Vertices.Data();
    const Vec3* b = keys.B->Vertices.Data();
    if (measure == TErrorMeasure::WorstVertex) {
        for (int32_t v = 0; v < n; ++v) {
            const Vec3 q = Blend(keys.Factor, a[v], b[v]);
            const float dx = p[v].x - q.x, dy = p[v].y - q.y, dz = p[v].z - q.z;
            // A difference of (3, 4, 0) gives 5 here, while the sum of absolute differences would
            // give 7.
            out[static_cast<std::size_t>(v)] = std::sqrt(dx * dx + dy * dy + dz * dz);
        }
        return;
    }
    for (int32_t v = 0; v < n; ++v)
        out[static_cast<std::size_t>(v)] = VertexDistance(keys.Factor, p[v], a[v], b[v]);
}
