// Key-frame auto-optimization: a greedy pass that switches off every frame the straight path
// between the surrounding key frames reproduces within the tolerance.
#include "project/TTarvo_Application.h"

#include "project/ThreadPool.h"

#include "mesh/VorError.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <vector>

namespace {

// Frames measured together: their sums run interleaved, each still in vertex order, so every
// error is the sequential one.
constexpr std::size_t kBatch = 8;

// Below this much work (frames x vertices) a segment is measured on the calling thread: waking
// the pool costs more than it saves.
constexpr int64_t kParallelWork = 150000;

// Frames per thread measured at once in the optimizer, when its segments are short.
constexpr int32_t kLookAheadFramesPerThread = 3;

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
// it reports exactly the frame the one-by-one measurement would. A block starting after
// stopAt's value is not measured: the caller will not look at it.
struct Block {
    Segment segment;
    int32_t begin;
    int32_t end;
    std::size_t at; // position of frame begin in the result arrays
};

template <typename ObjectOf>
void MeasureBlocks(const std::vector<Block>& blocks, ObjectOf objectOf, std::vector<float>& errors,
                   std::vector<uint8_t>& valid, const std::atomic<std::size_t>* stopAt = nullptr,
                   const float* tolerance = nullptr, std::atomic<std::size_t>* failedAt = nullptr)
{
    TThreadPool::Shared().ParallelFor(blocks.size(), [&](std::size_t index) {
        const Block& block = blocks[index];
        if (stopAt != nullptr && block.at > stopAt->load(std::memory_order_relaxed)) return;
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
        if (failedAt == nullptr) return;
        // The first frame of this block the caller will stop at: later blocks need not run.
        for (std::size_t k = 0; k < count; ++k) {
            if (k >= measured || errors[block.at + k] > *tolerance) {
                std::size_t seen = failedAt->load(std::memory_order_relaxed);
                while (block.at + k < seen && !failedAt->compare_exchange_weak(
                                                  seen, block.at + k, std::memory_order_relaxed)) {
                }
                break;
            }
        }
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

    Batch batch(kBatch);
    const auto batchSize = static_cast<int32_t>(batch.Size());
    const std::vector<float>& errors = batch.errors;
    int32_t a = 0;
    int32_t end = 2;
    const unsigned threads = TThreadPool::ThreadCount();
    const int64_t vertices = count > 0 ? objectOf(0)->Vertices.Count() : 0;
    std::vector<Block> blocks;
    std::vector<float> parallelErrors;
    std::vector<uint8_t> parallelValid;
    int32_t lookAhead = 0; // segments measured past the current one
    while (end < count) {
        const Segment segment{objectOf(a), objectOf(end), a, end};
        bool failed = false;
        // Enough work for the pool: this segment, and while the frames are few the segments
        // that follow it if every frame passes (same first key, one frame longer each), all
        // measured at once. The decisions are then taken frame by frame in the one-by-one
        // order; blocks past a frame known to fail are not measured.
        // How many segments past this one are measured adapts to the animation: it doubles
        // while whole windows pass and halves when the first segment of a window fails.
        int32_t lastEnd = end;
        int64_t frames = end - a - 1;
        while (lastEnd + 1 < count && lastEnd - end < lookAhead &&
               frames < int64_t{kLookAheadFramesPerThread} * threads) {
            ++lastEnd;
            frames += lastEnd - a - 1;
        }
        if (threads > 1 && frames * vertices >= kParallelWork) {
            const int32_t firstEnd = end;
            blocks.clear();
            std::size_t at = 0;
            const std::size_t size = BlockSize(static_cast<std::size_t>(frames), threads);
            for (int32_t e = end; e <= lastEnd; ++e)
                AddBlocks(blocks, {objectOf(a), objectOf(e), a, e}, a + 1, e, at, size);
            if (parallelErrors.size() < at) {
                parallelErrors.resize(at);
                parallelValid.resize(at);
            }
            std::atomic<std::size_t> failedAt{std::numeric_limits<std::size_t>::max()};
            MeasureBlocks(blocks, objectOf, parallelErrors, parallelValid, &failedAt, &tolerance,
                          &failedAt);
            std::size_t k = 0;
            for (; end <= lastEnd && !failed; ++end) {
                const Segment measured{objectOf(a), objectOf(end), a, end};
                for (int32_t i = a + 1; i < end; ++i, ++k) {
                    if (!parallelValid[k]) Report(measured, i, objectOf);
                    if (parallelErrors[k] > tolerance) {
                        failed = true;
                        break;
                    }
                    TurnFrameOff(i);
                }
                if (failed) {
                    lookAhead = end == firstEnd ? lookAhead / 2 : lookAhead;
                    a = end - 1;
                    end += 1; // with the loop's step: end + 2
                }
            }
            if (!failed) lookAhead = std::clamp(lookAhead * 2, 1, count);
            continue;
        }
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
}
