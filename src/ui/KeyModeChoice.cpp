// The key-frame mode list and its value, kept in the user's settings.
#include "ui/KeyModeChoice.h"

#include "project/WindowCommands.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSettings>
#include <QSpinBox>

namespace {

// These names are the keys in the user's stored settings: renaming one makes the remembered choice
// fall back to its default.
constexpr const char* kModeKey = "KeyFrames/Mode";
constexpr const char* kMaxKeysKey = "KeyFrames/MaxKeys";
constexpr const char* kMaxDeviationKey = "KeyFrames/MaxDeviationPercent";
constexpr const char* kWeightsKey = "KeyFrames/Weights";

// QSettings cannot be copied, so the object is built directly in the return statement. Reading and
// writing both go through here and so share one store.
QSettings Settings()
{
    return QSettings(QStringLiteral("Tarvo"), QStringLiteral("Tarvo"));
}

} // namespace

// The page is the parent of this object and of the four controls, so it deletes them all. The
// constructor builds the controls, restores their values and only then connects the signals.
TKeyModeChoice::TKeyModeChoice(QWidget* page, int x, int y) : QObject(page)
{
    KeyMode_cb = new QComboBox(page);
    KeyMode_cb->setObjectName(QStringLiteral("KeyMode_cb"));
    // In the order of TKeyMode.
    KeyMode_cb->addItems({QStringLiteral("Greedy pass"), QStringLiteral("Fewest key frames"),
                          QStringLiteral("At most N key frames"),
                          QStringLiteral("Worst vertex within")});
    KeyMode_cb->setGeometry(x, y, 146, 20);
    // In a newcomer's words: what each choice keeps, and what it is tuned by.
    const char* const modeHints[] = {
        "The quick choice Tarvo has always made: it walks through the frames and keeps a frame "
        "as a key frame wherever blending would stray too far. The slide bar sets how far.",
        "The fewest key frames that keep every frame as close as the slide bar asks (a smaller "
        "file for the same look; takes longer).",
        "Exactly as many key frames as you give, placed where they matter most: the animation's "
        "largest error is then as small as that many can make it.",
        "The fewest key frames that keep every single point of the figure within the given "
        "share of the figure's size (its largest side) of where it was posed: what you see, "
        "not an average."};
    // One hint per list entry: an entry added to the list needs its hint in the array too, or this
    // loop reads past the array's end.
    for (int i = 0; i < KeyMode_cb->count(); ++i)
        KeyMode_cb->setItemData(i, QString::fromLatin1(modeHints[i]), Qt::ToolTipRole);
    KeyMode_cb->setToolTip(QStringLiteral(
        "How \"4. Auto Optimize\" picks the key frames: the frames exported as they are; every "
        "other frame is drawn as the blend of the key frames around it. Greedy pass: the quick "
        "choice, set by the slide bar. Fewest key frames: as few as the slide bar allows. At "
        "most N key frames: the number you give. Worst vertex within: no point of the figure "
        "strays more than the percent you give."));
    MaxKeys_sb = new QSpinBox(page);
    MaxKeys_sb->setObjectName(QStringLiteral("MaxKeys_sb"));
    MaxKeys_sb->setRange(2, 1000000);
    // The same place as MaxDeviation_sb below; ShowValue shows at most one of the two.
    MaxKeys_sb->setGeometry(x, y + 20, 80, 18);
    MaxKeys_sb->setToolTip(QStringLiteral("The most key frames, the first and last included"));
    MaxDeviation_sb = new QDoubleSpinBox(page);
    MaxDeviation_sb->setObjectName(QStringLiteral("MaxDeviation_sb"));
    MaxDeviation_sb->setRange(0.0, 100.0);
    MaxDeviation_sb->setDecimals(2);
    MaxDeviation_sb->setSingleStep(0.1);
    MaxDeviation_sb->setSuffix(QStringLiteral(" %"));
    MaxDeviation_sb->setGeometry(x, y + 20, 80, 18);
    MaxDeviation_sb->setToolTip(QStringLiteral("How far any vertex may stray, in % of the figure's "
                                               "size (the largest side of its bounding box)"));

    Weights_cb = new QComboBox(page);
    Weights_cb->setObjectName(QStringLiteral("Weights_cb"));
    // In the order of TWeightsMode.
    Weights_cb->addItems({QStringLiteral("Blend"), QStringLiteral("Solved")});
    // Two pixels right of the 80-pixel value field, and ending level with the mode list: 82 + 64 =
    // 146.
    Weights_cb->setGeometry(x + 82, y + 20, 64, 18);
    Weights_cb->setToolTip(QStringLiteral(
        "Weights. Blend: a frame between key frames plays as the blend of the two around it, as "
        "every format plays it. Solved: each frame's weights are solved over all key frames, "
        "which holds the same quality with fewer of them; the choices above then pick the key "
        "frames for it. Solved weights are written to glTF only; the other formats play the "
        "blend."));

    // Restored before the signals are connected. Otherwise setting the mode would call Remember
    // while the fields below still hold their initial values, and those would overwrite the stored
    // ones before they are read.
    const QSettings settings = Settings();
    const int mode = settings.value(kModeKey, 0).toInt();
    // A stored index outside the list, say 7, falls back to the first entry.
    KeyMode_cb->setCurrentIndex(mode >= 0 && mode < KeyMode_cb->count() ? mode : 0);
    // The spin boxes clamp what they are given to their range: a stored 1 becomes 2 here.
    MaxKeys_sb->setValue(settings.value(kMaxKeysKey, 10).toInt());
    MaxDeviation_sb->setValue(settings.value(kMaxDeviationKey, 1.0).toDouble());
    Weights_cb->setCurrentIndex(settings.value(kWeightsKey, 0).toInt() == 1 ? 1 : 0);
    // Called by hand because the index change above had no listener yet.
    ShowValue();
    connect(KeyMode_cb, &QComboBox::currentIndexChanged, this, [this] {
        ShowValue();
        Remember();
    });
    connect(MaxKeys_sb, &QSpinBox::valueChanged, this, [this] { Remember(); });
    connect(MaxDeviation_sb, &QDoubleSpinBox::valueChanged, this, [this] { Remember(); });
    connect(Weights_cb, &QComboBox::currentIndexChanged, this, [this] {
        Remember();
        // An empty std::function throws when called, hence the test. The restore in the
        // constructor never gets here, so the starting choice has to be read through Weights().
        if (WeightsChanged) WeightsChanged(Weights());
    });
}

TKeyMode TKeyModeChoice::Mode() const
{
    // The cast holds only while the list and the enum keep the same order. The index is also what
    // Remember stores, so reordering both would change the meaning of settings already saved.
    return static_cast<TKeyMode>(KeyMode_cb->currentIndex());
}

TWeightsMode TKeyModeChoice::Weights() const
{
    return Weights_cb->currentIndex() == 1 ? TWeightsMode::Solved : TWeightsMode::Neighbours;
}

std::optional<float> TKeyModeChoice::Run(TTarvo_Application& app, int sliderPosition) const
{
    // Set before any command runs and for every mode; the greedy command is the same call for both
    // weights, so this is the only place where the choice reaches it.
    app.Weights = Weights();
    if (app.Weights == TWeightsMode::Solved) {
        switch (Mode()) {
        case TKeyMode::AutoOptimize:
            break;
        case TKeyMode::Fewest:
            return SolvedFewestCommand(app, sliderPosition);
        case TKeyMode::Budget:
            SolvedBudgetCommand(app, MaxKeys_sb->value());
            return std::nullopt;
        case TKeyMode::MaxDeviation:
            // Passed as the percentage shown, not as a fraction: 1.00 % goes in as 1.0.
            SolvedMaxDeviationCommand(app, static_cast<float>(MaxDeviation_sb->value()));
            return std::nullopt;
        }
        // Reached from the greedy case's break; the other cases have returned.
        return AutoOptimizeCommand(app, sliderPosition);
    }
    switch (Mode()) {
    case TKeyMode::AutoOptimize:
        break;
    case TKeyMode::Fewest:
        return FewestKeysCommand(app, sliderPosition);
    case TKeyMode::Budget:
        BudgetCommand(app, MaxKeys_sb->value());
        return std::nullopt;
    case TKeyMode::MaxDeviation:
        MaxDeviationCommand(app, static_cast<float>(MaxDeviation_sb->value()));
        return std::nullopt;
    }
    return AutoOptimizeCommand(app, sliderPosition);
}

void TKeyModeChoice::ShowValue()
{
    // A hidden field keeps its value, so switching the mode away and back brings the same number
    // up again.
    MaxKeys_sb->setVisible(Mode() == TKeyMode::Budget);
    MaxDeviation_sb->setVisible(Mode() == TKeyMode::MaxDeviation);
}

// Writes all four values whichever one changed, the hidden field's included, so the stored set
// matches the controls.
void TKeyModeChoice::Remember() const
{
    QSettings settings = Settings();
    settings.setValue(kModeKey, KeyMode_cb->currentIndex());
    settings.setValue(kMaxKeysKey, MaxKeys_sb->value());
    settings.setValue(kMaxDeviationKey, MaxDeviation_sb->value());
    settings.setValue(kWeightsKey, Weights_cb->currentIndex());
}
