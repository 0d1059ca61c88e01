#pragma once
// The window's commands that are pure logic: the desktop program only shows their results,
// tarvo-batch and the tests call them directly. Questions go through the project's host.
#include "project/FirstFrame.h"
#include "project/TTarvo_Application.h"

#include <cstdint>
#include <string>
#include <vector>

// One row per entry of Frames: the frame number, four spaces, then [ON], [OFF] or [Empty].
std::vector<std::string> FrameListRows(const TTarvo_Application& app);
// The reduction percentage, '%' and a line feed ("34%\n").
std::string ReductionLabelText(const TTarvo_Application& app);

// The first-frame text beside the reduction ("First frame: 1001"); empty while it is 0.
std::string FirstFrameLabelText(const TTarvo_Application& app);

// Before a load into an empty frame list: the first frame is chosen anew. When the files
// start above 0 the user is asked whether to count from their lowest number (Ok sets
// FirstFrame to it, Cancel to 0); otherwise FirstFrame becomes 0. With frames stored already
// nothing is asked or changed.
void AskFirstFrame(TTarvo_Application& app, const std::vector<std::string>& files);
// The message listing app.ReplacedFrames (at most ten, then "and N more"); empty when none.
std::string ReplacedFramesMessage(const TTarvo_Application& app);
// The window's "Load" after the file dialog: AskFirstFrame, then ConvertObjFrames (or
// LoadDatFrames when datFiles), then the message box of ReplacedFramesMessage when files were
// replaced, also when a later file failed (the error is rethrown after it).
void LoadFramesCommand(TTarvo_Application& app, const std::vector<std::string>& files,
                       bool datFiles);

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
