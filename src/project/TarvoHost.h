#pragma once
// What the project object asks of the user interface, and nothing more. The desktop program
// implements it with the value prompt dialog and the main window, tarvo-batch answers
// non-interactively, tests script the answers and record every call.
#include <string>

class TTarvoHost {
  public:
    virtual ~TTarvoHost() = default;
    // Asks for a text value; true for "Ok". value receives the entered text either way.
    virtual bool PromptValue(const std::string& caption, const std::string& message,
                             std::string& value) = 0;
    // A question with "Ok" and "Cancel"; true for "Ok".
    virtual bool ConfirmMessage(const std::string& caption, const std::string& message) = 0;
    // A question whose two buttons say what each answer does; true for yes. Hosts without
    // such buttons ask it as a ConfirmMessage.
    virtual bool AskQuestion(const std::string& caption, const std::string& message,
                             const std::string& /*yes*/, const std::string& /*no*/)
    {
        return ConfirmMessage(caption, message);
    }
    // A note with "Ok" alone.
    virtual void NoteMessage(const std::string& caption, const std::string& message) = 0;
    // The plain message box (text and an Ok button).
    virtual void ShowMessage(const std::string& text) = 0;
    // A warning: the work goes on with something left out or set right. The window shows it
    // as the plain message box; tarvo-batch prints it unless told to be quiet and keeps it for
    // its --json answer.
    virtual void Warn(const std::string& text) { ShowMessage(text); }
    // The main window's progress bar.
    virtual void SetProgressRange(int minimum, int maximum) = 0;
    virtual void SetProgressPosition(int position) = 0;
    virtual int ProgressPosition() const = 0;
    // Repaint the window at once (input is not processed).
    virtual void RepaintNow() = 0;
    // How far work is that the window shows no progress of (the optimizer): done of total
    // steps, done == total at its end. The window ignores it; the batch tool draws it.
    virtual void ReportProgress(int /*done*/, int /*total*/) {}
};

// One stretch of work on the host's progress bar. The bar counts 0..steps (at least one step:
// an empty range would show an endless busy animation) and goes back to rest, position 0, when
// the guard goes, whether the work ended in success or in an error.
class TProgressGuard {
  public:
    TProgressGuard(TTarvoHost& host, int steps) : host_(host)
    {
        host_.SetProgressRange(0, steps > 0 ? steps : 1);
    }
    ~TProgressGuard() { host_.SetProgressPosition(0); }
    TProgressGuard(const TProgressGuard&) = delete;
    TProgressGuard& operator=(const TProgressGuard&) = delete;

    // Shows position and draws the window at once.
    void Show(int position)
    {
        host_.SetProgressPosition(position);
        host_.RepaintNow();
    }
    void Step() { Show(host_.ProgressPosition() + 1); }

  private:
    TTarvoHost& host_;
};
