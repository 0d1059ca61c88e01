#pragma once
// The ways beside "4. Auto Optimize" of choosing the key frames, as commands on the project:
// the fewest key frames for the slide bar's tolerance, a budget of key frames, and a tolerance
// for the worst vertex in % of the figure's size. Each requires a mesh and every frame
// (the messages of Auto Optimize), switches on exactly the key frames it finds and leaves the
// greedy Auto Optimize untouched.
#include "project/TTarvo_Application.h"

#include <cstdint>
#include <vector>

enum class TKeyMode : uint8_t {
    AutoOptimize, // the greedy pass
    Fewest,       // the fewest key frames for the same tolerance
    Budget,       // at most a number of key frames, the largest error smallest
    MaxDeviation, // the fewest key frames keeping every vertex within a share of the size
};

// Switches on exactly the given frames (others off); missing frames are left alone.
void TurnOnOnly(TTarvo_Application& app, const std::vector<int32_t>& keys);

// The fewest key frames keeping every frame's error within the slide bar's tolerance (the
// same measure and float arithmetic as Auto Optimize). Returns the tolerance.
float FewestKeysCommand(TTarvo_Application& app, int32_t sliderPosition);

// At most maxKeys key frames (the first and the last frame included; at least 2) whose largest
// error is the smallest possible. With a slide bar position (0..100; negative for none) the
// fewest key frames for its tolerance are taken instead when they are no more. Returns the
// largest error of the key frames chosen.
float BudgetCommand(TTarvo_Application& app, int32_t maxKeys, int32_t sliderPosition = -1);

// The fewest key frames keeping the worst vertex of every frame within percent % of the
// figure's size (FigureSize). Returns that distance in OBJ units. A negative or non-finite
// percent is refused with "The deviation must be a percentage of at least 0", a figure whose
// size is 0 (all vertices at one point) with a message saying so.
float MaxDeviationCommand(TTarvo_Application& app, float percent);

// With solved weights (SolvedTargets.h: each frame solved over all targets), the same choices
// for that model: Weights becomes Solved and exactly the targets found are switched on.
// The fewest for the slide bar's tolerance (returns it); at most maxKeys, with a slide bar
// position (0..100, negative for none) fewer where its tolerance is met sooner (returns the
// largest mean error); every vertex within percent % of the figure's size (returns that
// distance; refused as MaxDeviationCommand refuses).
float SolvedFewestCommand(TTarvo_Application& app, int32_t sliderPosition);
float SolvedBudgetCommand(TTarvo_Application& app, int32_t maxKeys, int32_t sliderPosition = -1);
float SolvedMaxDeviationCommand(TTarvo_Application& app, float percent);
