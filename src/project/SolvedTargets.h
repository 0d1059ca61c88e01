#pragma once
// Choosing the targets for solved weights (SolvedWeights.h): the fewest frames whose offsets,
// with every frame's weights solved over them, keep every frame within a tolerance.
//
// A greedy forward choice. Each step adds the frame that leaves the smallest largest residual
// over all frames, in the least-squares sense: with R the Gram matrix of the frames' residuals
// after the targets so far (R = G at the start), adding c leaves frame f the squared residual
// R_ff - R_fc^2 / R_cc, and R takes the rank-one update R -= R_c R_c^T / R_cc. Each step costs
// frames^2 operations on the Gram matrix, never a pass over the vertices. A frame whose
// residual is below kSpanShare of its own offset is already explained and never taken (that
// keeps targets nearly alike out). After each step every frame is solved and measured
// exactly, by the tolerance's measure, in the float arithmetic the file plays; the choice
// ends at the first step where every frame is within it, or at the budget of targets. When
// every frame is explained by all targets together but some frame is not by the targets
// active in it (a limit of active targets), the frame measured farthest off is taken next.
// The steps depend on nothing but the Gram matrix: the same targets on any number of threads.
#include "project/KeySearch.h"
#include "project/SolvedWeights.h"

#include <cstdint>
#include <limits>
#include <span>

namespace solved {

inline constexpr double kSpanShare = 1e-8; // of the squared offset

struct TChoiceGoal {
    keysearch::TMeasure Measure = keysearch::TMeasure::Worst;
    // Every frame's error by Measure within it (OBJ units); infinity: no tolerance.
    float Tolerance = std::numeric_limits<float>::infinity();
    int32_t MaxTargets = 0; // at most this many targets; 0: no budget
    int32_t MaxActive = 0;  // as SolveWeights takes it
};

// The targets and every frame's weights. Frames as FrameGram takes them; gram their Gram
// matrix. Without a tolerance and a budget no target is taken. progress gets (targets so far,
// the most there can be).
TWeightTable ChooseTargets(const TVorMeshObject& base,
                           std::span<const TVorMeshObject* const> frames, const TGram& gram,
                           const TChoiceGoal& goal, const keysearch::TProgress& progress = {});

// Whether every present frame lies within tolerance by measure with the table's weights; the
// measuring stops at the first frame that does not (order: the frames most likely to fail
// first, by their residuals' squared norms in order, larger first).
bool EveryFrameWithin(const TVorMeshObject& base, std::span<const TVorMeshObject* const> frames,
                      const TWeightTable& table, keysearch::TMeasure measure, float tolerance,
                      std::span<const double> order = {});

} // namespace solved
