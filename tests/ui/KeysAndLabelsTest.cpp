// The keys people reach for, the undo of key-frame changes, and the labels that say what each
// choice means: the slide bar's position and tolerance, the key-frame count beside the
// reduction, and the largest error in the measure of the chosen mode.
#include "UiTestSupport.h"

#include "project/FrameErrors.h"
#include "project/KeyModes.h"
#include "project/TTarvo_Application.h"
#include "project/WindowCommands.h"
#include "project/WorstVertex.h"
#include "ui/AnimationPage.h"
#include "ui/HelpViewer.h"

#include <QComboBox>
#include <QScrollBar>
#include <QSignalSpy>

#include <algorithm>
#include <set>

namespace tarvo_ui_test {
namespace {

class KeysTest : public WindowTest {
  protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // A closed prompt may leave no window active where no window manager hands it back.
        if (!Form->isActiveWindow()) {
            Form->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        }
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : Form.get();
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    }
    void LoadTake(int frames)
    {
        MakeWalk(frames, 60);
        BrowseBaseMesh();
        LoadFrames(frames);
    }
};

TEST_F(KeysTest, AnimationPageKeys)
{
    LoadTake(6);
    TTarvo_Application& app = *Form->App();
    Click("Label12");
    TAnimationPage* page = Form->AnimationPage();
    page->SetManualTicks(true);
    Key(Qt::Key_Right);
    Key(Qt::Key_Right);
    EXPECT_EQ(app.CurrentFrame, 2);
    EXPECT_EQ(Text("Frame_Label"), "2");
    Key(Qt::Key_Left);
    EXPECT_EQ(app.CurrentFrame, 1);
    Key(Qt::Key_End);
    EXPECT_EQ(app.CurrentFrame, 5);
    Key(Qt::Key_Right); // no further than the last frame
    EXPECT_EQ(app.CurrentFrame, 5);
    Key(Qt::Key_Home);
    EXPECT_EQ(app.CurrentFrame, 0);
    Key(Qt::Key_Space);
    EXPECT_TRUE(page->Playing());
    page->AniTimerTimer();
    EXPECT_EQ(app.CurrentFrame, 1);
    Key(Qt::Key_Space);
    EXPECT_FALSE(page->Playing());
    // A step stops playback: the frame shown is the one stepped to.
    Key(Qt::Key_Space);
    Key(Qt::Key_Right);
    EXPECT_FALSE(page->Playing());
    EXPECT_EQ(app.CurrentFrame, 2);

    // On another page the arrows and Space are the focused control's, not the preview's.
    Click("Label15");
    Form->Morphs_lb->setFocus();
    Form->Morphs_lb->setCurrentRow(0);
    Key(Qt::Key_Down);
    EXPECT_EQ(Form->Morphs_lb->currentRow(), 1);
    EXPECT_EQ(app.CurrentFrame, 2);
    Key(Qt::Key_Space);
    EXPECT_FALSE(page->Playing());
}

TEST_F(KeysTest, UndoTakesBackEachKeyFrameChange)
{
    LoadTake(8);
    TTarvo_Application& app = *Form->App();
    const std::vector<int32_t> all{0, 1, 2, 3, 4, 5, 6, 7};
    // Every N: 3, of all rows selected.
    Click("Label44");
    Prompts.Answer(true, "3");
    Click("Label48");
    EXPECT_EQ(KeyFrameIndices(app), (std::vector<int32_t>{0, 3, 6}));
    // A double-click on a row switches its frame.
    QListWidgetItem* row4 = Form->Morphs_lb->item(4);
    const QRect rect = Form->Morphs_lb->visualItemRect(row4);
    QSignalSpy spy(Form->Morphs_lb, &QListWidget::itemDoubleClicked);
    // As the mouse gives it: a click, then the second press as a double-click.
    QTest::mouseClick(Form->Morphs_lb->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(Form->Morphs_lb->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(KeyFrameIndices(app), (std::vector<int32_t>{0, 3, 4, 6}));
    // The Animation page's switch.
    Click("Label12");
    Form->AnimationPage()->SetManualTicks(true);
    Click("ActivateFrame_Button"); // frame 0 off
    EXPECT_EQ(KeyFrameIndices(app), (std::vector<int32_t>{3, 4, 6}));
    // Auto Optimize.
    Click("Label15");
    Click("Label68");
    Click("Label13"); // the Export page: Ctrl+Z works from any page
    const std::vector<int32_t> optimized = KeyFrameIndices(app);

    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(KeyFrameIndices(app), (std::vector<int32_t>{3, 4, 6}));
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(KeyFrameIndices(app), (std::vector<int32_t>{0, 3, 4, 6}));
    EXPECT_TRUE(Rows()[0].contains("[ON]")) << Rows()[0].toStdString();
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(KeyFrameIndices(app), (std::vector<int32_t>{0, 3, 6}));
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(KeyFrameIndices(app), all);
    Key(Qt::Key_Z, Qt::ControlModifier); // nothing left to undo
    EXPECT_EQ(KeyFrameIndices(app), all);
    EXPECT_FALSE(Form->CanUndoKeyFrames());
    EXPECT_TRUE(Dialogs->Messages.isEmpty());

    // A cancelled prompt changed nothing, so there is nothing to undo for it.
    Click("Label19");
    Prompts.Answer(true, "2");
    Click("Label48");
    Prompts.Answer(false);
    Click("Label48");
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(KeyFrameIndices(app), all);
    // Frames loaded anew: the steps of the old ones are gone.
    Click("Label45");
    LoadFrames(8);
    EXPECT_FALSE(Form->CanUndoKeyFrames());
}

TEST_F(KeysTest, ExportAndHelpKeys)
{
    LoadTake(3);
    const QString out = Native(Dir / "MAX Imports" / "keys.ms");
    Dialogs->SaveAnswers.push_back(out);
    Prompts.Answer(true); // not welded
    Key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(std::filesystem::exists(Dir / "MAX Imports" / "keys.ms"));
    Key(Qt::Key_F1);
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0], QUrl::fromLocalFile(Native(Dir / "Help" / "index.html")));
    // No browser: F1 shows the page in the program's own viewer.
    std::filesystem::copy_file(std::filesystem::path(TARVO_SOURCE_DIR) / "data" / "Help" /
                                   "index.html",
                               Dir / "Help" / "index.html");
    OpenSucceeds = false;
    Key(Qt::Key_F1);
    ASSERT_NE(Form->HelpViewer(), nullptr);
    EXPECT_TRUE(Form->HelpViewer()->isVisible());
    EXPECT_TRUE(Dialogs->Messages.isEmpty());
}

TEST_F(KeysTest, TabReachesEveryCommandAndEnterClicksIt)
{
    // Every command label of each page takes the focus by Tab.
    for (QWidget* page : {Form->TabSheet1, Form->TabSheet3, Form->TabSheet4, Form->TabSheet5}) {
        Form->PageControl1->setCurrentWidget(page);
        std::set<QString> commands;
        for (TClickLabel* label : page->findChildren<TClickLabel*>())
            if (label->isVisible() && !label->objectName().isEmpty())
                commands.insert(label->objectName());
        std::set<QString> reached;
        page->findChildren<TClickLabel*>().front()->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 200; ++i) {
            if (auto* label = qobject_cast<TClickLabel*>(QApplication::focusWidget()))
                reached.insert(label->objectName());
            Key(Qt::Key_Tab);
        }
        for (const QString& name : commands)
            EXPECT_TRUE(reached.count(name)) << name.toStdString() << " is not reached by Tab";
    }
    // Focused by Tab a command is underlined; Enter clicks it.
    Form->PageControl1->setCurrentWidget(Form->TabSheet1);
    auto* meshImport = Find<TClickLabel>("Label3");
    meshImport->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(meshImport->font().underline());
    Key(Qt::Key_Return);
    EXPECT_EQ(ShownPage(), Form->TabSheet3);
    EXPECT_FALSE(meshImport->font().underline());
}

TEST_F(WindowTest, LabelsSayWhatEachChoiceMeans)
{
    MakeWalk(24);
    BrowseBaseMesh();
    LoadFrames(24);
    TTarvo_Application& app = *Form->App();
    // The slide bar's position and the tolerance it stands for.
    Form->Optimize_sb->setValue(80);
    const float tolerance = SliderTolerance(app, 80);
    EXPECT_EQ(Text("SliderValue_Label"), QStringLiteral("Position 80: tolerance %1 (mean error)")
                                             .arg(static_cast<double>(tolerance), 0, 'g', 3));
    // The key frames beside the reduction.
    EXPECT_EQ(Text("KeyFrameCount_Label"), "24 of 24 keys");
    Click("Label68");
    const auto keys = std::count_if(app.Frames.begin(), app.Frames.end(),
                                    [](const auto& frame) { return frame->KeyFrame == 1; });
    EXPECT_EQ(Text("KeyFrameCount_Label"), QStringLiteral("%1 of 24 keys").arg(keys));
    EXPECT_EQ(Text("OptimizePercent_Label").trimmed(),
              QStringLiteral("%1%").arg(app.ReductionPercent()));

    // The greedy pass: the mean error in OBJ units.
    const TFrameErrorTable& mean = Form->AnimationPage()->FrameErrors();
    ASSERT_GE(mean.LargestFrame(), 0);
    EXPECT_EQ(Text("LargestError_Caption"), "Largest error");
    EXPECT_EQ(Text("LargestError_Value"), QStringLiteral("%1 (frame %2)")
                                              .arg(static_cast<double>(mean.Largest()), 0, 'g', 4)
                                              .arg(mean.LargestFrame()));
    // Worst vertex within: the worst vertex in percent of the figure's size.
    Find<QComboBox>("KeyMode_cb")->setCurrentIndex(int(TKeyMode::MaxDeviation));
    const TLargestWorstVertex worst = LargestWorstVertex(FrameWorstVertices(app), mean);
    const QString percent =
        QString::number(static_cast<double>(worst.Distance / FigureSize(app)) * 100.0, 'f', 2);
    EXPECT_EQ(Text("LargestError_Caption"), "Worst vertex");
    EXPECT_EQ(Text("LargestError_Value"),
              QStringLiteral("%1 % (frame %2)").arg(percent).arg(worst.Frame));
    // The Animation page's line is of its own measure: worst vertex chosen there, in percent.
    Click("Label12");
    Find<QComboBox>("ErrorMeasure_cb")->setCurrentIndex(1);
    EXPECT_EQ(Text("LargestError_Label"),
              QStringLiteral("Worst vertex %1 % at frame %2").arg(percent).arg(worst.Frame));
    Find<QComboBox>("ErrorMeasure_cb")->setCurrentIndex(0);
    EXPECT_TRUE(Text("LargestError_Label").startsWith("Largest error "));
    // Each mode says in its own words what it does.
    auto* modes = Find<QComboBox>("KeyMode_cb");
    for (int i = 0; i < modes->count(); ++i)
        EXPECT_GT(modes->itemData(i, Qt::ToolTipRole).toString().size(), 60) << i;
}

} // namespace
} // namespace tarvo_ui_test
