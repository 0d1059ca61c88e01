// The press effect on the window's own labels, with a fake time of day instead of waiting.
#include "UiTestSupport.h"

#include "ui/PressEffect.h"

namespace tarvo_ui_test {
namespace {

constexpr double kMillisecond = 1.0 / 86400000.0;

class PressEffectTest : public WindowTest {
  protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        Effect = Form->PressEffect();
        Effect->TimeOfDay = [this] { return Now; };
    }
    QColor ColorOf(const char* name) const { return TLabelPressEffect::FontColor(Find(name)); }
    void Press(const char* name)
    {
        QLabel* label = Find(name);
        QTest::mousePress(label, Qt::LeftButton, {}, label->rect().center());
    }
    void Release(const char* name)
    {
        QLabel* label = Find(name);
        QTest::mouseRelease(label, Qt::LeftButton, {}, label->rect().center());
    }

    TLabelPressEffect* Effect = nullptr;
    double Now = 0.5; // noon
};

const QColor kGrey(128, 128, 128);

TEST_F(PressEffectTest, PressTurnsGreyAndReleaseRestoresTheLabelsOwnColour)
{
    // Label1 is the Introduction page's own label (white), Label3 another page's (black).
    Press("Label1");
    EXPECT_EQ(ColorOf("Label1"), kGrey);
    Now += 3 * kMillisecond;
    Release("Label1");
    EXPECT_EQ(ColorOf("Label1"), QColor(Qt::white));

    Press("Label3");
    EXPECT_EQ(ColorOf("Label3"), kGrey);
    Release("Label3"); // the click switches to Mesh Import first, then the colour comes back
    EXPECT_EQ(ShownPage(), Form->TabSheet3);
    EXPECT_EQ(ColorOf("Label3"), QColor(Qt::black));
    // On the Mesh Import page its own label is the white one.
    EXPECT_EQ(ColorOf("Label11"), QColor(Qt::white));
}

TEST_F(PressEffectTest, TimerRestoresALabelHeldLongerThanTenMilliseconds)
{
    EXPECT_TRUE(Effect->ButtonOffTimer.isActive());
    EXPECT_EQ(Effect->ButtonOffTimer.interval(), 1000);

    Press("Label4");
    Now += 9 * kMillisecond;
    Effect->ButtonOffTimerTimer();
    EXPECT_EQ(ColorOf("Label4"), kGrey) << "held for 9 ms: not yet";
    Now += 2000 * kMillisecond;
    Effect->ButtonOffTimerTimer();
    EXPECT_EQ(ColorOf("Label4"), QColor(Qt::black)) << "restored while the button is held";
    // The mouse-up (refused page: no mesh yet) restores the same colour again.
    Release("Label4");
    EXPECT_EQ(ColorOf("Label4"), QColor(Qt::black));
    EXPECT_EQ(Dialogs->Messages, QStringList{"There is no mesh loaded or it is invalid"});
}

TEST_F(PressEffectTest, PressAcrossMidnightCountsAsLongPast)
{
    Now = 1.0 - 2 * kMillisecond; // 23:59:59.998
    Press("Label5");
    Now = 3 * kMillisecond; // 00:00:00.003, five milliseconds later
    Effect->ButtonOffTimerTimer();
    EXPECT_EQ(ColorOf("Label5"), QColor(Qt::black));
}

TEST_F(PressEffectTest, CommandWithAModalDialogStaysGreyUntilTheTick)
{
    Click("Label3");
    QColor whileOpen;
    Prompts.WhileOpen = [&](TTarvo_GetValue_Form&) { whileOpen = ColorOf("Label32"); };
    // No mesh: "1. Assign a name" refuses before any prompt, so use a mesh.
    MakeWalk(2, 60);
    BrowseBaseMesh();
    Prompts.Answer(false);
    Click("Label32");
    EXPECT_EQ(whileOpen, kGrey);
    EXPECT_EQ(ColorOf("Label32"), QColor(Qt::black));
}

TEST_F(PressEffectTest, SecondPressBeforeReleaseKeepsTheOriginalColour)
{
    QLabel* label = Find("Label1");
    QTest::mousePress(label, Qt::LeftButton, {}, label->rect().center());
    QTest::mousePress(label, Qt::RightButton, {}, label->rect().center());
    QTest::mouseRelease(label, Qt::RightButton, {}, label->rect().center());
    EXPECT_EQ(ColorOf("Label1"), QColor(Qt::white));
}

TEST_F(PressEffectTest, PlainCaptionsAndValueLabelsNeverChange)
{
    Click("Label3");
    for (const char* name : {"Label103", "Label101", "AniName_Label", "Scale_Label"}) {
        const QColor before = ColorOf(name);
        Press(name);
        EXPECT_EQ(ColorOf(name), before) << name;
        Release(name);
    }
    // Every label of the window has a state; the one at each label's Tag is its own.
    for (QLabel* label : Form->findChildren<QLabel*>()) {
        if (label->window() != Form.get()) continue;
        const int tag = label->property("Tag").toInt();
        ASSERT_LT(tag, static_cast<int>(Effect->PressStates.size()));
        EXPECT_EQ(Effect->PressStates[static_cast<std::size_t>(tag)]->Label, label);
    }
}

} // namespace
} // namespace tarvo_ui_test
