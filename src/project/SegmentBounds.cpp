// Block sums of every frame and the lower bounds made from them (see the header for why they
// hold).
#include "project/SegmentBounds.h"

#include "base/ThreadPool.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr double kU = 1.0 / 16777216.0;          // float32 unit roundoff, 2^-24
constexpr double kSumSlack = 1.0 / 1073741824.0; // 2^-30: the double sums' rounding, bounded
constexpr double kTinyMean = 1e-37;              // above FLT_MIN: a quotient's underflow
constexpr double kTinyDistance = 1e-18;          // above sqrt of a few FLT_MIN

} // namespace

TSegmentBounds::TSegmentBounds(std::span<const TVorMeshObject* const> objects)
{
    static_assert(kCoarseBlock % kFineBlock == 0, "coarse blocks are whole fine blocks");
    if (objects.empty()) return;
    vertices_ = objects.front()->Vertices.Count();
    for (auto [level, size] : {std::pair{&fine_, kFineBlock}, std::pair{&coarse_, kCoarseBlock}}) {
        level->blockSize = size;
        level->blocks = (vertices_ + size - 1) / size;
        level->sums.assign(objects.size() * std::size_t(level->blocks) * 3, 0.0);
    }
    std::vector<float> largest(objects.size(), 0.0f);
    // One pass over each frame: the fine sums (two interleaved sums per axis, as the rounding
    // margin allows any order), the largest |coordinate|; the coarse sums from the fine ones.
    TThreadPool::Shared().ParallelFor(objects.size(), [&](std::size_t f) {
        const Vec3* v = objects[f]->Vertices.Data();
        double* fine = fine_.sums.data() + f * std::size_t(fine_.blocks) * 3;
        float m = 0.0f;
        for (int32_t block = 0; block < fine_.blocks; ++block) {
            const int32_t first = block * kFineBlock;
            const int32_t last = std::min(first + kFineBlock, vertices_);
            double x[2] = {}, y[2] = {}, z[2] = {};
            for (int32_t k = first; k < last; ++k) {
                x[k & 1] += v[k].x;
                y[k & 1] += v[k].y;
                z[k & 1] += v[k].z;
                const float ax = std::fabs(v[k].x), ay = std::fabs(v[k].y), az = std::fabs(v[k].z);
                m = ax > m ? ax : m;
                m = ay > m ? ay : m;
                m = az > m ? az : m;
            }
            double* out = fine + std::size_t(block) * 3;
            out[0] = x[0] + x[1];
            out[1] = y[0] + y[1];
            out[2] = z[0] + z[1];
        }
        largest[f] = m;
        double* coarse = coarse_.sums.data() + f * std::size_t(coarse_.blocks) * 3;
        constexpr int32_t kFinePerCoarse = kCoarseBlock / kFineBlock;
        for (int32_t block = 0; block < fine_.blocks; ++block)
            for (int axis = 0; axis < 3; ++axis)
                coarse[std::size_t(block / kFinePerCoarse) * 3 + std::size_t(axis)] +=
                    fine[std::size_t(block) * 3 + std::size_t(axis)];
    });
    for (const float m : largest)
        largest_ = std::max(largest_, double(m));
}

double TSegmentBounds::MeanBound(int32_t a, int32_t b, int32_t i, float factor, bool fine) const
{
    if (vertices_ == 0) return 0.0;
    const Level& level = LevelOf(fine);
    const double* sa = level.Of(a);
    const double* sb = level.Of(b);
    const double* si = level.Of(i);
    const double f = factor;
    double d = 0.0;
    const std::size_t values = std::size_t(level.blocks) * 3;
    for (std::size_t k = 0; k < values; ++k)
        d += std::fabs(si[k] - sa[k] - (sb[k] - sa[k]) * f);
    const double n = vertices_;
    const double m = 3.0 * n;
    d -= m * largest_ * kSumSlack;
    const double bound = (1 - kU) * (1 - (m - 1) * kU) * ((1 - kU) * d - 8 * kU * m * largest_) / n;
    // The division may round a tiny sum to a subnormal or to 0: an absolute margin covers it.
    return std::max(bound - kTinyMean, 0.0);
}

double TSegmentBounds::WorstBound(int32_t a, int32_t b, int32_t i, float factor, bool fine) const
{
    if (vertices_ == 0) return 0.0;
    const Level& level = LevelOf(fine);
    const double* sa = level.Of(a);
    const double* sb = level.Of(b);
    const double* si = level.Of(i);
    const double f = factor;
    double largest = 0.0;
    for (int32_t k = 0; k < level.blocks; ++k) {
        const std::size_t o = std::size_t(k) * 3;
        const double x = si[o] - sa[o] - (sb[o] - sa[o]) * f;
        const double y = si[o + 1] - sa[o + 1] - (sb[o + 1] - sa[o + 1]) * f;
        const double z = si[o + 2] - sa[o + 2] - (sb[o + 2] - sa[o + 2]) * f;
        const double size = std::min(level.blockSize, vertices_ - k * level.blockSize);
        largest = std::max(largest, (x * x + y * y + z * z) / (size * size));
    }
    largest = std::sqrt(largest) - largest_ * kSumSlack;
    const double bound = (1 - 3 * kU) * ((1 - kU) * largest - 12.15 * kU * largest_);
    // Squares of differences below 1e-19 lose their precision or vanish in float.
    return std::max(bound - kTinyDistance, 0.0);
}
