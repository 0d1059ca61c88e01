/*
 * Turns a planned export into small integers and then measures how far the result strays from the
 * loaded frames. QuantizeGltf fixes the grid and rounds the base mesh first, because the targets
 * it then works out in parallel are differences from those rounded base values. MeasureDecoded
 * takes the finished integers, rebuilds each usable frame by blending the targets with the plan's
 * key weights, and reports the largest distance. Both parallel loops only read the shared plan and
 * base integers, and each task writes its own slot, so no lock is needed.
 */
#include "export/gltf/GltfQuantize.h"

#include "base/ThreadPool.h"
#include "base/VorError.h"
#include "project/DrawnFrame.h"
#include "project/TTarvo_Application.h"
#include "project/WorstVertex.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

constexpr std::size_t kStep = 512; // vertices drawn at a time
// A normal that turns by no more than the normals' own rounding (one step of 1/127 on each
// axis) keeps the base's: the change would be noise, and zeros compress to nothing.
constexpr int kNormalNoise = 1;
constexpr double kExactInFloat = 16777216.0; // 2^24: every whole number up to it is a float

int32_t GridPoint(float value, float origin, float step)
{
    // The subtraction is done in double, so a coordinate close to a large origin loses no digits
    // before it is rounded.
    return static_cast<int32_t>(std::lround((double{value} - origin) / step));
}

int8_t NormalByte(float value)
{
    // The clamp keeps the result within -127 to 127, so it fits a signed byte and -128 never
    // appears.
    return static_cast<int8_t>(std::lround(std::clamp(value, -1.0f, 1.0f) * 127.0f));
}

// One target's deltas on the grid, drawn in steps.
TGltfQuantizedTarget QuantizeTarget(const TTarvo_Application& app, const TGltfPlan& plan,
                                    const TGltfQuantized& quantized, const TGltfTargetPlan& target)
{
    const std::size_t count = plan.Geometry.Points.size();
    const TGltfGrid& grid = quantized.Grid;
    TGltfQuantizedTarget out;
    out.Positions.resize(count * 3);
    out.Normals.resize(count * 3);
    std::vector<Vec3> deltas(std::min(count, kStep));
    for (std::size_t at = 0; at < count; at += kStep) {
        // The last block may be shorter than the rest: 1100 vertices are drawn as 512, 512 and 76.
        const std::size_t n = std::min(kStep, count - at);
        const std::span<Vec3> part(deltas.data(), n);
        GltfPositionDeltas(app, plan, target, at, part);
        for (std::size_t i = 0; i < n; ++i) {
            const Vec3& base = plan.BasePositions[at + i];
            const Vec3& d = part[i];
            const float frame[3] = {base.x + d.x, base.y + d.y, base.z + d.z};
            const float* origin = &grid.Origin.x;
            for (std::size_t c = 0; c < 3; ++c) {
                // The frame's point is rounded on its own and the base's rounded point subtracted,
                // so base plus delta lands exactly on the frame's grid point and the two roundings
                // do not add up. It stays a double until the range is checked, as a far vertex
                // could overflow an int32_t.
                const double point = std::round((double{frame[c]} - origin[c]) / grid.Step);
                const double delta = point - quantized.Positions[(at + i) * 3 + c];
                // Written as a negated test so that a NaN is refused too; past it the cast to
                // int32_t is in range.
                if (!(std::abs(delta) <= kExactInFloat))
                    throw TVorError("The key frame " + target.Name +
                                    " moves farther from the base mesh than a grid of " +
                                    std::to_string(grid.Bits) +
                                    " bits can store; choose fewer --compact-bits");
                const auto whole = static_cast<int32_t>(delta);
                // The width only grows, so one far vertex decides it for the whole target: deltas
                // of 90 and 130 need 2 bytes, and a single 40000 makes it 4. A delta of -128
                // already counts as 2 bytes, since the ranges are symmetric.
                if (whole < -32767 || whole > 32767)
                    out.PositionBytes = 4;
                else if (whole < -127 || whole > 127)
                    out.PositionBytes = std::max(out.PositionBytes, 2);
                out.Positions[(at + i) * 3 + c] = whole;
            }
        }
        // This overwrites the position deltas in the same buffer, so the loop above must be
        // finished with them. It also comes second because normals are read without a check and
        // need the frame drawn for these vertices.
        GltfNormalDeltas(app, plan, target, at, part);
        for (std::size_t i = 0; i < n; ++i) {
            const Vec3& base = plan.BaseNormals[at + i];
            const Vec3& d = part[i];
            const float frame[3] = {base.x + d.x, base.y + d.y, base.z + d.z};
            int8_t change[3];
            bool turns = false;
            for (std::size_t c = 0; c < 3; ++c) {
                // The change is taken from the base normal as rounded to bytes, so that rounding
                // is made up for here. A base of 0.3 is stored as 38/127; a frame value of 0.32
                // then gives a change of 3.
                const float stored = NormalByte((&base.x)[c]) / 127.0f;
                change[c] = NormalByte(frame[c] - stored);
                if (change[c] < -kNormalNoise || change[c] > kNormalNoise) turns = true;
            }
            // The three axes are dropped together or kept together: one axis beyond the noise
            // keeps the small changes of the others.
            if (!turns) change[0] = change[1] = change[2] = 0;
            std::copy_n(change, 3, out.Normals.begin() + static_cast<std::ptrdiff_t>((at + i) * 3));
        }
    }
    return out;
}

// The weights a client's linear sampler gives at time t: held before the first key and after
// the last.
void WeightsAt(const TGltfPlan& plan, float t, std::vector<float>& out)
{
    const std::size_t targets = plan.Targets.size();
    const std::vector<float>& times = plan.KeyTimes;
    out.assign(targets, 0.0f);
    if (times.empty()) return;
    const auto row = [&](std::size_t key) { return plan.KeyWeights.data() + key * targets; };
    if (t <= times.front() || times.size() == 1) {
        std::copy_n(row(0), targets, out.begin());
        return;
    }
    if (t >= times.back()) {
        std::copy_n(row(times.size() - 1), targets, out.begin());
        return;
    }
    // Here t lies strictly between the first and last key, so the first key later than t has one
    // before it, and the divisor below is above zero. With keys at 0, 1 and 2, t = 1.25 blends
    // keys 1 and 2 with s = 0.25, and t = 1 gives key 1 alone.
    const auto after =
        static_cast<std::size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin());
    const std::size_t before = after - 1;
    const float s = (t - times[before]) / (times[after] - times[before]);
    for (std::size_t k = 0; k < targets; ++k)
        out[k] = (1.0f - s) * row(before)[k] + s * row(after)[k];
}

} // namespace

TGltfGrid GltfGridOf(const TGltfPlan& plan, int bits)
{
    TGltfGrid grid;
    grid.Bits = bits;
    grid.Origin = plan.BaseBounds.Min;
    const Vec3& min = plan.BaseBounds.Min;
    const Vec3& max = plan.BaseBounds.Max;
    const float side = std::max({max.x - min.x, max.y - min.y, max.z - min.z});
    const float levels = static_cast<float>((1 << bits) - 1);
    // One step serves all three axes, so shorter sides use fewer levels. With 12 bits a largest
    // side of 8.19 gives 8.19 / 4095 = 0.002. A base mesh without extent gets step 1, which avoids
    // a division by zero.
    grid.Step = side > 0.0f ? side / levels : 1.0f;
    return grid;
}

TGltfQuantized QuantizeGltf(TTarvo_Application& app, const TGltfPlan& plan, int bits)
{
    if (bits < kMinCompactBits || bits > kMaxCompactBits)
        throw TVorError("The grid needs " + std::to_string(kMinCompactBits) + " to " +
                        std::to_string(kMaxCompactBits) + " bits, not " + std::to_string(bits));
    TGltfQuantized quantized;
    quantized.Grid = GltfGridOf(plan, bits);
    const TGltfGrid& grid = quantized.Grid;
    const std::size_t count = plan.Geometry.Points.size();
    // The highest grid point; clamping to it keeps a rounding overshoot at the far side of the box
    // inside the grid.
    const auto top = static_cast<int32_t>((1 << bits) - 1);
    quantized.Positions.resize(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        const float* p = &plan.BasePositions[i].x;
        const float* origin = &grid.Origin.x;
        for (std::size_t c = 0; c < 3; ++c)
            quantized.Positions[i * 3 + c] =
                static_cast<uint16_t>(std::clamp(GridPoint(p[c], origin[c], grid.Step), 0, top));
    }
    quantized.NormalView = PackNormals(plan.BaseNormals);
    // Sized before the loop starts, so each task fills its own element and nothing is reallocated
    // under another.
    quantized.Targets.resize(plan.Targets.size());
    std::vector<std::exception_ptr> errors(plan.Targets.size());
    TThreadPool::Shared().ParallelFor(plan.Targets.size(), [&](std::size_t k) {
        try {
            quantized.Targets[k] = QuantizeTarget(app, plan, quantized, plan.Targets[k]);
        } catch (...) {
            // Kept per target and rethrown in target order below, so the error reported does not
            // depend on which thread failed first.
            errors[k] = std::current_exception();
        }
    });
    for (std::size_t k = 0; k < errors.size(); ++k) {
        if (errors[k]) std::rethrow_exception(errors[k]); // the first key frame's failure
        app.Host().SetProgressPosition(static_cast<int>(k + 1));
    }
    return quantized;
}

TModernExportReport MeasureDecoded(const TTarvo_Application& app, const TGltfPlan& plan,
                                   const TGltfQuantized& quantized)
{
    const std::vector<const TVorMeshObject*> objects = FrameObjects(app);
    const std::size_t count = plan.Geometry.Points.size();
    const int32_t baseVertices = plan.Base->Vertices.Count();
    const float scale = plan.Options.UnitScale;
    const TGltfGrid& grid = quantized.Grid;
    // -1 marks a frame that was not measured, which a true distance cannot be.
    std::vector<double> worst(objects.size(), -1.0);
    TThreadPool::Shared().ParallelFor(objects.size(), [&](std::size_t f) {
        const TVorMeshObject* object = objects[f];
        // The vertex counts must match because the plan's point indices, made for the base mesh,
        // are used on this frame's vertices below.
        if (!object || object->Vertices.Count() != baseVertices) return;
        std::vector<float> weights;
        // The same frame numbering as the keys: with FirstFrame 10 at 24 frames per second, row 2
        // is at 0.5 seconds.
        const float time = static_cast<float>(
            static_cast<double>(static_cast<int64_t>(f) + app.FirstFrame) / plan.Options.Fps);
        WeightsAt(plan, time, weights);
        std::vector<std::pair<float, const int32_t*>> blend; // the targets that weigh in
        for (std::size_t k = 0; k < weights.size(); ++k)
            if (weights[k] != 0.0f)
                blend.emplace_back(weights[k], quantized.Targets[k].Positions.data());
        const Vec3* posed = object->Vertices.Data();
        double largest = 0.0;
        for (std::size_t i = 0; i < count; ++i) {
            const Vec3& want = posed[plan.Geometry.Points[i]];
            const float wanted[3] = {want.x * scale, want.y * scale, want.z * scale};
            const float* origin = &grid.Origin.x;
            double squared = 0.0;
            for (std::size_t c = 0; c < 3; ++c) {
                // Blended in grid units and turned into a position once: a base of 100 with a
                // delta of 40 at weight 0.5 gives 120 steps from the origin.
                float q = quantized.Positions[i * 3 + c];
                for (const auto& [w, deltas] : blend)
                    q += w * static_cast<float>(deltas[i * 3 + c]);
                const double d = double{origin[c] + grid.Step * q} - wanted[c];
                squared += d * d;
            }
            // Squares are compared, so a single root per frame is enough.
            largest = std::max(largest, squared);
        }
        worst[f] = std::sqrt(largest);
    });
    TModernExportReport report;
    // The strict comparison reports the earliest frame when several share the largest distance.
    for (std::size_t f = 0; f < worst.size(); ++f)
        if (worst[f] > report.DecodedWorstVertex) {
            report.DecodedWorstVertex = worst[f];
            report.DecodedWorstVertexFrame = static_cast<int32_t>(f);
        }
    const double size = double{FigureSize(app)} * scale;
    if (report.DecodedWorstVertex >= 0.0 && size > 0.0)
        report.DecodedWorstVertexPercent = report.DecodedWorstVertex / size * 100.0;
    return report;
}
