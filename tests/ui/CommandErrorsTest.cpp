// The general error handling: an error that ends a command shows its text once and the program
// goes on; an error with empty text ends the command silently.
#include "UiTestSupport.h"

#include "base/VorError.h"
#include "project/TTarvo_Application.h"
#include "ui/AnimationPage.h"
#include "ui/CommandErrors.h"
#include "ui/ErrorStrip.h"
#include "ui/PreviewView.h"

#include <QCheckBox>
#include <QEvent>
#include <QScrollBar>

#include <functional>

namespace tarvo_ui_test {
namespace {

// An object whose event handler fails the way a command does.
class FailingObject : public QObject {
  public:
    std::string Message;
    int Handled = 0;
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User) return QObject::event(event);
        ++Handled;
        throw TVorError(Message);
    }
};

TEST(CommandErrorsTest, NotifyShowsTheTextOnceAndEmptyTextNotAtAll)
{
    QStringList shown;
    auto saved = CommandErrorDisplay();
    CommandErrorDisplay() = [&](const QString& text) { shown << text; };

    FailingObject object;
    for (const char* message : {"The file x.obj does not exist", "", "second"}) {
        object.Message = message;
        QEvent event(QEvent::User);
        QApplication::sendEvent(&object, &event);
    }
    EXPECT_EQ(object.Handled, 3) << "the program went on after every error";
    EXPECT_EQ(shown, (QStringList{"The file x.obj does not exist", "second"}));
    CommandErrorDisplay() = saved;
}

// A missing or damaged backdrop leaves its page without it, the window working, and a line
// naming the file.
TEST(WindowStartTest, AMissingOrDamagedBackdropLeavesThePageWithoutIt)
{
    const std::filesystem::path dir = tarvo_test::TestTempDir();
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    std::filesystem::create_directories(dir / "Data");
    tarvo_test::WriteFileBytes((dir / "Data" / "BackDrop03.bmp").string(), "BM damaged");
    ::testing::internal::CaptureStderr();
    {
        TTarvo_Form form(std::make_unique<FakeDialogs>());
        EXPECT_EQ(form.TabSheet1->findChild<QWidget*>("Backdrop", Qt::FindDirectChildrenOnly),
                  nullptr);
        EXPECT_EQ(form.TabSheet3->findChild<QWidget*>("Backdrop", Qt::FindDirectChildrenOnly),
                  nullptr);
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    for (const char* file : {"BackDrop01.bmp", "BackDrop03.bmp"})
        EXPECT_NE(err.find("tarvo: the picture " + (dir / "Data" / file).string() +
                           " could not be loaded; its page is shown without it\n"),
                  std::string::npos)
            << err;
    std::filesystem::current_path(before);
}

TEST_F(WindowTest, AnimationAndExportAreRefusedWithoutAMesh)
{
    for (const char* page : {"Label4", "Label5"}) {
        Click(page);
        EXPECT_EQ(ShownPage(), Form->TabSheet1) << page;
    }
    Click("Label3");
    for (const char* page : {"Label12", "Label13"}) {
        Click(page);
        EXPECT_EQ(ShownPage(), Form->TabSheet3) << page;
    }
    EXPECT_EQ(Dialogs->Messages, QStringList(4, "There is no mesh loaded or it is invalid"));
}

TEST_F(WindowTest, EveryMeshCommandRefusesOnceWithoutAMesh)
{
    Click("Label3");
    // "Mesh Import" with no base mesh: an empty file box, an empty name and "x100".
    EXPECT_EQ(Form->BaseMesh_Edit->text(), "");
    EXPECT_EQ(Text("AniName_Label"), "");
    EXPECT_EQ(Text("Scale_Label"), "x100");

    const char* commands[] = {"Label32",     "AniName_Label",   "Label37", "Label38",
                              "Scale_Label", "LoadMorph_Label", "Label68", "Label47",
                              "Label45",     "Label48",         "Label44", "Label42"};
    for (const char* command : commands) {
        Dialogs->Messages.clear();
        Click(command);
        EXPECT_EQ(Dialogs->Messages, QStringList{"There is no mesh loaded or it is invalid"})
            << command;
    }
    EXPECT_TRUE(Prompts.Shown.empty()) << "no question before the check";
    EXPECT_TRUE(Dialogs->Calls.empty()) << "no file dialog before the check";
}

// The Animation page's controls go through the same wrapper as the window's commands: each
// one, used without a mesh (by the keyboard or a stale click), shows the window's box once.
TEST_F(WindowTest, EveryAnimationControlRefusesOnceWithoutAMesh)
{
    const auto clickLabel = [this](const char* name) {
        return [this, name] { emit Find<TClickLabel>(name)->clicked(); };
    };
    const auto moveBar = [this](const char* name) {
        return [this, name] {
            auto* bar = Find<QScrollBar>(name);
            bar->setValue(bar->value() == bar->minimum() ? bar->maximum() : bar->minimum());
        };
    };
    const auto clickBox = [this](const char* name) {
        return [this, name] { Find<QCheckBox>(name)->click(); };
    };
    const struct {
        const char* control;
        std::function<void()> use;
    } controls[] = {
        {"Label86", clickLabel("Label86")},
        {"Label87", clickLabel("Label87")},
        {"Label88", clickLabel("Label88")},
        {"ActivateFrame_Button", clickLabel("ActivateFrame_Button")},
        {"Detail_sb", moveBar("Detail_sb")},
        {"ZPos_ScrollBar", moveBar("ZPos_ScrollBar")},
        {"YRot_ScrollBar", moveBar("YRot_ScrollBar")},
        {"XRot_ScrollBar", moveBar("XRot_ScrollBar")},
        {"LookAt_X_ScrollBar", moveBar("LookAt_X_ScrollBar")},
        {"Ambient_sb", moveBar("Ambient_sb")},
        {"Diffuse_sb", moveBar("Diffuse_sb")},
        {"AutoLookY_cb", clickBox("AutoLookY_cb")},
        {"UseColors_cb", clickBox("UseColors_cb")},
        {"Smoothing_cb", clickBox("Smoothing_cb")},
        {"ShowError_cb", clickBox("ShowError_cb")},
        {"Error_Strip", [this] { emit Find<TErrorStrip>("Error_Strip")->frameClicked(0); }},
    };
    for (const auto& control : controls) {
        Dialogs->Messages.clear();
        control.use();
        EXPECT_EQ(Dialogs->Messages, QStringList{"There is no mesh loaded or it is invalid"})
            << control.control;
    }
}

// A failing paint of the playback tick is shown in the window's box too, once, not at every
// tick.
TEST_F(WindowTest, FailingPreviewPaintIsShownOnceInTheWindowsBox)
{
    MakeWalk(2, 60);
    BrowseBaseMesh();
    LoadFrames(2);
    Click("Label12");
    ASSERT_EQ(ShownPage(), Form->TabSheet4);
    TAnimationPage* page = Form->AnimationPage();
    page->SetManualTicks(true);
    QApplication::processEvents();
    Dialogs->Messages.clear();
    page->View()->ScenePainter = [](TPreviewScene&) {
        throw TVorError("The preview could not be drawn");
    };
    page->UpdateFrameControls();
    for (int tick = 0; tick < 3; ++tick)
        page->AniTimerTimer();
    EXPECT_EQ(Dialogs->Messages, QStringList{"The preview could not be drawn"});
}

TEST_F(WindowTest, FrameLoadingWithoutAMeshShowsOnlyThePlainBox)
{
    // The project's own guard shows the box and ends the command with an empty error.
    for (bool dat : {false, true}) {
        Dialogs->Messages.clear();
        RunCommand([&] {
            if (dat)
                Form->App()->LoadDatFrames({"walk_1.dat"});
            else
                Form->App()->ConvertObjFrames({"walk_1.obj"});
        });
        EXPECT_EQ(Dialogs->Messages, QStringList{"There is no mesh loaded or it is invalid"});
    }
}

TEST_F(WindowTest, FailedLoadKeepsEarlierFramesAndShowsThem)
{
    MakeWalk(3, 60);
    BrowseBaseMesh();
    const QString missing = QString::fromStdString((Dir / "Poser Exports" / "walk_7.obj").string());
    Dialogs->OpenAnswers.push_back({SamplePath(1), missing, SamplePath(2)});
    Dialogs->FilterAnswers.push_back(QStringLiteral("Wavefront OBJ (*.obj)"));
    Prompts.Answer(false); // keep counting from 0
    Click("LoadMorph_Label");
    EXPECT_EQ(Dialogs->Messages, QStringList{"The file " + missing + " does not exist"});
    EXPECT_EQ(Form->App()->Frames.size(), 2u) << "frame 1 stored, frame 2 never read";
    // The page shows what the load stored before it failed.
    EXPECT_EQ(Rows(), (QStringList{"0    [Empty]", "1    [ON]"}));
    ASSERT_EQ(Prompts.Shown.size(), 2u) << "the bump map note of Browse, the first-frame "
                                           "question, no conversion note";
    EXPECT_EQ(Prompts.Shown[1].message,
              "The files start at frame 1. Start at frame 1: file 1 becomes frame 0 of the "
              "animation. Keep the numbers: every file keeps its number and frame 0 stays empty, "
              "which Auto Optimize refuses.");
}

// The first-frame question's two answers, each named on its button, and what Auto Optimize
// says when the numbers were kept.
TEST_F(WindowTest, FirstFrameQuestionSaysBothAnswers)
{
    MakeWalk(4, 60);
    for (const bool start : {false, true}) {
        SCOPED_TRACE(start ? "Start at frame 1" : "Keep the numbers");
        if (start) Prompts.Answer(true); // Browse again replaces the mesh
        BrowseBaseMesh();
        Dialogs->OpenAnswers.push_back({SamplePath(1), SamplePath(2), SamplePath(3)});
        Dialogs->FilterAnswers.push_back(QStringLiteral("Wavefront OBJ (*.obj)"));
        QString yes, no;
        Prompts.WhileOpen = [&](TTarvo_GetValue_Form& form) {
            if (yes.isEmpty()) {
                yes = form.Yes_Button->text();
                no = form.No_Button->text();
            }
        };
        Prompts.Answer(start);
        // The conversion note the first time; then the frames come from their data files.
        if (!start) Prompts.Answer(true);
        Click("LoadMorph_Label");
        Prompts.WhileOpen = nullptr;
        EXPECT_EQ(yes, "Start at frame 1");
        EXPECT_EQ(no, "Keep the numbers");
        EXPECT_EQ(Prompts.Pending(), 0u);
        Dialogs->Messages.clear();
        if (start) {
            EXPECT_EQ(Rows(), (QStringList{"0    [ON]", "1    [ON]", "2    [ON]"}));
            Click("Label68");
            EXPECT_TRUE(Dialogs->Messages.isEmpty()) << Dialogs->Messages.join(" | ").toStdString();
            EXPECT_EQ(Text("FirstFrame_Label"), "First frame: 1");
        } else {
            EXPECT_EQ(Rows().first(), "0    [Empty]");
            Click("Label68");
            EXPECT_EQ(Dialogs->Messages,
                      QStringList{"All frames must be present for auto optimize. Frame 0 is "
                                  "missing: the files start at frame 1. To count from frame 1, "
                                  "Browse the base mesh again, Load the frames and answer "
                                  "\"Start at frame 1\"."});
            EXPECT_FALSE(Find("FirstFrame_Label")->isVisible());
        }
        Dialogs->Messages.clear();
    }
    // A new base mesh forgets the first frame with the frames.
    Prompts.Answer(true);
    BrowseBaseMesh();
    EXPECT_FALSE(Find("FirstFrame_Label")->isVisible());
    EXPECT_EQ(Form->App()->FirstFrame, 0);
}

// Counted from the first frame the files carry, the list starts with a frame and the first
// frame is shown beside the reduction, clear of it and of the right column.
TEST_F(WindowTest, FramesFromOneCountedFromOneShowTheFirstFrame)
{
    MakeWalk(3, 60);
    BrowseBaseMesh();
    const QLabel* label = Find("FirstFrame_Label");
    EXPECT_FALSE(label->isVisible());
    Dialogs->OpenAnswers.push_back({SamplePath(2), SamplePath(1)});
    Dialogs->FilterAnswers.push_back(QStringLiteral("Wavefront OBJ (*.obj)"));
    Prompts.Answer(true); // count from frame 1
    Prompts.Answer(true); // the conversion note
    Click("LoadMorph_Label");
    EXPECT_EQ(Rows(), (QStringList{"0    [ON]", "1    [ON]"}));
    ASSERT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), "First frame: 1");
    EXPECT_EQ(label->font(), Find("OptimizePercent_Label")->font()) << "in the page's font";
    const QRect first = label->geometry();
    EXPECT_LT(first.right(), Find("Label32")->geometry().left()) << "clear of the right column";
    // Beside the heading of the list it counts, clear of it and above the list.
    const QRect list = Form->Morphs_lb->geometry();
    EXPECT_LE(first.bottom(), list.top());
    EXPECT_GE(first.top(), Find("Label33")->geometry().bottom());

    // A new base mesh clears it with the frames.
    Prompts.Answer(true); // replace the mesh
    BrowseBaseMesh();
    EXPECT_FALSE(label->isVisible());
}

// No label is cut at any frame number up to a million: each shows its whole text (or, where
// it cannot, ends in an ellipsis with the whole text in its tooltip).
TEST_F(WindowTest, LabelsFitAtFrameOneMillion)
{
    MakeWalk(3, 60);
    BrowseBaseMesh();
    Form->App()->FirstFrame = 1000000;
    Form->RefreshFrameList();
    auto* first = Find("FirstFrame_Label");
    EXPECT_EQ(first->text(), "First frame: 1000000");
    EXPECT_LE(first->fontMetrics().horizontalAdvance(first->text()), first->width());
    auto* largest = Find("LargestError_Value");
    const QString text = QStringLiteral("0.005958 (frame 1000000)");
    EXPECT_LE(largest->fontMetrics().horizontalAdvance(text), largest->width());
}

} // namespace
} // namespace tarvo_ui_test
