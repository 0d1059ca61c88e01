#pragma once
// The host of tarvo-batch: answers every question with Ok and the value the options gave;
// notes and message boxes go to standard error as "tarvo-batch: TEXT" lines; the progress of
// frame loading, the optimizer and the export is drawn as a bar named after the step the
// command announced (BeginStep), on a terminal only. Warnings are kept for the --json answer.
// An answered question is a warning too (the unwelded mesh before a MAXScript export). The
// note on bump maps renamed to BMP is held until the command knows it writes a MAXScript.
// Quiet drops the bar, the notes, the answered questions and the warnings from standard
// error; message boxes stay, as some of them are the reason a command failed.
#include "batch/Progress.h"
#include "project/TarvoHost.h"

#include <string>
#include <vector>

class BatchHost : public TTarvoHost {
  public:
    explicit BatchHost(bool quiet = false);

    void SetAnswer(std::string value) { answer_ = std::move(value); }
    // Names the progress the next operation reports ("frames", "optimizer", "export").
    void BeginStep(std::string name);
    // A note of the tool's own, dropped when quiet.
    void Note(const std::string& text);
    void EndProgressLine() { bar_.Clear(); }

    bool PromptValue(const std::string&, const std::string&, std::string& value) override;
    bool ConfirmMessage(const std::string&, const std::string& message) override;
    void NoteMessage(const std::string&, const std::string& message) override;
    void ShowMessage(const std::string& text) override;
    void Warn(const std::string& text) override;
    // Every warning so far, in order.
    const std::vector<std::string>& Warnings() const { return warnings_; }
    // The held note on renamed bump maps, once, when the base mesh had one.
    void NoteRenamedBumpMaps();
    void SetProgressRange(int minimum, int maximum) override;
    void SetProgressPosition(int position) override;
    int ProgressPosition() const override { return position_; }
    void RepaintNow() override {}
    void ReportProgress(int done, int total) override;

  private:
    std::string answer_;
    std::vector<std::string> warnings_;
    bool bumpMapsRenamed_ = false;
    bool quiet_;
    TProgressBar bar_;
    std::string step_ = "working";
    int minimum_ = 0;
    int position_ = 0;
    bool positioned_ = false; // a position was set since the range: back to the minimum ends
    bool reporting_ = false;  // ReportProgress has started the bar for this step
};
