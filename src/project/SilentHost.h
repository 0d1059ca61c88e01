#pragma once
// A host for runs without a user: every question is answered "Ok" (a prompt with an empty
// value), notes and message boxes are dropped, the progress position is only remembered.
// Benchmarks and fuzzers drive the project object through it.
#include "project/TarvoHost.h"

#include <string>

class TSilentHost : public TTarvoHost {
  public:
    bool PromptValue(const std::string&, const std::string&, std::string& value) override
    {
        value.clear();
        return true;
    }
    bool ConfirmMessage(const std::string&, const std::string&) override { return true; }
    void NoteMessage(const std::string&, const std::string&) override {}
    void ShowMessage(const std::string&) override {}
    void SetProgressRange(int, int) override {}
    void SetProgressPosition(int position) override { position_ = position; }
    int ProgressPosition() const override { return position_; }
    void RepaintNow() override {}

  private:
    int position_ = 0;
};
