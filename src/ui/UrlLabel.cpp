#include "ui/UrlLabel.h"

#include <QDesktopServices>

TUrlLabel::TUrlLabel(const QString& text, QWidget* parent) : TClickLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
}

std::function<void(const QUrl&)>& TUrlLabel::Opener()
{
    static std::function<void(const QUrl&)> opener = [](const QUrl& url) {
        QDesktopServices::openUrl(url);
    };
    return opener;
}

QUrl TUrlLabel::AddressToUrl(const QString& address)
{
    const QUrl url(address);
    // A path such as /home/me/Tarvo/Help/index.html has no scheme of its own.
    if (url.scheme().isEmpty() || url.scheme().size() == 1) return QUrl::fromLocalFile(address);
    return url;
}

void TUrlLabel::AfterClick()
{
    if (URL.isEmpty()) return;
    if (const auto& open = Opener()) open(AddressToUrl(URL));
}
