#pragma once
// The choice beside "4. Auto Optimize" of how the command picks the key frames: the greedy
// pass (the default), the fewest key frames for the slide bar's tolerance, at most N key
// frames, or the worst vertex within a share of the figure's size; and beside its value how
// the frames between key frames play: the blend of the two around them, or each frame's
// weights solved over all key frames (glTF). The choices and the value are remembered between
// runs (QSettings).
#include "project/KeyModes.h"

#include <QObject>

#include <functional>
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
    TWeightsMode Weights() const;
    // Runs the chosen mode on app, for the chosen weights; the tolerance to draw in the error
    // strip, when the mode has one in the strip's measure.
    std::optional<float> Run(TTarvo_Application& app, int sliderPosition) const;
    // Called with the new choice when the weights are chosen anew.
    std::function<void(TWeightsMode)> WeightsChanged;

  private:
    void ShowValue();
    void Remember() const;

    QComboBox* KeyMode_cb = nullptr;
    QSpinBox* MaxKeys_sb = nullptr;
    QDoubleSpinBox* MaxDeviation_sb = nullptr;
    QComboBox* Weights_cb = nullptr;
};
