#pragma once
// The window's commands that are pure logic: the desktop program only shows their results,
// tarvo-batch and the tests call them directly. Questions go through the project's host.
#include "project/FirstFrame.h"
#include "project/FrameSource.h"
#include "project/TTarvo_Application.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One row per entry of Frames: the frame number, four spaces, then [ON], [OFF] or [Empty].
std::vector<std::string> FrameListRows(const TTarvo_Application& app);
// The reduction percentage, '%' and a line feed ("34%\n").
std::string ReductionLabelText(const TTarvo_Application& app);

// The first-frame text beside the reduction ("First frame: 1001"); empty while it is 0.
std::string FirstFrameLabelText(const TTarvo_Application& app);

// Before a load into an empty frame list: the first frame is chosen anew. When the files
// start above 0 the user is asked whether to count from their lowest number ("Start at frame
// N" sets FirstFrame to it, "Keep the numbers" to 0); otherwise FirstFrame becomes 0. With
// frames stored already nothing is asked or changed.
void AskFirstFrame(TTarvo_Application& app, const TFrameSource& source);
// The message listing app.ReplacedFrames (at most ten, then "and N more"); empty when none.
std::string ReplacedFramesMessage(const TTarvo_Application& app);
// The window's "Load" after the file dialog: the files' kind from FrameSourceOf (a list it
// refuses loads nothing and asks nothing; fps numbers an MDD's samples), AskFirstFrame, then
// LoadFrames, then the message
// box of ReplacedFramesMessage when files were replaced, also when a later file failed (the
// error is rethrown after it; a failed load that stored no frame sets FirstFrame back to 0).
void LoadFramesCommand(TTarvo_Application& app, const std::vector<std::string>& files,
                       float fps = kDefaultFramesPerSecond);

// What dropping paths on the window loads: a folder, its one take (TakeInFolder); one OBJ
// file, the whole take it belongs to (TakeOfFrame); either way the base mesh is its lowest
// file and every file of it a frame. One point cache goes onto the base mesh loaded, or, with
// none loaded, onto the lowest numbered OBJ file of its stem beside it. Anything else is
// loaded as the Load dialog's list onto the base mesh loaded. Returns true when a base mesh
// was loaded (the window shows the new figure).
bool DropCommand(TTarvo_Application& app, const std::vector<std::string>& paths,
                 float fps = kDefaultFramesPerSecond);

// selected has one entry per row of the frame list (shorter means the rest are unselected).
void TurnOnSelectedCommand(TTarvo_Application& app, const std::vector<bool>& selected);
void TurnOffSelectedCommand(TTarvo_Application& app, const std::vector<bool>& selected);
// Prompts for N; with a selection every N-th selected frame on and the other selected off,
// without one TurnOnEveryN.
void TurnOnEveryNCommand(TTarvo_Application& app, const std::vector<bool>& selected);

// Prompt for a value, then SetName / Weld / SetScale. Nothing happens on Cancel.
void AssignNameCommand(TTarvo_Application& app);
// The weld threshold of the prompt's text: a decimal point or comma; throws TVorError naming
// the text when it is not one finite number.
float ReadThreshold(const std::string& text);
// Returns the number of vertices the weld merged; nullopt on Cancel.
std::optional<int32_t> WeldCommand(TTarvo_Application& app);
// "Welded: 12 vertices merged".
std::string WeldResultText(int32_t merged);
void ScaleCommand(TTarvo_Application& app);

// Who is told how to count from the first file when frame 0 is missing (None: nobody, for
// callers that serve both programs).
enum class TRemedyFor { None, Window, Batch };
// "All frames must be present for auto optimize. Frame 4 is missing." When missing is 0 and
// firstFile (the lowest file's frame number, or -1) is above 0, also that the files start
// there and how to count from it: the window's question or tarvo-batch's --first-frame auto.
std::string MissingFrameMessage(int64_t missing, int64_t firstFile, TRemedyFor remedyFor);
// Throws TVorError(MissingFrameMessage(...)) when an entry of Frames is null.
void RequireAllFramesFor(const TTarvo_Application& app, TRemedyFor remedyFor);

// Whole part of 100 * fourth root of (position / 100).
int32_t DetailToQuality(int32_t position);
// The tolerance the key-frame searches measure against with the slide bar at sliderPosition:
// (100 - DetailToQuality) percent of LargestInterpolationError(10).
float SliderTolerance(const TTarvo_Application& app, int32_t sliderPosition);
// "4. Auto Optimize" with the slide bar at sliderPosition (0..100); a missing frame is refused
// with the remedy for remedyFor. Returns the tolerance the frames were measured against.
float AutoOptimizeCommand(TTarvo_Application& app, int32_t sliderPosition,
                          TRemedyFor remedyFor = TRemedyFor::Window);
