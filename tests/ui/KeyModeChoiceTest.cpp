// The key-frame mode beside "4. Auto Optimize": each choice runs its search, and the choice
// and its value are there again in the next window.
#include "UiTestSupport.h"

#include "project/FrameErrors.h"
#include "project/KeyModes.h"
#include "project/KeySearch.h"
#include "project/TTarvo_Application.h"
#include "project/WindowCommands.h"
#include "project/WorstVertex.h"
#include "ui/AnimationPage.h"
#include "ui/KeyModeChoice.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>

namespace tarvo_ui_test {
namespace {

// Each mode is tested the same way: set its value, click Label68, then compare the key frames left
// in the application with the result of calling the search directly on the same frames. The steps
// build on each other, since the 5 and 100.0 entered on the way are what the second TKeyModeChoice
// must show at the end.
TEST_F(WindowTest, KeyModeChoiceRunsItsSearchAndIsRemembered)
{
    constexpr int kFrames = 24;
    MakeWalk(kFrames);
    BrowseBaseMesh();
    LoadFrames(kFrames);
    auto* mode = Find<QComboBox>("KeyMode_cb");
    auto* maxKeys = Find<QSpinBox>("MaxKeys_sb");
    auto* deviation = Find<QDoubleSpinBox>("MaxDeviation_sb");
    ASSERT_TRUE(mode && maxKeys && deviation);
    EXPECT_EQ(mode->currentIndex(), int(TKeyMode::AutoOptimize)); // the default
    EXPECT_FALSE(maxKeys->isVisible());
    EXPECT_FALSE(deviation->isVisible());
    TTarvo_Application& app = *Form->App();

    Form->Optimize_sb->setValue(80);
    Click("Label68");
    // Kept now because the next click on Label68 replaces these key frames. The slider stays at
    // 80, so both searches work to the same tolerance and their key counts can be compared; a tie
    // is allowed.
    const auto greedy = KeyFrameIndices(app);
    mode->setCurrentIndex(int(TKeyMode::Fewest));
    Click("Label68");
    EXPECT_EQ(KeyFrameIndices(app),
              keysearch::FewestKeyFrames(FrameObjects(app), keysearch::TMeasure::Mean,
                                         SliderTolerance(app, 80)));
    EXPECT_LE(KeyFrameIndices(app).size(), greedy.size());
    EXPECT_EQ(Text("OptimizePercent_Label"), QString::fromStdString(ReductionLabelText(app)));

    mode->setCurrentIndex(int(TKeyMode::Budget));
    EXPECT_TRUE(maxKeys->isVisible());
    maxKeys->setValue(5);
    Click("Label68");
    EXPECT_EQ(KeyFrameIndices(app), keysearch::BudgetKeyFrames(FrameObjects(app), 5).Keys);

    mode->setCurrentIndex(int(TKeyMode::MaxDeviation));
    EXPECT_TRUE(deviation->isVisible());
    EXPECT_FALSE(maxKeys->isVisible());
    // A limit this loose lets every frame between the ends go: of 24 frames only 0 and 23 stay
    // keys.
    deviation->setValue(100.0);
    Click("Label68");
    EXPECT_EQ(KeyFrameIndices(app), (std::vector<int32_t>{0, kFrames - 1}));

    // The next window starts with the same choice and values.
    QWidget page;
    // The first window is still open with controls of the same names, so the new ones are looked
    // up through their own page. The page is declared first and therefore outlives the choice
    // built on it.
    const TKeyModeChoice again(&page, 0, 0);
    EXPECT_EQ(again.Mode(), TKeyMode::MaxDeviation);
    EXPECT_EQ(page.findChild<QSpinBox*>("MaxKeys_sb")->value(), 5);
    EXPECT_EQ(page.findChild<QDoubleSpinBox*>("MaxDeviation_sb")->value(), 100.0);
    mode->setCurrentIndex(int(TKeyMode::AutoOptimize)); // the next tests start from the default
}

// The Animation page's strip and "Show Error" measure either way; the choice is remembered.
TEST_F(WindowTest, ErrorMeasureChoiceOfTheAnimationPage)
{
    MakeWalk(8);
    BrowseBaseMesh();
    LoadFrames(8);
    TTarvo_Application& app = *Form->App();
    // With frames 3 and 4 off, the nearest keys around the gap are 2 and 5, which gives both
    // measures an error to find.
    app.TurnFrameOff(3);
    app.TurnFrameOff(4);
    Click("Label12"); // to the Animation page
    auto* measure = Find<QComboBox>("ErrorMeasure_cb");
    ASSERT_NE(measure, nullptr);
    EXPECT_EQ(measure->currentIndex(), 0);
    EXPECT_EQ(Form->AnimationPage()->FrameErrors().Measure(), TErrorMeasure::Mean);
    measure->setCurrentIndex(1);
    const TFrameErrorTable& errors = Form->AnimationPage()->FrameErrors();
    EXPECT_EQ(errors.Measure(), TErrorMeasure::WorstVertex);
    // The expected distance and frame are worked out from the frames again, not read back from the
    // page's label.
    const TLargestWorstVertex worst = LargestWorstVertex(FrameWorstVertices(app), errors);
    EXPECT_EQ(errors.Largest(), worst.Distance);
    EXPECT_EQ(errors.LargestFrame(), worst.Frame);
    // Both places that show the largest value say which measure it is.
    EXPECT_TRUE(Find<QLabel>("LargestError_Label")->text().startsWith("Worst vertex "));
    // The caption belongs to the frame list's side and is read after a refresh, while
    // LargestError_Label must follow the choice without one.
    Form->RefreshFrameList();
    EXPECT_EQ(Find<QLabel>("LargestError_Caption")->text(), QStringLiteral("Worst vertex"));
    EXPECT_EQ(QSettings(QStringLiteral("Tarvo"), QStringLiteral("Tarvo"))
                  .value(QStringLiteral("ErrorView/Measure"))
                  .toInt(),
              1);
    // Going back to index 0 tests the return path and also leaves the mean as the remembered
    // choice, which the check for index 0 at the start relies on.
    measure->setCurrentIndex(0);
    EXPECT_EQ(Form->AnimationPage()->FrameErrors().Measure(), TErrorMeasure::Mean);
    EXPECT_TRUE(Find<QLabel>("LargestError_Label")->text().startsWith("Largest error "));
    Form->RefreshFrameList();
    EXPECT_EQ(Find<QLabel>("LargestError_Caption")->text(), QStringLiteral("Largest error"));
}

} // namespace
} // namespace tarvo_ui_test
