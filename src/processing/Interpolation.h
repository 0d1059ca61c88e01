#pragma once
// Linear interpolation between key frames: the one rule shared by the preview and the
// optimizer. All arithmetic in float32.
#include "mesh/VorMesh.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

struct InterpolationFactor {
    float Span = 0.0f;
    float Offset = 0.0f;
    float Factor = 0.0f;
};

// Span = to - from, Offset = at - from, Factor = Offset / Span: frame at between key frames
// from and to. from == to leaves a Factor that is not finite; callers pass distinct keys.
InterpolationFactor MakeInterpolationFactor(int32_t from, int32_t to, int32_t at);
// a + (b - a) * Factor, axis by axis.
Vec3 Blend(const InterpolationFactor& factor, const Vec3& a, const Vec3& b);
// Mean over the vertices of |dx| + |dy| + |dz| between frame and the blend of first and
// second. A frame without vertices ("No vertices to interpolate") or keys whose vertex count
// differs ("Vertex counts must be identical") writes "Interpolate Exception: <text>\n" as a
// diagnostic line (base/DiagnosticLine.h) and throws TVorError with the text.
float InterpolationError(const InterpolationFactor& factor, const TVorMeshObject& frame,
                         const TVorMeshObject& first, const TVorMeshObject& second);

// |dx| + |dy| + |dz| between one vertex p and the blend of a and b: the terms of
// InterpolationError's sum for that vertex, added left to right.
float VertexDistance(const InterpolationFactor& factor, const Vec3& p, const Vec3& a,
                     const Vec3& b);

// InterpolationError of several frames against the same two key objects, bit for bit the
// sequential result of each (every frame's sum still runs in vertex order; the frames are
// only interleaved so the independent sums overlap). Fills errors[k] for the leading frames
// that pass InterpolationError's checks and returns how many did; the caller hands the first
// one that did not to InterpolationError for its report. Only the first min(factors, frames,
// errors) entries are looked at; empty spans give 0. When largestDistances is not empty, the
// same pass also writes there the largest VertexDistance of each frame it fills, and it
// then limits the frames looked at like the other spans; the errors are the same either way.
std::size_t InterpolationErrors(std::span<const InterpolationFactor> factors,
                                std::span<const TVorMeshObject* const> frames,
                                const TVorMeshObject& first, const TVorMeshObject& second,
                                std::span<float> errors, std::span<float> largestDistances = {});

// One frame of a batch for InterpolationErrorsOf: its place between the keys and its object.
struct InterpolatedFrame {
    InterpolationFactor factor;
    const TVorMeshObject* frame;
};

// InterpolationErrors of the first min(n, Most) frames that frameAt(k) gives, against the same
// two keys: the one way every caller lays out a batch (a batch's scratch on the stack).
template <std::size_t Most, typename FrameAt>
std::size_t InterpolationErrorsOf(std::size_t n, FrameAt&& frameAt, const TVorMeshObject& first,
                                  const TVorMeshObject& second, std::span<float> errors,
                                  std::span<float> largestDistances = {})
{
    InterpolationFactor factors[Most];
    const TVorMeshObject* frames[Most];
    n = std::min(n, Most);
    for (std::size_t k = 0; k < n; ++k) {
        const InterpolatedFrame at = frameAt(k);
        factors[k] = at.factor;
        frames[k] = at.frame;
    }
    return InterpolationErrors(std::span(factors, n), std::span(frames, n), first, second, errors,
                               largestDistances);
}
