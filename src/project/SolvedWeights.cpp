// Solved weights: the Gram matrix of the frames' offsets, each frame's normal equations, and
// the drawing and measuring of a frame with its weights.
#include "project/SolvedWeights.h"

#include "base/ThreadPool.h"
#include "base/VorError.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace solved {

namespace {

// Vertices per block: the offsets of 300 frames for one block fit in a core's L2 cache.
constexpr int32_t kBlock = 128;
// Three floats per vertex make 384, a multiple of kLanes. Dot and Dot4 step by kLanes with no
// remainder loop, so a new kBlock must keep that true.
constexpr int32_t kBlockFloats = 3 * kBlock;
// Partial Gram matrices summed in a fixed order, so the sums do not depend on the threads.
constexpr std::size_t kGramPartials = 32;
// A cap of 256 MiB on all partial matrices together: at 16 MiB each, 16 of them are summed instead
// of 32.
constexpr std::size_t kGramPartialBytes = std::size_t{256} << 20;
constexpr int kLanes = 4;

// Reads the vertices as one run of x, y, z, x, y, z; this rests on Vec3 being exactly three packed
// floats in that order.
const float* FloatsOf(const TVorMeshObject& object)
{
    return reinterpret_cast<const float*>(object.Vertices.Data());
}

// Sum of a[i] * b[i] over n floats (a multiple of kLanes), in kLanes double lanes so the loop
// vectorizes: float products of offsets would lose half the digits that the normal equations
// need; the lanes are added in a fixed order.
double Dot(const float* a, const float* b, int32_t n)
{
    double lanes[kLanes] = {};
    for (int32_t i = 0; i < n; i += kLanes)
        for (int l = 0; l < kLanes; ++l)
            lanes[l] += static_cast<double>(a[i + l]) * static_cast<double>(b[i + l]);
    double sum = 0.0;
    for (const double lane : lanes)
        sum += lane;
    return sum;
}

// Four dot products of a with b0..b3 in one pass over a.
void Dot4(const float* a, const float* const b[4], int32_t n, double out[4])
{
    // Lanes are filled and added as in Dot, one set per product, so it does not matter for the
    // method which pairs FrameGram groups by four.
    double lanes[4][kLanes] = {};
    for (int32_t i = 0; i < n; i += kLanes)
        for (int l = 0; l < kLanes; ++l) {
            const auto x = static_cast<double>(a[i + l]);
            lanes[0][l] += x * static_cast<double>(b[0][i + l]);
            lanes[1][l] += x * static_cast<double>(b[1][i + l]);
            lanes[2][l] += x * static_cast<double>(b[2][i + l]);
            lanes[3][l] += x * static_cast<double>(b[3][i + l]);
        }
    for (int k = 0; k < 4; ++k) {
        double sum = 0.0;
        for (const double lane : lanes[k])
            sum += lane;
        out[k] = sum;
    }
}

// Solves (M + ridge I) x = rhs for a symmetric positive semi-definite M of size n (row-major,
// overwritten) by Cholesky; false when a pivot is not positive.
bool CholeskySolve(std::vector<double>& m, std::size_t n, double ridge, std::vector<double>& x)
{
    // On entry x holds the right-hand side, on success the solution. The ridge goes straight into
    // m, so another try needs a fresh copy of both.
    for (std::size_t i = 0; i < n; ++i)
        m[i * n + i] += ridge;
    // Column by column, each from the finished columns before it, using only the lower triangle.
    // For M = [4 2; 2 5] without a ridge the first root is 2, the entry below it 2 / 2 = 1, and
    // the next pivot 5 - 1 = 4 with root 2.
    for (std::size_t j = 0; j < n; ++j) {
        double d = m[j * n + j];
        for (std::size_t k = 0; k < j; ++k)
            d -= m[j * n + k] * m[j * n + k];
        // The negated test also refuses a pivot that is not a number. m is partly overwritten by
        // then.
        if (!(d > 0.0)) return false;
        const double root = std::sqrt(d);
        m[j * n + j] = root;
        for (std::size_t i = j + 1; i < n; ++i) {
            double s = m[i * n + j];
            for (std::size_t k = 0; k < j; ++k)
                s -= m[i * n + k] * m[j * n + k];
            m[i * n + j] = s / root;
        }
    }
    // Top down, since each y needs those before it. With the factor [2 0; 1 2] and the right-hand
    // side (8, 12), y = (4, (12 - 4) / 2) = (4, 4).
    for (std::size_t i = 0; i < n; ++i) { // L y = rhs
        double s = x[i];
        for (std::size_t k = 0; k < i; ++k)
            s -= m[i * n + k] * x[k];
        x[i] = s / m[i * n + i];
    }
    // Bottom up, reading the transposed factor from the same lower triangle: y = (4, 4) gives x =
    // ((4 - 2) / 2, 2) = (1, 2). The condition decrements after comparing, so the unsigned index
    // passes through 0 and stops there.
    for (std::size_t i = n; i-- > 0;) { // L^T x = y
        double s = x[i];
        for (std::size_t k = i + 1; k < n; ++k)
            s -= m[k * n + i] * x[k];
        x[i] = s / m[i * n + i];
    }
    return true;
}

// Frame f's weights over the active targets (indices into targets) into row.
void SolveRow(const TGram& gram, std::span<const int32_t> targets, int32_t f, int32_t maxActive,
              std::span<float> row)
{
    // Zeros first: targets outside the active window keep them, and every early return below
    // leaves a row that draws the base mesh or a single target.
    std::fill(row.begin(), row.end(), 0.0f);
    const std::vector<int32_t> active = ActiveTargets(targets, f, maxActive);
    // Finds a target's column in the row. The targets must be ascending and contain the frame: in
    // {2, 5, 9}, frame 5 is column 1.
    const auto place = [&](int32_t frame) {
        return static_cast<std::size_t>(std::lower_bound(targets.begin(), targets.end(), frame) -
                                        targets.begin());
    };
    // A target plays itself with weight exactly 1; solving for it would give a value pulled
    // slightly off by the ridge.
    if (std::binary_search(active.begin(), active.end(), f)) {
        row[place(f)] = 1.0f;
        return;
    }
    const std::size_t n = active.size();
    if (n == 0) return;
    std::vector<double> m(n * n);
    std::vector<double> x(n);
    double largest = 0.0;
    // The normal equations of the least-squares fit, taken wholly from the Gram matrix: the left
    // side holds the products of the active targets with each other, the right side their products
    // with frame f. No vertex is read here.
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j)
            m[i * n + j] = gram.At(active[i], active[j]);
        x[i] = gram.At(active[i], f);
        largest = std::max(largest, m[i * n + i]);
    }
    if (!(largest > 0.0)) return; // every target is the base mesh: nothing to weigh
    // CholeskySolve overwrites both, so each try with a larger ridge starts again from these
    // copies.
    const std::vector<double> matrix = m;
    const std::vector<double> rhs = x;
    // Rounding can leave a pivot of equal targets at or below 0 with the smallest ridge; a
    // larger one then settles it.
    bool solved = false;
    // The ridge is a share of the largest diagonal entry, so the scale of the mesh does not
    // matter. It grows a thousandfold per try and the loop gives up once it exceeds that entry.
    for (double ridge = kRidge * largest; !solved && ridge <= largest; ridge *= 1000.0) {
        m = matrix;
        x = rhs;
        solved = CholeskySolve(m, n, ridge, x);
    }
    if (!solved) return; // not a number in the sums: the base mesh
    for (std::size_t i = 0; i < n; ++i)
        row[place(active[i])] = static_cast<float>(x[i]);
}

} // namespace

TGram FrameGram(const TVorMeshObject& base, std::span<const TVorMeshObject* const> frames)
{
    // Entry (i, j) becomes the sum over all vertex coordinates of offset i times offset j, an
    // offset being frame minus base. The diagonal is thus each frame's squared distance from the
    // base mesh.
    const auto m = static_cast<int32_t>(frames.size());
    if (m > kMaxFrames)
        throw TVorError("Solved weights take at most " + std::to_string(kMaxFrames) +
                        " frames, not " + std::to_string(m));
    TGram gram(m);
    // Maps the packed indices used below to frame numbers: with frame 1 of three missing it is {0,
    // 2}, and the partial matrices are 2 by 2.
    std::vector<int32_t> present;
    for (int32_t i = 0; i < m; ++i)
        if (frames[static_cast<std::size_t>(i)]) present.push_back(i);
    const int32_t n = base.Vertices.Count();
    // Rounded up: 300 vertices make 3 blocks, the last with 44.
    const int32_t blocks = (n + kBlock - 1) / kBlock;
    if (present.empty() || blocks == 0) return gram;
    const std::size_t q = present.size();
    const std::size_t matrixBytes = q * q * sizeof(double);
    // Depends on the blocks and the matrix size but not on the number of threads, so the sums are
    // split the same way everywhere. The lower bound of 1 covers a matrix larger than the whole
    // cap, where the quotient is 0.
    const std::size_t partials = std::clamp<std::size_t>(
        std::min({kGramPartials, static_cast<std::size_t>(blocks),
                  kGramPartialBytes / std::max<std::size_t>(matrixBytes, 1)}),
        1, kGramPartials);
    std::vector<std::vector<double>> sums(partials);
    const float* b = FloatsOf(base);
    // Each part has its own sum and its own offsets, so the parts share nothing they write and
    // need no lock.
    TThreadPool::Shared().ParallelFor(partials, [&](std::size_t part) {
        std::vector<double>& sum = sums[part];
        sum.assign(q * q, 0.0);
        std::vector<float> offsets(q * kBlockFloats);
        // Neighbouring parts share their boundary, so no block is skipped or counted twice: 10
        // blocks in 4 parts start at 0, 2, 5 and 7 and end at 10.
        const auto firstBlock =
            static_cast<int32_t>(part * static_cast<std::size_t>(blocks) / partials);
        const auto endBlock =
            static_cast<int32_t>((part + 1) * static_cast<std::size_t>(blocks) / partials);
        for (int32_t block = firstBlock; block < endBlock; ++block) {
            // Counted in floats, not vertices: block 2 begins at 768.
            const int32_t begin = block * 3 * kBlock;
            const int32_t count = std::min(3 * n - begin, kBlockFloats);
            for (std::size_t i = 0; i < q; ++i) {
                const float* p = FloatsOf(*frames[static_cast<std::size_t>(present[i])]) + begin;
                float* d = offsets.data() + i * kBlockFloats;
                for (int32_t c = 0; c < count; ++c)
                    d[c] = p[c] - b[begin + c];
                // The products always run over a full block. A last block of 44 vertices fills 132
                // of 384 floats, and without the zeros the rest would still hold the offsets of
                // the block before.
                std::fill(d + count, d + kBlockFloats, 0.0f);
            }
            for (std::size_t i = 0; i < q; ++i) {
                const float* a = offsets.data() + i * kBlockFloats;
                std::size_t j = 0;
                // Only the triangle j <= i is summed, four columns at a time while four remain.
                // For i = 5, Dot4 covers columns 0 to 3 and the loop after it 4 and 5.
                for (; j + 4 <= i + 1; j += 4) {
                    const float* others[4] = {offsets.data() + j * kBlockFloats,
                                              offsets.data() + (j + 1) * kBlockFloats,
                                              offsets.data() + (j + 2) * kBlockFloats,
                                              offsets.data() + (j + 3) * kBlockFloats};
                    double dots[4];
                    Dot4(a, others, kBlockFloats, dots);
                    for (std::size_t k = 0; k < 4; ++k)
                        sum[i * q + j + k] += dots[k];
                }
                for (; j <= i; ++j)
                    sum[i * q + j] += Dot(a, offsets.data() + j * kBlockFloats, kBlockFloats);
            }
        }
    });
    // The partial sums are added in part order, whichever finished first, and mirrored into both
    // halves under the real frame numbers, because readers use either order of indices.
    for (std::size_t i = 0; i < q; ++i)
        for (std::size_t j = 0; j <= i; ++j) {
            double total = 0.0;
            for (const std::vector<double>& sum : sums)
                total += sum[i * q + j];
            gram.At(present[i], present[j]) = total;
            gram.At(present[j], present[i]) = total;
        }
    return gram;
}

std::vector<int32_t> ActiveTargets(std::span<const int32_t> targets, int32_t f, int32_t maxActive)
{
    if (maxActive <= 0 || static_cast<int32_t>(targets.size()) <= maxActive)
        return {targets.begin(), targets.end()};
    // The window of maxActive targets nearest to f: start at the first target at or after f
    // and widen toward whichever side is nearer.
    auto low =
        static_cast<int32_t>(std::lower_bound(targets.begin(), targets.end(), f) - targets.begin());
    // For targets {0, 10, 20, 30}, f = 12 and a limit of 2, the window starts empty before 20,
    // takes 10 (2 away against 8), then 20 (8 against 12). The result is an ascending run, as
    // SolveRow's binary search needs.
    auto high = low; // the window is [low, high)
    const auto count = static_cast<int32_t>(targets.size());
    while (high - low < maxActive) {
        // A side with nothing left counts as infinitely far. Both cannot run out, since there are
        // more targets than maxActive here.
        const int64_t before =
            low > 0 ? int64_t{f} - targets[static_cast<std::size_t>(low - 1)] : INT64_MAX;
        const int64_t after =
            high < count ? int64_t{targets[static_cast<std::size_t>(high)]} - f : INT64_MAX;
        // On a tie the earlier target wins. If f itself is a target its distance of 0 brings it in
        // first, so SolveRow always finds it among the active ones.
        if (before <= after)
            --low;
        else
            ++high;
    }
    return {targets.begin() + low, targets.begin() + high};
}

TWeightTable SolveWeights(const TGram& gram, std::span<const TVorMeshObject* const> frames,
                          std::vector<int32_t> targets, int32_t maxActive)
{
    TWeightTable table;
    // The targets must be ascending. The table gets one row per frame, missing ones included, and
    // one column per target.
    table.Targets = std::move(targets);
    table.Frames = static_cast<int32_t>(frames.size());
    table.MaxActive = maxActive;
    const std::size_t k = table.Targets.size();
    table.Weights.assign(frames.size() * k, 0.0f);
    if (k == 0) return table;
    const auto rowOf = [&](std::size_t f) {
        return std::span<float>(table.Weights.data() + f * k, k);
    };
    // Rows of present frames must be complete before the loop below, which blends the missing ones
    // from them.
    TThreadPool::Shared().ParallelFor(frames.size(), [&](std::size_t f) {
        if (frames[f]) SolveRow(gram, table.Targets, static_cast<int32_t>(f), maxActive, rowOf(f));
    });
    // Missing frames: what a LINEAR track plays between the keys around them.
    std::vector<std::size_t> present;
    for (std::size_t f = 0; f < frames.size(); ++f)
        if (frames[f]) present.push_back(f);
    if (present.empty()) return table;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        if (frames[f]) continue;
        const auto next = std::lower_bound(present.begin(), present.end(), f);
        // a is the nearest present frame before f and b the one after it; past either end both are
        // the same frame, whose row is copied. With frames 4 and 8 present, frame 5 gets t = 0.25,
        // so weights 0.2 and 0.6 give 0.3.
        const std::size_t a = next == present.begin() ? *next : *(next - 1);
        const std::size_t b = next == present.end() ? present.back() : *next;
        const float t = a == b ? 0.0f : static_cast<float>(f - a) / static_cast<float>(b - a);
        for (std::size_t i = 0; i < k; ++i)
            rowOf(f)[i] = rowOf(a)[i] + (rowOf(b)[i] - rowOf(a)[i]) * t;
    }
    return table;
}

void DrawSolvedList(const Vec3* base, std::span<const Vec3* const> targets,
                    std::span<const float> weights, int32_t first, std::span<Vec3> out)
{
    // The size of out sets how many vertices are drawn. first shifts the base and the targets but
    // not out, so a caller can draw a long list piece by piece into a small buffer.
    const auto count = static_cast<int32_t>(3 * out.size());
    const float* b = reinterpret_cast<const float*>(base + first);
    float* p = reinterpret_cast<float*>(out.data());
    std::copy(b, b + count, p);
    // Offsets are added in target order in float. Base 2, target 4 and weight 0.5 give 2 + 0.5 * 2
    // = 3.
    for (std::size_t k = 0; k < targets.size(); ++k) {
        const float w = weights[k];
        if (w == 0.0f) continue; // adds +-0: the same values
        const float* t = reinterpret_cast<const float*>(targets[k] + first);
        for (int32_t c = 0; c < count; ++c)
            p[c] += w * (t[c] - b[c]);
    }
}

void DrawSolvedFrame(const TVorMeshObject& base, std::span<const TVorMeshObject* const> frames,
                     const TWeightTable& table, int32_t f, int32_t first, std::span<Vec3> out)
{
    std::vector<const Vec3*> targets;
    targets.reserve(table.Targets.size());
    // Each target must be a present frame: its entry is dereferenced without a test.
    for (const int32_t t : table.Targets)
        targets.push_back(frames[static_cast<std::size_t>(t)]->Vertices.Data());
    DrawSolvedList(base.Vertices.Data(), targets, table.Row(f), first, out);
}

TFrameFit FrameFit(const TVorMeshObject& base, std::span<const TVorMeshObject* const> frames,
                   const TWeightTable& table, int32_t f, float stopAbove)
{
    TFrameFit fit;
    const TVorMeshObject* self = frames[static_cast<std::size_t>(f)];
    const int32_t n = base.Vertices.Count();
    // A missing frame or an empty mesh returns the fit as constructed, which also avoids dividing
    // by 0 vertices below.
    if (!self || n == 0) return fit;
    std::vector<const Vec3*> targets;
    for (const int32_t t : table.Targets)
        targets.push_back(frames[static_cast<std::size_t>(t)]->Vertices.Data());
    const std::span<const float> row = table.Row(f);
    // One block at a time on the stack, so measuring needs no full vertex list and can end early.
    Vec3 drawn[kBlock];
    float sum = 0.0f;
    float largest = 0.0f;
    const Vec3* p = self->Vertices.Data();
    for (int32_t begin = 0; begin < n; begin += kBlock) {
        const int32_t count = std::min(kBlock, n - begin);
        DrawSolvedList(base.Vertices.Data(), targets, row, begin,
                       std::span(drawn, static_cast<std::size_t>(count)));
        for (int32_t v = 0; v < count; ++v) {
            const Vec3& q = p[begin + v];
            const float dx = q.x - drawn[v].x, dy = q.y - drawn[v].y, dz = q.z - drawn[v].z;
            const float ax = std::fabs(dx), ay = std::fabs(dy), az = std::fabs(dz);
            sum += ax;
            sum += ay;
            sum += az;
            fit.LargestSum = std::max(fit.LargestSum, ax + ay + az);
            // Squares are compared, and the root is taken once per block instead of once per
            // vertex.
            largest = std::max(largest, dx * dx + dy * dy + dz * dz);
        }
        // After an early stop Worst is already above stopAbove, but Mean and LargestSum cover only
        // the blocks measured so far.
        if (std::sqrt(largest) > stopAbove) break;
    }
    // Divided by vertices, not coordinates: two vertices off by (0.3, 0.1, 0) and (0, 0, 0) have a
    // mean of 0.2.
    fit.Mean = sum / static_cast<float>(n);
    fit.Worst = std::sqrt(largest);
    return fit;
}

void SolvedVertexDistances(const TVorMeshObject& base,
                           std::span<const TVorMeshObject* const> frames, const TWeightTable& table,
                           int32_t f, bool worst, std::vector<float>& out)
{
    // An empty result tells the caller that the frame is missing.
    out.clear();
    const TVorMeshObject* self = frames[static_cast<std::size_t>(f)];
    if (!self) return;
    const int32_t n = base.Vertices.Count();
    std::vector<Vec3> drawn(static_cast<std::size_t>(n));
    DrawSolvedFrame(base, frames, table, f, 0, drawn);
    out.resize(drawn.size());
    const Vec3* p = self->Vertices.Data();
    for (std::size_t v = 0; v < drawn.size(); ++v) {
        const float dx = p[v].x - drawn[v].x, dy = p[v].y - drawn[v].y, dz = p[v].z - drawn[v].z;
        // The same two measures as in FrameFit, per vertex: an error of (3, 4, 0) gives 5 as a
        // distance and 7 as a sum.
        out[v] = worst ? std::sqrt(dx * dx + dy * dy + dz * dz)
                       : std::fabs(dx) + std::fabs(dy) + std::fabs(dz);
    }
}

} // namespace solved
