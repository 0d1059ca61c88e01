#pragma once
// A label that acts as a button: emits clicked() on a left-button release inside it, before
// the mouse-up reaches the press effect (the click handler runs first).
#include <QLabel>
#include <QMouseEvent>

class TClickLabel : public QLabel {
    Q_OBJECT
  public:
    explicit TClickLabel(const QString& text, QWidget* parent = nullptr) : QLabel(text, parent) {}

  signals:
    void clicked();
    void pressed();  // mouse-down: the press effect turns the label grey
    void released(); // mouse-up after clicked(): the press effect restores the colour

  protected:
    // Runs after every handler of clicked() has returned (a hyperlink label opens its address).
    virtual void AfterClick() {}

    void mousePressEvent(QMouseEvent* event) override
    {
        emit pressed();
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            emit clicked();
            AfterClick();
        }
        emit released();
        event->accept();
    }
};
