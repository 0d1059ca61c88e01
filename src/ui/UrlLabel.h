#pragma once
// The hyperlink label: after its click handlers have run it opens the address it holds with
// the system's default handler; an empty address opens nothing. A local page that no program
// opens is shown in the program's own viewer (LocalViewer); when nothing can open it,
// OpenFailureDisplay (the window's message box) is told which file or address that was.
#include "ui/ClickLabel.h"

#include <QString>
#include <QUrl>

#include <functional>

class TUrlLabel : public TClickLabel {
    Q_OBJECT
  public:
    explicit TUrlLabel(const QString& text, QWidget* parent = nullptr);

    QString URL;

    // How addresses are opened, program-wide; QDesktopServices::openUrl unless replaced
    // (tests record the addresses instead of starting a browser). False: nothing opened it.
    static std::function<bool(const QUrl&)>& Opener();
    // Shows a local page that nothing else opened (the program's own viewer); false when it
    // could not either. None: the failure message is shown at once.
    static std::function<bool(const QUrl&)>& LocalViewer();
    // Shows the message when an address could not be opened; none: nothing is shown.
    static std::function<void(const QString&)>& OpenFailureDisplay();
    // "The file PATH could not be opened: ..." or "The address URL could not be opened: ...".
    static QString OpenFailureMessage(const QUrl& url);
    // A local path or an address with a scheme, as the label holds it.
    static QUrl AddressToUrl(const QString& address);

    // Opens the address the label holds, as a click does after its handlers.
    void OpenAddress();

  protected:
    void AfterClick() override { OpenAddress(); }
};
