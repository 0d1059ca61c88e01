#pragma once
// The press effect of the labels that act as buttons: a label's text turns grey on mouse-down
// and gets its own colour back on mouse-up, or at the latest when the one-second housekeeping
// timer finds it pressed for more than 10 milliseconds (a command that opens a modal dialog
// keeps its label from seeing the mouse-up until the dialog closes).
#include "ui/TarvoLook.h"

#include <QColor>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QWidget;
class TClickLabel;

struct LabelPressState {
    QLabel* Label = nullptr; // not owned
    double PressTime = 0;    // time of day of the last press, as a fraction of a day
    bool Released = true;
    QColor SavedColor = Qt::black;
};

class TLabelPressEffect : public QObject {
    Q_OBJECT
  public:
    explicit TLabelPressEffect(QObject* parent = nullptr);

    // One state per label of the window, in the window's child order; each label's "Tag"
    // property holds its position. Labels that are TClickLabels show the effect.
    void SetUp(QWidget* window);
    void Start() { ButtonOffTimer.start(); }

    void Mastert_LabelMouseDown(QLabel* label);
    void Mastert_LabelMouseUp(QLabel* label);
    void ButtonOffTimerTimer();

    // The current time of day as a fraction of a day; tests replace it with a fake clock.
    std::function<double()> TimeOfDay;
    static double SystemTimeOfDay();

    static QColor FontColor(const QLabel* label);
    static void SetFontColor(QLabel* label, const QColor& color);

    QColor PressedColor{kTarvoPressedColor};
    std::vector<std::unique_ptr<LabelPressState>> PressStates;
    QTimer ButtonOffTimer;

  private:
    LabelPressState* StateOf(QLabel* label);
};
