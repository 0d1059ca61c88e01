#pragma once
// The project's frames with solved weights (SolvedWeights.h): the weights of the key frames as
// they are, kept until the key frames or the frames change; the choice of targets as a
// command; a frame's positions and normals as the preview draws them. Every place that shows
// or writes a frame under solved weights (the error table, the preview, the glTF export)
// draws it through DrawSolvedList with these weights, so all show the same frame.
#include "project/SolvedTargets.h"
#include "project/TTarvo_Application.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The frames' objects for solving: null for a missing frame, one without an object, or one
// whose vertex count differs from the base object's.
std::vector<const TVorMeshObject*> SolvableFrames(const TTarvo_Application& app);

// What TTarvo_Application::SolvedWeights keeps: the Gram matrix of the frames as they were
// and the weights of the key frames as they were.
class TSolvedCache {
  public:
    std::shared_ptr<const solved::TWeightTable> Weights(const TTarvo_Application& app);
    std::shared_ptr<const solved::TGram> Gram(const TTarvo_Application& app);

  private:
    std::shared_ptr<const solved::TGram> GramLocked(const TTarvo_Application& app);

    std::mutex mutex_;
    std::vector<uint64_t> gramKey_; // the objects and vertex lists the Gram matrix summed
    std::shared_ptr<const solved::TGram> gram_;
    std::vector<int32_t> targets_;
    int32_t maxActive_ = -1;
    std::shared_ptr<const solved::TWeightTable> weights_;
};

// Sets Weights to Solved and switches on exactly the targets ChooseTargets finds for goal
// (MaxActive from the project), after the checks of Auto Optimize (a mesh, every frame).
// Returns their weights.
std::shared_ptr<const solved::TWeightTable>
ChooseSolvedTargetsCommand(TTarvo_Application& app, const solved::TChoiceGoal& goal);

// Computes the smoothing normals of the base object and of every target that has none yet
// (frames are stored without them), as the preview needs them to draw smooth; a target whose
// normals cannot be made stays without (the frame is then drawn flat).
void EnsureTargetNormals(TTarvo_Application& app, const solved::TWeightTable& table);

// Frame f's positions as played with the weights (f past the rows plays the last row, before
// them the base mesh), and with normals (not null) its normals the same way when the base
// object and every target have them (else normals is left empty). False when a target cannot
// be drawn (no object, another vertex count).
bool SolvedFrameLists(const TTarvo_Application& app, const solved::TWeightTable& table, int32_t f,
                      std::vector<Vec3>& positions, std::vector<Vec3>* normals);
