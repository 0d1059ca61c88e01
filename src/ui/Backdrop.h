#pragma once
// The picture stretched over a whole page or dialog, behind all of its other controls.
#include <QPixmap>
#include <QWidget>

class TBackdrop : public QWidget {
    Q_OBJECT
  public:
    TBackdrop(const QPixmap& picture, QWidget* container);

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPixmap picture_;
};

// Loads directory + separator + file behind every control of container. A picture that
// cannot be loaded (missing, damaged) leaves container without one: a line on standard error
// names the file, and nullptr is returned.
TBackdrop* AddBackdrop(QWidget* container, const QString& directory, const QString& file);
