#pragma once
// Cheap lower bounds of a frame's error on a key-frame segment, from sums of its vertices over
// blocks: what lets the key-frame searches rule out most segments without measuring a single
// vertex, and never rules out one that the exact measure would let pass.
//
// Why they hold. Let d_v = p_v - (a_v + (b_v - a_v) f) be the exact (real) deviation of vertex
// v of frame p from the straight path between key frames a and b at the factor f the measure
// uses. It is linear in the positions, so over a block B of vertices
//     sum_B d_v = P_B - A_B - (B_B - A_B) f,
// with P_B, A_B, B_B the block sums of the three frames, kept here in double.
// - Mean measure: by the triangle inequality sum_v |d_v.x| >= sum_B |sum_B d_v.x| (each axis).
//   The float32 error the optimizer computes differs from the exact one only by rounding. With
//   u = 2^-24 and M the largest |coordinate| of any frame, each computed term |dx| of
//   InterpolationError is at least (1 - u)|d.x| - 8uM (the blend's three roundings move the
//   prediction by at most 7.01uM, the difference's rounding adds u|d.x|); the sequential sum
//   of its m = 3n non-negative terms is at least (1 - (m - 1)u) times their exact sum, and the
//   division by n (exact in float for n < 2^24) loses one more factor (1 - u). So
//     error >= (1 - u)(1 - (m - 1)u)((1 - u) D - 8umM) / n,   D = sum_B sum_axes |sum_B d|.
// - Worst measure: the largest |d_v| of a block is at least the length of the block's mean
//   deviation, |sum_B d_v| / |B| (a maximum is at least a mean, and a mean of lengths is at
//   least the length of the mean). The computed distance of a vertex is at least
//   (1 - 3u)((1 - u)|d_v| - 12.15uM) (the axes' errors as above, then squares, two sums, sqrt).
// The block sums carry double rounding far below these margins; they are covered by taking
// D (or the mean's length) less 3nM 2^-30 (or M 2^-30); float underflow near 0 by an absolute
// 1e-37 (mean) and 1e-18 (distance, whose squares underflow first). Both bounds are returned
// already reduced by all margins: a value above the tolerance proves that the exact float32 measure
// is above it too.
#include "mesh/VorMesh.h"

#include <cstdint>
#include <span>
#include <vector>

class TSegmentBounds {
  public:
    // Vertices per block of the fine and the coarse sums. Coarse sums rule out most long
    // segments in a few dozen operations; fine ones catch a deviation of a few small parts.
    static constexpr int32_t kFineBlock = 64;
    static constexpr int32_t kCoarseBlock = 4096;

    // objects: one per frame, all with the same vertex count (checked by the caller).
    explicit TSegmentBounds(std::span<const TVorMeshObject* const> objects);

    // Lower bounds of frame i's mean error (InterpolationError) and worst-vertex deviation
    // (WorstVertexDeviation) on segment (a, b) at the given factor; coarse or fine sums.
    double MeanBound(int32_t a, int32_t b, int32_t i, float factor, bool fine) const;
    double WorstBound(int32_t a, int32_t b, int32_t i, float factor, bool fine) const;

  private:
    struct Level {
        int32_t blockSize = 1;
        int32_t blocks = 0;
        std::vector<double> sums; // frame-major: [frame][block][axis]
        const double* Of(int32_t frame) const
        {
            return sums.data() + static_cast<std::size_t>(frame) * std::size_t(blocks) * 3;
        }
    };
    const Level& LevelOf(bool fine) const { return fine ? fine_ : coarse_; }

    int32_t vertices_ = 0;
    double largest_ = 0; // M: the largest |coordinate| of any frame
    Level fine_;
    Level coarse_;
};
