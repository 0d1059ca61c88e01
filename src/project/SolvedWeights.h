#pragma once
// Solved weights: each frame played as the base mesh plus a weighted sum of every target's
// offset from it, the weights the least-squares best for that frame, where the neighbours'
// blend gives only the two key frames around a frame a share. A glTF morph weights track can
// play any weights, so fewer targets hold the same tolerance.
//
// Positions are relative to the base object: the offset of frame i is d_i = frame_i - base,
// per coordinate in float32 (as a glTF morph target stores it). A frame f is drawn over its
// active targets k (ascending) as p = base + w_k0 * d_k0 + w_k1 * d_k1 + ..., each term added
// in float32 in target order, coordinate by coordinate: DrawSolvedFrame is that rule, and the
// error table, the preview and the glTF export all use it.
//
// The weights: the normal equations of frame f over its active targets A,
// (G_AA + r I) w = G_Af, where G is the Gram matrix of the frames' offsets (double sums of
// float products, in a fixed order of vertex blocks, so the same on any number of threads)
// and r a ridge of kRidge times the largest diagonal entry of G_AA. The ridge keeps targets
// that are nearly alike (or equal, or equal to the base mesh) from getting wild weights of
// opposite signs: their weights share what they explain instead. A frame that is a target
// gets weight 1 on itself and 0 elsewhere, so it plays as loaded. Weights may be negative
// or above 1; glTF allows any.
//
// Memory: the Gram matrix, frames^2 doubles (720 KB for 300 frames), and during its sums one
// partial matrix per block of vertices of up to kGramPartials.
#include "mesh/VorMesh.h"

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace solved {

// The ridge, relative to the largest squared offset of the active targets: small enough that
// a frame's error changes only in float rounding, large enough that equal targets stay tame.
inline constexpr double kRidge = 1e-9;
// Most frames a solve takes: the Gram matrix of more would take more than half a gigabyte.
inline constexpr int32_t kMaxFrames = 8192;

// Gram matrix of the frames' offsets from the base: At(i, j) = sum over the coordinates of
// d_i * d_j. A null frame (missing) has an all-zero row and column.
class TGram {
  public:
    TGram() = default;
    explicit TGram(int32_t count)
        : count_(count), values_(static_cast<std::size_t>(count) * static_cast<std::size_t>(count))
    {
    }
    int32_t Count() const { return count_; }
    double At(int32_t i, int32_t j) const { return values_[Index(i, j)]; }
    double& At(int32_t i, int32_t j) { return values_[Index(i, j)]; }

  private:
    std::size_t Index(int32_t i, int32_t j) const
    {
        return static_cast<std::size_t>(i) * static_cast<std::size_t>(count_) +
               static_cast<std::size_t>(j);
    }
    int32_t count_ = 0;
    std::vector<double> values_;
};

// Frames are given as objects, one per frame, null where a frame is missing; every present
// one must have the base object's vertex count (callers check it). Computed on the shared
// thread pool.
TGram FrameGram(const TVorMeshObject& base, std::span<const TVorMeshObject* const> frames);

// The targets frame f is solved over: all of them, or with maxActive > 0 and more targets the
// maxActive nearest to f in frame number (the earlier one of two as near), ascending.
std::vector<int32_t> ActiveTargets(std::span<const int32_t> targets, int32_t f, int32_t maxActive);

// Every frame's weights over the targets.
struct TWeightTable {
    std::vector<int32_t> Targets; // frame numbers, ascending
    int32_t Frames = 0;
    int32_t MaxActive = 0; // 0: every target active in every frame
    // Frames rows of Targets.size() weights; 0 for a target not active in the frame.
    std::vector<float> Weights;

    std::span<const float> Row(int32_t f) const
    {
        return {Weights.data() + static_cast<std::size_t>(f) * Targets.size(), Targets.size()};
    }
};

// Each frame's least-squares weights over targets (ascending frame numbers with present
// frames) by the rule above. A missing frame's row is the straight-line blend of the rows of
// the present frames around it (held before the first and after the last), as a LINEAR
// weights track plays a time without a key of its own.
TWeightTable SolveWeights(const TGram& gram, std::span<const TVorMeshObject* const> frames,
                          std::vector<int32_t> targets, int32_t maxActive);

// Frame f's vertices first .. first + out.size() - 1 drawn with its row of weights (the rule
// above), from the objects of the targets.
void DrawSolvedFrame(const TVorMeshObject& base, std::span<const TVorMeshObject* const> frames,
                     const TWeightTable& table, int32_t f, int32_t first, std::span<Vec3> out);
// The same for one per-vertex list of every object (positions or normals): base and targets
// give the lists, each at least first + out.size() long.
void DrawSolvedList(const Vec3* base, std::span<const Vec3* const> targets,
                    std::span<const float> weights, int32_t first, std::span<Vec3> out);

// How far frame f as drawn lies from the frame as loaded: the mean over all vertices of
// |dx| + |dy| + |dz| (a float32 sum in vertex order, as the interpolation error adds) and
// the worst vertex (the largest straight-line distance, as WorstVertexDeviation measures).
// With stopAbove, the measuring may stop once one vertex strays farther than it: Worst is
// then above stopAbove and Mean only a lower bound.
struct TFrameFit {
    float Mean = 0.0f;
    float Worst = 0.0f;
    float LargestSum = 0.0f; // the largest |dx| + |dy| + |dz| of one vertex
};
TFrameFit FrameFit(const TVorMeshObject& base, std::span<const TVorMeshObject* const> frames,
                   const TWeightTable& table, int32_t f,
                   float stopAbove = std::numeric_limits<float>::infinity());

// Per vertex of frame f: |dx| + |dy| + |dz| (mean measure) or the straight-line distance.
void SolvedVertexDistances(const TVorMeshObject& base,
                           std::span<const TVorMeshObject* const> frames, const TWeightTable& table,
                           int32_t f, bool worst, std::vector<float>& out);

} // namespace solved
