#pragma once
// The window's commands that are pure logic: the desktop program only shows their results,
// tarvo-batch and the tests call them directly. Questions go through the project's host.
#include "project/TTarvo_Application.h"

#include <cstdint>
#include <string>
#include <vector>

// One row per entry of Frames: the frame number, four spaces, then [ON], [OFF] or [Empty].
std::vector<std::string> FrameListRows(const TTarvo_Application& app);
// The reduction percentage, '%' and a line feed ("34%\n").
std::string ReductionLabelText(const TTarvo_Application& app);

// selected has one entry per row of the frame list (shorter means the rest are unselected).
void TurnOnSelectedCommand(TTarvo_Application& app, const std::vector<bool>& selected);
void TurnOffSelectedCommand(TTarvo_Application& app, const std::vector<bool>& selected);
// Prompts for N; with a selection every N-th selected frame on and the other selected off,
// without one TurnOnEveryN.
void TurnOnEveryNCommand(TTarvo_Application& app, const std::vector<bool>& selected);

// Prompt for a value, then SetName / Weld / SetScale. Nothing happens on Cancel.
void AssignNameCommand(TTarvo_Application& app);
void WeldCommand(TTarvo_Application& app);
void ScaleCommand(TTarvo_Application& app);

// Whole part of 100 * fourth root of (position / 100).
int32_t DetailToQuality(int32_t position);
// "4. Auto Optimize" with the slide bar at sliderPosition (0..100). Returns the tolerance the
// frames were measured against.
float AutoOptimizeCommand(TTarvo_Application& app, int32_t sliderPosition);
