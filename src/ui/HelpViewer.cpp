/*
 * Wraps a text browser in a separate top-level window, and lets Show check the file before it
 * touches the browser or the window.
 */
#include "ui/HelpViewer.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

THelpViewer::THelpViewer(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(QStringLiteral("Tarvo Help"));
    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("HelpBrowser"));
    // Addresses outside the page (a web site) go to whatever opens them, if anything does.
    browser_->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(760, 640);
}

bool THelpViewer::Show(const QUrl& page)
{
    const QFileInfo file(page.toLocalFile());
    // toLocalFile drops the part after #, so the check sees the bare file, while setSource gets
    // the whole address.
    if (!page.isLocalFile() || !file.isFile() || !file.isReadable()) return false;
    browser_->setSource(page);
    show();
    raise();
    activateWindow();
    return true;
}
