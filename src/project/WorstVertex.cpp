// Worst-vertex deviation of a frame from the blend of its key frames.
#include "project/WorstVertex.h"

#include "base/ThreadPool.h"
#include "project/FrameErrors.h"
#include "project/SolvedFrames.h"
#include "project/TTarvo_Application.h"

#include <algorithm>
#include <cmath>

float WorstVertexDeviation(const InterpolationFactor& factor, const TVorMeshObject& frame,
                           const TVorMeshObject& first, const TVorMeshObject& second,
                           float stopAbove)
{
    // The count of frame drives the reads from all three arrays, which is why the callers compare
    // counts first.
    const int32_t n = frame.Vertices.Count();
    const Vec3* p = frame.Vertices.Data();
    const Vec3* a = first.Vertices.Data();
    const Vec3* b = second.Vertices.Data();
    const float f = factor.Factor;
    // The largest squared distance, a chunk of vertices at a time so the loop vectorizes; its
    // square root is the largest distance bit for bit, as sqrt is correctly rounded and
    // monotone.
    constexpr int32_t kChunk = 1024;
    float largest = 0.0f;
    for (int32_t begin = 0; begin < n; begin += kChunk) {
        const int32_t end = std::min(n, begin + kChunk);
        float chunk = 0.0f;
        for (int32_t v = begin; v < end; ++v) {
            // Per axis the blend is a + (b - a) * f: with a = 0, b = 4 and f = 0.25 it is 1, so a
            // vertex posed at 3 strays by 2.
            const float dx = p[v].x - (a[v].x + (b[v].x - a[v].x) * f);
            const float dy = p[v].y - (a[v].y + (b[v].y - a[v].y) * f);
            const float dz = p[v].z - (a[v].z + (b[v].z - a[v].z) * f);
            const float d = dx * dx + dy * dy + dz * dz;
            chunk = d > chunk ? d : chunk;
        }
        largest = std::max(largest, chunk);
        // Tested once per chunk, so the inner loop has no exit and the rest of the chunk is still
        // measured. With the default of infinity the test cannot succeed and every vertex is
        // visited.
        if (std::sqrt(largest) > stopAbove) break;
    }
    return std::sqrt(largest);
}

float FigureSize(const TVorMeshObject& object)
{
    const int32_t n = object.Vertices.Count();
    if (n == 0) return 0.0f;
    const Vec3* v = object.Vertices.Data();
    // The box starts from the first vertex and not from the origin: a figure reaching from x = 10
    // to x = 12 measures 2, not 12.
    Vec3 low = v[0];
    Vec3 high = v[0];
    for (int32_t i = 1; i < n; ++i) {
        low = {std::min(low.x, v[i].x), std::min(low.y, v[i].y), std::min(low.z, v[i].z)};
        high = {std::max(high.x, v[i].x), std::max(high.y, v[i].y), std::max(high.z, v[i].z)};
    }
    return std::max({high.x - low.x, high.y - low.y, high.z - low.z});
}

float FigureSize(const TTarvo_Application& app)
{
    // Model is tested before BaseObject is asked for, so an application without a base mesh gives
    // 0.
    const TVorMeshObject* base = app.Model ? app.BaseObject() : nullptr;
    return base ? FigureSize(*base) : 0.0f;
}

std::vector<float> FrameWorstVertices(const TTarvo_Application& app)
{
    // Frames skipped below keep this 0, so the result has one entry per frame in either branch.
    std::vector<float> worst(app.Frames.size(), 0.0f);
    if (const auto table = app.SolvedWeights()) {
        const std::vector<const TVorMeshObject*> frames = SolvableFrames(app);
        // The frames are measured in parallel. Each call writes only its own entry of worst, so no
        // lock is needed.
        TThreadPool::Shared().ParallelFor(frames.size(), [&](std::size_t f) {
            const TVorMesh* frame = app.Frame(static_cast<int32_t>(f));
            // The null test on frames[f] has to stand before frame is dereferenced.
            if (!frames[f] || frame->KeyFrame || frames[f]->Vertices.Count() == 0) return;
            worst[f] =
                solved::FrameFit(*app.BaseObject(), frames, *table, static_cast<int32_t>(f)).Worst;
        });
        return worst;
    }
    for (int32_t f = 0; f < static_cast<int32_t>(app.Frames.size()); ++f) {
        const TVorMesh* frame = app.Frame(f);
        if (!frame || frame->KeyFrame || frame->Objects.empty()) continue;
        const TTarvo_Application::KeyFramePair keys = app.FindKeyFrames(f, true);
        const TVorMeshObject& self = *frame->Objects.front();
        if (!keys.A || !keys.B) continue;
        const int32_t n = self.Vertices.Count();
        // WorstVertexDeviation reads both keys with the frame's own vertex count, so a key of
        // another size has to be dropped here.
        if (keys.A->Vertices.Count() != n || keys.B->Vertices.Count() != n) continue;
        // A held key (A is B) stands still: the factor does not matter, 0 keeps it finite.
        InterpolationFactor factor = keys.Factor;
        if (keys.A == keys.B) factor.Factor = 0.0f;
        worst[static_cast<std::size_t>(f)] = WorstVertexDeviation(factor, self, *keys.A, *keys.B);
    }
    return worst;
}

TLargestWorstVertex LargestWorstVertex(std::span<const float> worst, const TFrameErrorTable& table)
{
    TLargestWorstVertex largest;
    // The two may differ in length; only rows present in both are compared.
    const auto count = std::min(static_cast<int32_t>(worst.size()), table.Count());
    for (int32_t f = 0; f < count; ++f) {
        if (table.State(f) != TFrameErrorState::Between) continue;
        const float distance = worst[static_cast<std::size_t>(f)];
        // Frame < 0 lets the first row between keys in even at distance 0, and the strict
        // comparison keeps the earliest of equals: 0.2, 0.5, 0.5 on frames 1 to 3 gives frame 2.
        if (largest.Frame < 0 || distance > largest.Distance) {
            largest.Distance = distance;
            largest.Frame = f;
        }
    }
    return largest;
}
