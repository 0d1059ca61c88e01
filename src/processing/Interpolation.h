#pragma once
// Linear interpolation between key frames: the one rule shared by the preview and the
// optimizer. All arithmetic in float32.
#include "mesh/VorMesh.h"

#include <cstdint>
#include <span>

struct InterpolationFactor {
    float Span = 0.0f;
    float Offset = 0.0f;
    float Factor = 0.0f;
};

InterpolationFactor MakeInterpolationFactor(int32_t from, int32_t to, int32_t at);
// a + (b - a) * Factor, axis by axis.
Vec3 Blend(const InterpolationFactor& factor, const Vec3& a, const Vec3& b);
// Mean over the vertices of |dx| + |dy| + |dz| between frame and the blend of first and
// second. Writes "Interpolate Exception: %s\n" to stdout and throws on bad input.
float InterpolationError(const InterpolationFactor& factor, const TVorMeshObject& frame,
                         const TVorMeshObject& first, const TVorMeshObject& second);

// InterpolationError of several frames against the same two key objects, bit for bit the
// sequential result of each (every frame's sum still runs in vertex order; the frames are
// only interleaved so the independent sums overlap). Fills errors[k] for the leading frames
// that pass InterpolationError's checks and returns how many did; the caller hands the first
// one that did not to InterpolationError for its report.
std::size_t InterpolationErrors(std::span<const InterpolationFactor> factors,
                                std::span<const TVorMeshObject* const> frames,
                                const TVorMeshObject& first, const TVorMeshObject& second,
                                std::span<float> errors);
