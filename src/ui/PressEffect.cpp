#include "ui/PressEffect.h"

#include "ui/ClickLabel.h"

#include <QLabel>
#include <QPalette>
#include <QTime>
#include <QVariant>
#include <QWidget>

#include <cmath>

namespace {
constexpr double kMillisecondsPerDay = 86400000.0;
constexpr double kReleaseAfterDays = 10.0 / kMillisecondsPerDay;
} // namespace

TLabelPressEffect::TLabelPressEffect(QObject* parent) : QObject(parent), TimeOfDay(SystemTimeOfDay)
{
    ButtonOffTimer.setObjectName(QStringLiteral("ButtonOffTimer"));
    ButtonOffTimer.setInterval(1000);
    connect(&ButtonOffTimer, &QTimer::timeout, this, &TLabelPressEffect::ButtonOffTimerTimer);
}

double TLabelPressEffect::SystemTimeOfDay()
{
    return QTime::currentTime().msecsSinceStartOfDay() / kMillisecondsPerDay;
}

QColor TLabelPressEffect::FontColor(const QLabel* label)
{
    return label->palette().color(QPalette::WindowText);
}

void TLabelPressEffect::SetFontColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

void TLabelPressEffect::SetUp(QWidget* window)
{
    for (QLabel* label : window->findChildren<QLabel*>()) {
        // The labels of dialogs owned by the window are not the window's own.
        if (label->window() != window) continue;
        auto state = std::make_unique<LabelPressState>();
        state->Label = label;
        label->setProperty("Tag", static_cast<int>(PressStates.size()));
        PressStates.push_back(std::move(state));
        auto* clickLabel = qobject_cast<TClickLabel*>(label);
        // A command label shows the effect unless it says otherwise ("PressEffect" false).
        const QVariant press = label->property("PressEffect");
        if (clickLabel && (!press.isValid() || press.toBool())) {
            connect(clickLabel, &TClickLabel::pressed, this,
                    [this, clickLabel] { Mastert_LabelMouseDown(clickLabel); });
            connect(clickLabel, &TClickLabel::released, this,
                    [this, clickLabel] { Mastert_LabelMouseUp(clickLabel); });
        }
    }
}

LabelPressState* TLabelPressEffect::StateOf(QLabel* label)
{
    bool ok = false;
    const int tag = label->property("Tag").toInt(&ok);
    if (!ok || tag < 0 || tag >= static_cast<int>(PressStates.size())) return nullptr;
    return PressStates[static_cast<std::size_t>(tag)].get();
}

void TLabelPressEffect::Mastert_LabelMouseDown(QLabel* label)
{
    LabelPressState* state = StateOf(label);
    if (!state) return;
    // A second press before the first was released (another mouse button) must not take the
    // grey for the label's own colour, or the label would stay grey for good.
    if (state->Released) state->SavedColor = FontColor(label);
    SetFontColor(label, PressedColor);
    state->PressTime = TimeOfDay();
    state->Released = false;
}

void TLabelPressEffect::Mastert_LabelMouseUp(QLabel* label)
{
    LabelPressState* state = StateOf(label);
    if (!state) return;
    state->Released = true;
    SetFontColor(label, state->SavedColor);
}

void TLabelPressEffect::ButtonOffTimerTimer()
{
    for (const auto& state : PressStates) {
        if (state->Released) continue;
        // The absolute difference: a press before midnight counts as long past at a tick after.
        const double elapsed = std::fabs(TimeOfDay() - state->PressTime);
        if (elapsed > kReleaseAfterDays) {
            SetFontColor(state->Label, state->SavedColor);
            state->Released = true;
        }
    }
}
