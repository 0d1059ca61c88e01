#pragma once
// The choice beside "4. Auto Optimize" of how the command picks the key frames: the greedy
// pass (the default), the fewest key frames for the slide bar's tolerance, at most N key
// frames, or the worst vertex within a share of the figure's size. The choice and its value
// are remembered between runs (QSettings).
#include "project/KeyModes.h"

#include <QObject>

#include <optional>

class QComboBox;
class QDoubleSpinBox;
class QSpinBox;
class QWidget;

class TKeyModeChoice : public QObject {
  public:
    // The controls on page: the mode list at (x, y), the value below it.
    TKeyModeChoice(QWidget* page, int x, int y);

    TKeyMode Mode() const;
    // Runs the chosen mode on app; the tolerance to draw in the error strip, when the mode has
    // one in the strip's measure.
    std::optional<float> Run(TTarvo_Application& app, int sliderPosition) const;

  private:
    void ShowValue();
    void Remember() const;

    QComboBox* KeyMode_cb = nullptr;
    QSpinBox* MaxKeys_sb = nullptr;
    QDoubleSpinBox* MaxDeviation_sb = nullptr;
};
