#pragma once
// The program's own viewer of its help page, for a computer on which no web browser starts:
// a window of its own with the page and its links between its sections.
#include <QWidget>

class QTextBrowser;
class QUrl;

class THelpViewer : public QWidget {
    Q_OBJECT
  public:
    explicit THelpViewer(QWidget* parent = nullptr);
    // Shows the local file page (and the place after its #); false when it cannot be read.
    bool Show(const QUrl& page);
    QTextBrowser* Browser() const { return browser_; }

  private:
    QTextBrowser* browser_ = nullptr;
};
