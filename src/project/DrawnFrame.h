#pragma once
// A frame's vertices as the preview draws them: a key frame as it was loaded, any other frame
// as the blend of the key frames around it (the base mesh standing at frame 0 before the
// first key frame, the last key frame held after it). Exports that must play exactly as the
// preview does sample frames through this one function.
#include "mesh/VorVector.h"
#include "processing/Interpolation.h"
#include "project/TTarvo_Application.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

// One per-vertex list of a drawn frame (its positions, or its normals) over the two key
// objects around it: A's own list when both keys are one object, else the blend of A's and
// B's, as long as the shorter of the two.
struct TFrameBlend {
    const Vec3* A = nullptr;
    int32_t CountA = 0;
    const Vec3* B = nullptr;
    int32_t CountB = 0;
    bool Blending = false;
    InterpolationFactor Factor;

    int32_t Count() const { return Blending ? std::min(CountA, CountB) : CountA; }
    Vec3 At(int32_t v) const { return Blending ? Blend(Factor, A[v], B[v]) : A[v]; }
};
// The keys' vertices, or their normals (a list a key lacks counts as empty). Both keys must
// be there.
TFrameBlend VertexBlend(const TTarvo_Application::KeyFramePair& keys);
TFrameBlend NormalBlend(const TTarvo_Application::KeyFramePair& keys);

// Computes, over the base object's face lists and on all threads, the normals of the key
// objects frame f is drawn from that have none yet: frames are stored without them, as only
// the preview's smoothing and the glTF export use them. A key whose normals cannot be computed
// (a face naming no vertex) stays without, and is drawn flat.
void EnsureDrawnNormals(TTarvo_Application& app, int32_t f);

// Positions of frame f (0 <= f, any row of the frame list or past it) for the listed vertex
// indices of the base numbering, in the listed order, each multiplied by scale. Throws
// TVorError("Error in interpolation (2)") when a key frame has no object, and TVorError when
// a listed index is outside a key object's vertices.
void DrawnFrameVertices(const TTarvo_Application& app, int32_t f, std::span<const int32_t> points,
                        float scale, std::vector<Vec3>& out);
// The same into out, which holds one place per listed index (out.size() == points.size()):
// for callers that sample several frames into one block of memory.
void DrawnFrameVertices(const TTarvo_Application& app, int32_t f, std::span<const int32_t> points,
                        float scale, std::span<Vec3> out);

// The key frames of a frame list, found once: the pair around any frame in O(log key frames),
// where a search along the list costs the length of the gap. Exports that draw every frame of
// a long sequence use it, so their time grows with the number of frames, not its square. It
// sees the list as it was when made.
class TDrawnFrameKeys {
  public:
    explicit TDrawnFrameKeys(const TTarvo_Application& app);
    // The same pair as app.FindKeyFrames(f, true).
    TTarvo_Application::KeyFramePair Around(int32_t f) const;
    // DrawnFrameVertices(app, f, points, scale, out), from these keys.
    void Vertices(int32_t f, std::span<const int32_t> points, float scale,
                  std::span<Vec3> out) const;

  private:
    const TTarvo_Application& app_;
    std::vector<int32_t> keys_; // rows switched on as key frames, ascending
};
