#pragma once
// The hyperlink label: after its click handlers have run it opens the address it holds with
// the system's default handler; an empty address opens nothing.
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
    // (tests record the addresses instead of starting a browser).
    static std::function<void(const QUrl&)>& Opener();
    // A local path or an address with a scheme, as the label holds it.
    static QUrl AddressToUrl(const QString& address);

  protected:
    void AfterClick() override;
};
