#pragma once
// The project object's way to the user in the desktop program: questions and notes through
// the value prompt dialog, notices through the plain message box, progress on the main
// window's progress bar.
#include "project/TarvoHost.h"

#include <functional>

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
    void NoteMessage(const std::string& caption, const std::string& message) override;
    void ShowMessage(const std::string& text) override;
    void SetProgressRange(int minimum, int maximum) override;
    void SetProgressPosition(int position) override;
    int ProgressPosition() const override;
    void RepaintNow() override;

  private:
    std::function<TTarvo_GetValue_Form*()> prompt_;
    std::function<TTarvoDialogs*()> dialogs_;
    QWidget* window_;
    std::function<QProgressBar*()> progressBar_;
};
