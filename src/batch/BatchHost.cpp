/*
 * Turns the calls of a running operation into lines on standard error and one progress bar. Text
 * output clears the bar first, so that a line does not run into a half-drawn one. Progress arrives
 * in two ways, as a range with positions or as done and total, and both draw the same bar under
 * the name last given to BeginStep.
 */
#include "batch/BatchHost.h"

#include "project/TTarvo_Application.h"

#include <iostream>

BatchHost::BatchHost(bool quiet)
    : quiet_(quiet), bar_(std::cerr, !quiet && StandardErrorIsTerminal())
{
}

void BatchHost::BeginStep(std::string name)
{
    bar_.Clear();
    step_ = std::move(name);
    // Makes the next ReportProgress start a bar with the new name.
    reporting_ = false;
}

void BatchHost::Note(const std::string& text)
{
    if (quiet_) return;
    bar_.Clear();
    std::cerr << "tarvo-batch: " << text << "\n";
}

bool BatchHost::PromptValue(const std::string&, const std::string&, std::string& value)
{
    value = answer_;
    return true;
}

bool BatchHost::ConfirmMessage(const std::string&, const std::string& message)
{
    Warn(message + " Ok");
    return true;
}

void BatchHost::NoteMessage(const std::string&, const std::string& message)
{
    if (message == kBumpMapsRenamedNote) {
        bumpMapsRenamed_ = true;
        return;
    }
    Note(message);
}

void BatchHost::NoteRenamedBumpMaps()
{
    if (bumpMapsRenamed_) Note(kBumpMapsRenamedNote);
    bumpMapsRenamed_ = false;
}

void BatchHost::ShowMessage(const std::string& text)
{
    bar_.Clear();
    std::cerr << "tarvo-batch: " << text << "\n";
}

void BatchHost::Warn(const std::string& text)
{
    // Kept before Note is called, so a quiet run still records it.
    warnings_.push_back(text);
    Note(text);
}

// The window's bar: the range starts a step; the operations end theirs by going back to the
// minimum, as the window's bar then shows empty.
void BatchHost::SetProgressRange(int minimum, int maximum)
{
    minimum_ = minimum;
    positioned_ = false;
    bar_.Start(step_, maximum - minimum);
}

void BatchHost::SetProgressPosition(int position)
{
    position_ = position;
    // The minimum ends the bar only after another position: with the range 0 to 10, a first 0
    // draws an empty bar, 5 moves it and the next 0 clears it.
    if (position == minimum_ && positioned_) {
        bar_.Clear();
        positioned_ = false;
        return;
    }
    positioned_ = true;
    bar_.Update(position - minimum_);
}

void BatchHost::ReportProgress(int done, int total)
{
    if (!reporting_) {
        bar_.Start(step_, total);
        reporting_ = true;
    }
    // The end resets reporting_, so a further run in the same step starts its own bar.
    if (done >= total) {
        bar_.Clear();
        reporting_ = false;
        return;
    }
    bar_.Update(done);
}
