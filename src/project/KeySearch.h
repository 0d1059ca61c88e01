#pragma once
// Exact key-frame searches beside the greedy Auto Optimize: the fewest key frames that keep
// every frame within a tolerance, and the key frames of a budget whose largest frame error is
// smallest. Both keep the first and the last frame, as the greedy pass does.
//
// A segment (a, b) of key frames passes when every frame between lies within the tolerance of
// the straight path from a to b, by one of two measures of the same float32 blend:
// - Mean: InterpolationError, bit for bit the greedy pass's (a sequential float32 sum);
// - Worst: WorstVertexDeviation, the largest distance of one vertex.
// The fewest key frames are a shortest path over passing segments. For every frame b, its
// predecessor is the first passing segment end a in the order (fewest keys up to a, then the
// largest a): so the answer depends on nothing but which segments pass, the same on any number
// of threads. Segments are ruled out first by the block-sum bounds of TSegmentBounds, then by
// the exact measure; a segment measured once is never measured again within one search.
//
// Memory: the frames' block sums (about 3 doubles per 64 vertices per frame) and what is known
// of each segment asked about (a few words each: at most frames^2 / 2 of them).
#include "mesh/VorMesh.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace keysearch {

enum class TMeasure : uint8_t { Mean, Worst };

// Called with (done, total) as the search goes on.
using TProgress = std::function<void(int32_t, int32_t)>;

// objects[i]: the object of frame i; all must have the base object's vertex count, at least
// one vertex (else InterpolationError's own report is raised for the first frame that does
// not). Returns the key frame numbers in ascending order; every frame for fewer than 3 frames.
// A tolerance that is not a number lets only segments without frames between pass.
std::vector<int32_t> FewestKeyFrames(std::span<const TVorMeshObject* const> objects,
                                     TMeasure measure, float tolerance,
                                     const TProgress& progress = {});

struct TBudget {
    std::vector<int32_t> Keys; // ascending, at most maxKeys, the ends included
    float Largest = 0.0f;      // the largest mean error of any frame with these keys
};
// At most maxKeys key frames (ends included; fewer than 2 counts as 2) whose largest mean error
// is the smallest possible; of the sets that reach it, the fewest key frames (as
// FewestKeyFrames gives them at that error as tolerance).
TBudget BudgetKeyFrames(std::span<const TVorMeshObject* const> objects, int32_t maxKeys,
                        const TProgress& progress = {});

// The largest error, by the measure, of any frame with these key frames (ascending, including
// the first and last frame).
float LargestError(std::span<const TVorMeshObject* const> objects, std::span<const int32_t> keys,
                   TMeasure measure);

// Vertex count from which a search spreads its measuring over the thread pool.
inline constexpr int32_t kParallelVertices = 2048;

} // namespace keysearch
