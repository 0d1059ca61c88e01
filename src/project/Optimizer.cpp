// Key-frame auto-optimization: a greedy pass that switches off every frame the straight path
// between the surrounding key frames reproduces within the tolerance; and the reference error
// the slide bar's tolerance is a share of.
#include "project/TTarvo_Application.h"
#include "project/WindowCommands.h"

#include "base/ThreadPool.h"
#include "project/MeasureAhead.h"

#include "base/VorError.h"

#include <algorithm>
#include <vector>

using namespace optimizer;

namespace {

// Frame k of a batch of segment (a, end)'s consecutive frames from frame begin.
auto SegmentFrames(std::span<const TVorMeshObject* const> objects, int32_t a, int32_t end,
                   int32_t begin)
{
    return [=](std::size_t k) {
        const int32_t i = begin + static_cast<int32_t>(k);
        return InterpolatedFrame{MakeInterpolationFactor(a, end, i),
                                 objects[static_cast<std::size_t>(i)]};
    };
}

// Frame errors measured on the calling thread, kFramesMeasuredTogether frames of one segment at
// a time from the frame asked for: their sums run interleaved, each still in vertex order, so
// every error is the one measured alone. Same contract as TErrorsMeasuredAhead.
class TErrorsInBatches {
  public:
    explicit TErrorsInBatches(std::span<const TVorMeshObject* const> objects) : objects_(objects) {}

    float Error(int32_t a, int32_t end, int32_t i)
    {
        if (a != a_ || end != end_ || i < begin_ || i >= begin_ + measured_) Measure(a, end, i);
        return errors_[static_cast<std::size_t>(i - begin_)];
    }
    void Decided(int32_t, int32_t, int32_t) {}

  private:
    void Measure(int32_t a, int32_t end, int32_t i)
    {
        const auto count =
            static_cast<std::size_t>(std::min<int64_t>(end - i, kFramesMeasuredTogether));
        const std::size_t measured = InterpolationErrorsOf<kFramesMeasuredTogether>(
            count, SegmentFrames(objects_, a, end, i), *objects_[static_cast<std::size_t>(a)],
            *objects_[static_cast<std::size_t>(end)], std::span(errors_).first(count));
        // The frames before one that fails the checks are kept; asked for next, it is reported.
        if (measured == 0) ReportFrame(objects_, a, end, i);
        a_ = a;
        end_ = end;
        begin_ = i;
        measured_ = static_cast<int32_t>(measured);
    }

    std::span<const TVorMeshObject* const> objects_;
    float errors_[kFramesMeasuredTogether];
    int32_t a_ = -1;
    int32_t end_ = -1;
    int32_t begin_ = 0;
    int32_t measured_ = 0;
};

// The greedy pass, the one decision loop of both ways of measuring: segment (a, end) starts at
// (0, 2); its frames are switched off in order while each lies within the tolerance; a segment
// that passes grows by one frame, one that fails restarts as (end - 1, end + 2). Errors are
// asked for in exactly this order (what TErrorsInBatches and TErrorsMeasuredAhead rely on).
template <typename Errors>
void DecideSwitches(TTarvo_Application& app, int32_t count, float tolerance, Errors& errors)
{
    int32_t a = 0;
    int32_t end = 2;
    while (end < count) {
        app.Host().ReportProgress(end, count);
        int32_t failedAt = -1;
        for (int32_t i = a + 1; i < end; ++i) {
            if (errors.Error(a, end, i) > tolerance) {
                failedAt = i - a - 1;
                break;
            }
            app.TurnFrameOff(i);
        }
        errors.Decided(a, end, failedAt);
        if (failedAt >= 0) {
            a = end - 1;
            end += 2;
        } else {
            end += 1;
        }
    }
}

// One block of up to kFramesMeasuredTogether frames [begin, end) of segment (from, to); its
// errors go to the result arrays from position at.
struct Block {
    int32_t from;
    int32_t to;
    int32_t begin;
    int32_t end;
    std::size_t at;
};

// Largest error of frames [b + 1, end) over the segments (b, end) of every step frames, all
// known beforehand, measured at once on the pool; taken in frame order, so a frame that fails
// the checks is the one the one-by-one measurement reports.
float LargestErrorOnThePool(std::span<const TVorMeshObject* const> objects, int32_t step,
                            unsigned threads)
{
    const auto count = static_cast<int64_t>(objects.size());
    std::vector<Block> blocks;
    std::size_t at = 0;
    const std::size_t size = BlockSize(static_cast<std::size_t>(count), threads);
    int32_t b = 0;
    for (int64_t end64 = step; end64 < count; end64 += step) {
        const auto end = static_cast<int32_t>(end64);
        const auto frames = static_cast<std::size_t>(end - b - 1);
        if (frames > 0) {
            const std::size_t pieces = (frames + size - 1) / size;
            const auto piece = static_cast<int32_t>((frames + pieces - 1) / pieces);
            for (int32_t i = b + 1; i < end; i += piece) {
                const int32_t last = std::min(end, i + piece);
                blocks.push_back({b, end, i, last, at});
                at += static_cast<std::size_t>(last - i);
            }
        }
        b = end;
    }
    std::vector<float> errors(at);
    std::vector<uint8_t> valid(at);
    TThreadPool::Shared().ParallelFor(blocks.size(), [&](std::size_t index) {
        const Block& block = blocks[index];
        const auto n = static_cast<std::size_t>(block.end - block.begin);
        const std::size_t measured = InterpolationErrorsOf<kFramesMeasuredTogether>(
            n, SegmentFrames(objects, block.from, block.to, block.begin),
            *objects[static_cast<std::size_t>(block.from)],
            *objects[static_cast<std::size_t>(block.to)], std::span(errors).subspan(block.at, n));
        for (std::size_t k = 0; k < n; ++k)
            valid[block.at + k] = k < measured ? 1 : 0;
    });
    float largest = 0.0f;
    for (const Block& block : blocks)
        for (int32_t i = block.begin; i < block.end; ++i) {
            const std::size_t k = block.at + static_cast<std::size_t>(i - block.begin);
            if (!valid[k]) ReportFrame(objects, block.from, block.to, i);
            largest = std::max(largest, errors[k]);
        }
    return largest;
}

} // namespace

void TTarvo_Application::RequireAllFrames() const
{
    RequireAllFramesFor(*this, TRemedyFor::None);
}

float TTarvo_Application::LargestInterpolationError(int32_t step) const
{
    if (step < 1) throw TVorError("The key-frame step must be at least 1");
    RequireAllFrames();
    const auto count = static_cast<int64_t>(Frames.size());
    if (count <= step) return 0.0f;
    const std::vector<const TVorMeshObject*> objects = FrameObjects(*this);

    const unsigned threads = TThreadPool::ThreadCount();
    if (threads > 1 && count * objects.front()->Vertices.Count() >= kParallelWork)
        return LargestErrorOnThePool(objects, step, threads);

    TErrorsInBatches errors(objects);
    float largest = 0.0f;
    int32_t b = 0;
    for (int64_t end64 = step; end64 < count; end64 += step) {
        const auto end = static_cast<int32_t>(end64);
        for (int32_t i = b + 1; i < end; ++i)
            largest = std::max(largest, errors.Error(b, end, i));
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
    if (count < 3) return;
    const std::vector<const TVorMeshObject*> objects = FrameObjects(*this);

    const unsigned threads = TThreadPool::ThreadCount();
    if (MeasureAheadPays(threads, objects.front()->Vertices.Count())) {
        TErrorsMeasuredAhead errors(objects, threads);
        DecideSwitches(*this, count, tolerance, errors);
    } else {
        TErrorsInBatches errors(objects);
        DecideSwitches(*this, count, tolerance, errors);
    }
    Host().ReportProgress(count, count);
}
