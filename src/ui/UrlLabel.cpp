/*
 * Opens a web address or a local file through functions that the program can replace. OpenAddress
 * tries the opener first, then the viewer for local files, and shows a message only when these
 * fail. The three functions are static and shared by all labels; viewer and display start empty,
 * which skips their step.
 */
#include "ui/UrlLabel.h"

#include <QDesktopServices>

TUrlLabel::TUrlLabel(const QString& text, QWidget* parent) : TClickLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
}

std::function<bool(const QUrl&)>& TUrlLabel::Opener()
{
    static std::function<bool(const QUrl&)> opener = [](const QUrl& url) {
        return QDesktopServices::openUrl(url);
    };
    return opener;
}

std::function<bool(const QUrl&)>& TUrlLabel::LocalViewer()
{
    static std::function<bool(const QUrl&)> viewer;
    return viewer;
}

std::function<void(const QString&)>& TUrlLabel::OpenFailureDisplay()
{
    static std::function<void(const QString&)> display;
    return display;
}

QString TUrlLabel::OpenFailureMessage(const QUrl& url)
{
    if (url.isLocalFile())
        return QStringLiteral("The file %1 could not be opened: no program on this computer "
                              "opens it. Open it with a web browser.")
            .arg(url.toLocalFile());
    return QStringLiteral("The address %1 could not be opened: no web browser was found. "
                          "Enter it in a web browser.")
        .arg(url.toString());
}

QUrl TUrlLabel::AddressToUrl(const QString& address)
{
    // C:/Tarvo/index.html parses with the one-letter scheme "c", really a drive, so a scheme of
    // length 1 also counts as a file path.
    const QUrl url(address);
    // A path such as /home/me/Tarvo/Help/index.html has no scheme of its own.
    if (url.scheme().isEmpty() || url.scheme().size() == 1) return QUrl::fromLocalFile(address);
    return url;
}

void TUrlLabel::OpenAddress()
{
    if (URL.isEmpty()) return;
    const auto& open = Opener();
    if (!open) return;
    const QUrl url = AddressToUrl(URL);
    if (open(url)) return;
    if (url.isLocalFile() && LocalViewer() && LocalViewer()(url)) return;
    if (OpenFailureDisplay()) OpenFailureDisplay()(OpenFailureMessage(url));
}
