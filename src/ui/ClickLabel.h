#pragma once
// A label that acts as a button: emits clicked() on a left-button release inside it, before
// the mouse-up reaches the press effect (the click handler runs first). Tab reaches it too:
// focused from the keyboard it is underlined, and Enter or Space click it.
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

class TClickLabel : public QLabel {
    Q_OBJECT
  public:
    explicit TClickLabel(const QString& text, QWidget* parent = nullptr) : QLabel(text, parent)
    {
        setFocusPolicy(Qt::TabFocus);
    }

    // A click from the keyboard (or a shortcut): the handlers, then what follows a click.
    void Activate()
    {
        emit clicked();
        AfterClick();
    }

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
    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            event->accept();
            Activate();
            return;
        }
        QLabel::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override
    {
        QLabel::focusInEvent(event);
        const bool fromKeys =
            event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        if (fromKeys) SetUnderlined(true);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QLabel::focusOutEvent(event);
        SetUnderlined(false);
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

  private:
    void SetUnderlined(bool underlined)
    {
        QFont shown = font();
        if (shown.underline() == underlined) return;
        shown.setUnderline(underlined);
        setFont(shown);
    }
};
