#pragma once
// The deviation an artist sees: how far the vertex that strays most lies from where it was
// posed, as a straight-line distance in OBJ units. The interpolation error beside it is a mean
// over all vertices, so a hand that jumps while the body stands still barely moves it; this
// measure does not average that away.
#include "processing/Interpolation.h"

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

class TFrameErrorTable;
class TTarvo_Application;

// The largest Euclidean distance between a vertex of frame and the blend of first and second
// at factor (all float32: the blend and differences as InterpolationError forms them, then
// sqrt(dx*dx + dy*dy + dz*dz)). Stops early once a vertex farther than stopAbove was met: the
// result is then a lower bound of the largest, and above stopAbove.
// The objects must have the same vertex count (callers check it); none gives 0.
float WorstVertexDeviation(const InterpolationFactor& factor, const TVorMeshObject& frame,
                           const TVorMeshObject& first, const TVorMeshObject& second,
                           float stopAbove = std::numeric_limits<float>::infinity());

// The figure's size: the largest side of the bounding box of the object's vertices, so a
// figure measures the same however it is turned onto the axes (0 without vertices, or when
// all lie at one point). Every percentage of a distance that Tarvo shows is one of this.
float FigureSize(const TVorMeshObject& object);
// FigureSize of the base object (0 without a base mesh).
float FigureSize(const TTarvo_Application& app);

// Per entry of Frames, the worst-vertex deviation of the frame as drawn with the current key
// frames (the blend FindKeyFrames gives) from the frame as loaded: 0 for a key frame, and
// for a missing frame or one whose vertex count differs from its keys'. With solved weights,
// of the frame drawn with its weights.
std::vector<float> FrameWorstVertices(const TTarvo_Application& app);

// The largest value of worst over the rows that table reads as between key frames, and its
// frame (the first with it), by the table's own rule for its largest error: frame -1 and
// distance 0 when no row lies between key frames; otherwise a frame even when all are 0.
struct TLargestWorstVertex {
    float Distance = 0.0f;
    int32_t Frame = -1;
};
TLargestWorstVertex LargestWorstVertex(std::span<const float> worst, const TFrameErrorTable& table);
