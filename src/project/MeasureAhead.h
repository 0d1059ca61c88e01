#pragma once
// Frame errors for the key-frame optimizer, measured ahead of its decisions on the thread pool.
//
// The optimizer decides frame by frame, and which frame it asks for next depends on the answer
// to the last one: a segment that passes grows by one frame, one that fails restarts from the
// frame before its end. Measured one at a time, a frame of a large mesh keeps one thread busy;
// measured ahead, the frames the next decisions are likeliest to need are measured together,
// one batch at a time on every thread.
//
// What it guarantees: Error(a, end, i) is InterpolationError(MakeInterpolationFactor(a, end,
// i), frame i, frame a, frame end), bit for bit (InterpolationErrors sums every frame in vertex
// order, only interleaved with others); a frame that fails InterpolationError's checks is
// handed to InterpolationError itself, so its diagnostic line and TVorError are those of the
// frame measured alone. A segment's errors depend on nothing but the segment, so errors
// measured for a decision that is never taken are simply never asked for. A decision loop that
// asks for its errors in its own order therefore takes exactly the switches it would take
// measuring each frame when reached, on any number of threads and whatever the guesses were;
// the guesses and the constants below change the speed only.
//
// Why the constants have their values (measured with BM_AutoOptimize and
// BM_InterpolationErrorsPerFrame in bench/project_bench.cpp, a 300-frame animation of the
// sample figure on 1 and on all threads):
// - kFramesMeasuredTogether (8): InterpolationErrors overlaps the independent sums of that many
//   frames; 8 together measure a frame about twice as fast as one alone, and faster than 32
//   together, with a batch's scratch on the stack.
// - kParallelWork (frames x vertices, 150000): below it, waking the pool costs more than the
//   measuring it spreads out, so the work stays on the calling thread.
// - kSpeculatedFramesPerThread (2), kMostSpeculated (4), kLikelyNeeded (0.6): a batch gives
//   every thread two frames, and up to four times as many while the next decisions are at
//   least 60% likely to need them. Each frame measured costs memory bandwidth all threads
//   share: fewer frames per batch leave threads waiting on the wake-up, more spend the
//   bandwidth on frames of decisions never taken.
// - kKeep (0.7) in the outcome odds: a decision counts 0.7 as much as the one after it, so
//   the guesses follow an animation whose pace changes within a few segments.
#include "mesh/VorMesh.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace optimizer {

inline constexpr std::size_t kFramesMeasuredTogether = 8;
inline constexpr int64_t kParallelWork = 150000;
inline constexpr int32_t kSpeculatedFramesPerThread = 2;
inline constexpr std::size_t kMostSpeculated = 4;
inline constexpr double kLikelyNeeded = 0.6;

// Frames per block so that every thread gets work: frames over threads, 1 to
// kFramesMeasuredTogether.
std::size_t BlockSize(std::size_t frames, unsigned threads);

// InterpolationError's own report (diagnostic line and TVorError) for frame i of segment
// (a, end), a frame that fails its checks. Never returns.
[[noreturn]] void ReportFrame(std::span<const TVorMeshObject* const> objects, int32_t a,
                              int32_t end, int32_t i);

// True when measuring ahead pays on this many threads for meshes of this many vertices.
bool MeasureAheadPays(unsigned threads, int64_t vertices);

class TErrorsMeasuredAhead {
  public:
    // objects[i]: the object of frame i, all with the same vertex count except where the
    // checks report otherwise; they are read, never changed, and must outlive this.
    // threads: the pool's thread count, which sizes the batches.
    TErrorsMeasuredAhead(std::span<const TVorMeshObject* const> objects, unsigned threads);
    ~TErrorsMeasuredAhead();
    TErrorsMeasuredAhead(const TErrorsMeasuredAhead&) = delete;
    TErrorsMeasuredAhead& operator=(const TErrorsMeasuredAhead&) = delete;

    // The error of frame i (a < i < end < objects.size()) on segment (a, end). Measures a
    // batch on the pool when it is not measured yet; throws as InterpolationError does for a
    // frame that fails its checks.
    float Error(int32_t a, int32_t end, int32_t i);
    // The decision on segment (a, end): failedAt is the frame (0 for a + 1) that failed, -1
    // when the segment passed. It sharpens the next guesses.
    void Decided(int32_t a, int32_t end, int32_t failedAt);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace optimizer
