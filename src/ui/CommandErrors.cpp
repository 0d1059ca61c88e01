/*
 * Turns an exception that ended a command into one message through a replaceable display function,
 * which both the explicit reporters and the application's event dispatch end up calling.
 */
#include "ui/CommandErrors.h"

#include <QMessageBox>

std::function<void(const QString&)>& CommandErrorDisplay()
{
    // Built on the first call and returned by reference, so assigning to the result replaces the
    // display for every later report.
    static std::function<void(const QString&)> display = [](const QString& text) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Tarvo"), text, QMessageBox::Ok,
                        QApplication::activeWindow());
        box.exec();
    };
    return display;
}

void ReportCommandMessage(const QString& text)
{
    if (text.isEmpty()) return;
    // An empty function assigned as the display silences reports instead of throwing on the call.
    if (const auto& display = CommandErrorDisplay()) display(text);
}

void ReportCommandError(const std::exception& error)
{
    ReportCommandMessage(QString::fromStdString(error.what()));
}

void ReportUnknownCommandError()
{
    if (const auto& display = CommandErrorDisplay())
        display(QStringLiteral("The command failed with an error of unknown kind"));
}

TTarvoGuiApplication::TTarvoGuiApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TTarvoGuiApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ReportCommandError(error);
    } catch (...) {
        ReportUnknownCommandError();
    }
    // Reached only after an exception: the event counts as not handled.
    return false;
}
