#pragma once
// The project object's way to the user in the desktop program: questions and notes through
// the value prompt dialog, notices through the plain message box, progress on the main
// window's progress bar.
#include "project/TarvoHost.h"

#include <functional>
#include <string>
#include <vector>

class QProgressBar;
class QWidget;
class TTarvoDialogs;
class TTarvo_GetValue_Form;

class TTarvoGuiHost : public TTarvoHost {
  public:
    // The parts are looked up at each call: the window creates them after the project object.
    TTarvoGuiHost(std::function<TTarvo_GetValue_Form*()> prompt,
                  std::function<TTarvoDialogs*()> dialogs, QWidget* window,
                  std::function<QProgressBar*()> progressBar);

    bool PromptValue(const std::string& caption, const std::string& message,
                     std::string& value) override;
    bool ConfirmMessage(const std::string& caption, const std::string& message) override;
    bool AskQuestion(const std::string& caption, const std::string& message, const std::string& yes,
                     const std::string& no) override;
    void NoteMessage(const std::string& caption, const std::string& message) override;
    void ShowMessage(const std::string& text) override;
    void SetProgressRange(int minimum, int maximum) override;
    void SetProgressPosition(int position) override;
    int ProgressPosition() const override;
    void RepaintNow() override;

    // While collecting, ShowMessage keeps its texts; EndCollecting shows them as one message.
    void BeginCollecting();
    void EndCollecting();

  private:
    std::vector<std::string> collected_;
    int collecting_ = 0;
    std::function<TTarvo_GetValue_Form*()> prompt_;
    std::function<TTarvoDialogs*()> dialogs_;
    QWidget* window_;
    std::function<QProgressBar*()> progressBar_;
};

// Gathers the plain messages of one command and shows them together when it ends, however it
// ends, so a run of warnings is one message box instead of one each.
class TCollectedMessages {
  public:
    explicit TCollectedMessages(TTarvoGuiHost& host) : host_(host) { host_.BeginCollecting(); }
    ~TCollectedMessages()
    {
        try {
            host_.EndCollecting();
        } catch (...) { // nothing may leave a destructor; the command's own error still shows
        }
    }
    TCollectedMessages(const TCollectedMessages&) = delete;
    TCollectedMessages& operator=(const TCollectedMessages&) = delete;

  private:
    TTarvoGuiHost& host_;
};
