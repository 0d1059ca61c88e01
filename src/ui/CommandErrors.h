#pragma once
// The application's general error handling: an error that ends a command is shown as its
// message text in a message box and the program goes on with the next event. An error whose
// text is empty ends its command silently (the command has already told the user why).
#include <QApplication>
#include <QString>

#include <exception>
#include <functional>

// How the message is shown, program-wide. A plain message box until the main window routes it
// through its own dialogs.
std::function<void(const QString&)>& CommandErrorDisplay();

// Shows the text of an error that ended a command; an empty text shows nothing.
void ReportCommandMessage(const QString& text);
void ReportCommandError(const std::exception& error);
void ReportUnknownCommandError();

// Runs one command handler; whatever it raises is reported and goes no further, so no error
// ever unwinds through the toolkit's own event code.
template <class Handler> void RunCommand(Handler&& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        ReportCommandError(error);
    } catch (...) {
        ReportUnknownCommandError();
    }
}

// The last line of defence for handlers that are not wrapped by RunCommand.
class TTarvoGuiApplication : public QApplication {
    Q_OBJECT
  public:
    TTarvoGuiApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
