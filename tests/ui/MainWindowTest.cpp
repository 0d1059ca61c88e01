// The main window as a user meets it: its pages and navigation, the start folders of the file
// dialogs, the prompts of the mesh commands, "Help", the colour dialog and closing.
#include "UiTestSupport.h"

#include "project/TTarvo_Application.h"
#include "ui/AnimationPage.h"
#include "ui/HelpViewer.h"
#include "ui/PreviewView.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBrowser>

namespace tarvo_ui_test {
namespace {

TEST_F(WindowTest, WindowStartsAtItsSmallestSizeOnTheIntroductionPage)
{
    EXPECT_EQ(Form->windowTitle(), "Tarvo");
    EXPECT_EQ(Form->size(), QSize(632, 468));
    EXPECT_EQ(Form->minimumSize(), QSize(632, 468));
    EXPECT_EQ(Form->palette().color(QPalette::Window), QColor(173, 165, 146));
    EXPECT_EQ(ShownPage(), Form->TabSheet1);
    EXPECT_EQ(Form->ProgressBar->minimum(), 0);
    EXPECT_EQ(Form->ProgressBar->maximum(), 100);
    EXPECT_EQ(Form->Optimize_sb->value(), 65);
    EXPECT_EQ(Text("OptimizePercent_Label"), "0%");
    EXPECT_EQ(Text("Scale_Label"), "x1");
    EXPECT_EQ(Text("AniName_Label"), "<Name>");
    EXPECT_EQ(Form->Morphs_lb->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(Form->BaseMesh_Edit->isReadOnly());
    EXPECT_EQ(Find("Label1")->toolTip(), "Goto the introduction page");
    EXPECT_EQ(Find("Label2")->toolTip(), "Go to the \"Introduction\" page");
    EXPECT_EQ(Find("Label33")->toolTip(), "Load the first file of the animation sequence.");
    // Each page has its backdrop behind everything else.
    for (QWidget* page : {Form->TabSheet1, Form->TabSheet3, Form->TabSheet4, Form->TabSheet5}) {
        auto* backdrop = page->findChild<QWidget*>("Backdrop", Qt::FindDirectChildrenOnly);
        ASSERT_NE(backdrop, nullptr);
        EXPECT_EQ(page->children().indexOf(backdrop), 0) << "behind all controls";
    }
}

// Follows the navigation labels as one walk through the pages. A mesh is loaded first because the
// Animation page is refused with a message box while there is none.
TEST_F(WindowTest, NavigationLabelsOfEveryPage)
{
    MakeWalk(2, 60);
    BrowseBaseMesh();
    struct Step {
        const char* label;
        // A pointer to member lets the table name a page without a window; it is applied to Form
        // when the step is checked.
        QWidget* TTarvo_Form::*page;
    };
    // The order matters: each label is clicked on the page that the step before it opened. Label17
    // opens TabSheet5, for example, and Label18 leads from there to TabSheet1. Steps such as
    // Label16, which keep the same page, click a page's own label. Label13 comes a second time
    // only to reach TabSheet5 for Label21.
    const Step steps[] = {
        {"Label12", &TTarvo_Form::TabSheet4}, {"Label16", &TTarvo_Form::TabSheet4},
        {"Label17", &TTarvo_Form::TabSheet5}, {"Label18", &TTarvo_Form::TabSheet1},
        {"Label5", &TTarvo_Form::TabSheet5},  {"Label19", &TTarvo_Form::TabSheet3},
        {"Label13", &TTarvo_Form::TabSheet5}, {"Label20", &TTarvo_Form::TabSheet4},
        {"Label14", &TTarvo_Form::TabSheet1}, {"Label4", &TTarvo_Form::TabSheet4},
        {"Label15", &TTarvo_Form::TabSheet3}, {"Label2", &TTarvo_Form::TabSheet1},
        {"Label1", &TTarvo_Form::TabSheet1},  {"Label3", &TTarvo_Form::TabSheet3},
        {"Label11", &TTarvo_Form::TabSheet3}, {"Label13", &TTarvo_Form::TabSheet5},
        {"Label21", &TTarvo_Form::TabSheet5},
    };
    for (const Step& step : steps) {
        Click(step.label);
        EXPECT_EQ(ShownPage(), (*Form).*step.page) << step.label;
    }
    // A refused page would have left a message here.
    EXPECT_TRUE(Dialogs->Messages.isEmpty());
    // Leaving the Animation page does not stop its playback timer.
    EXPECT_TRUE(Form->AnimationPage()->TimerEnabled());
}

TEST_F(WindowTest, HelpOnEveryPageOpensTheHelpPage)
{
    MakeWalk(2, 60);
    BrowseBaseMesh();
    const QUrl help = QUrl::fromLocalFile(Native(Dir / "Help" / "index.html"));
    const std::pair<const char*, const char*> pages[] = {{"Label2", "Help_Button"},
                                                         {"Label3", "UrlLabel2"},
                                                         {"Label12", "UrlLabel3"},
                                                         {"Label17", "UrlLabel4"}};
    for (const auto& [navigation, helpLabel] : pages) {
        Click(navigation);
        Click(helpLabel);
    }
    EXPECT_EQ(Opened, std::vector<QUrl>(4, help));

    // The Introduction page's link is Tarvo's home page: the help that comes with it.
    Click("Label18");
    Click("UrlLabel1");
    ASSERT_EQ(Opened.size(), 5u);
    EXPECT_EQ(Opened.back(), help);
    EXPECT_EQ(Find("UrlLabel1")->toolTip(), "Visit the \"Tarvo\" home page");
    EXPECT_TRUE(Dialogs->Messages.isEmpty());

    // Nothing on the computer opens it, and the page is not there: a message box names it.
    OpenSucceeds = false;
    Click("Help_Button");
    ASSERT_EQ(Dialogs->Messages.size(), 1);
    EXPECT_TRUE(Dialogs->Messages[0].startsWith(QStringLiteral("The file ") + help.toLocalFile() +
                                                QStringLiteral(" could not be opened")));
    EXPECT_EQ(Form->HelpViewer(), nullptr);
}

TEST_F(WindowTest, WithoutABrowserTheHelpOpensInTheProgramsOwnViewer)
{
    std::filesystem::copy_file(std::filesystem::path(TARVO_SOURCE_DIR) / "data" / "Help" /
                                   "index.html",
                               Dir / "Help" / "index.html");
    OpenSucceeds = false;
    Click("Help_Button");
    EXPECT_TRUE(Dialogs->Messages.isEmpty());
    ASSERT_NE(Form->HelpViewer(), nullptr);
    EXPECT_TRUE(Form->HelpViewer()->isVisible());
    const auto* browser = Form->HelpViewer()->findChild<QTextBrowser*>("HelpBrowser");
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->source(), QUrl::fromLocalFile(Native(Dir / "Help" / "index.html")));
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Messages and what to do")));
}

TEST_F(WindowTest, BrowseSetsBothStartFoldersAndCancelDoesNothing)
{
    const QString exportsDir = Native(Dir / "Poser Exports");
    Click("Label3");
    Click("Label33"); // cancelled
    ASSERT_EQ(Dialogs->Calls.size(), 1u);
    EXPECT_EQ(Dialogs->Calls[0].directory, exportsDir);
    EXPECT_EQ(Dialogs->Calls[0].filter, "Wavefront OBJ (*.obj)");
    EXPECT_EQ(Form->App()->BaseMeshLoaded, 0);
    EXPECT_EQ(Text("Scale_Label"), "x100");

    // A mesh picked in another folder moves the start folder of both open dialogs there.
    const std::filesystem::path elsewhere = Dir / "Elsewhere";
    const std::string base = MakeSample(elsewhere.string(), "--frames 2 --vertices 60");
    Dialogs->OpenAnswers.push_back({QString::fromStdString(base)});
    Prompts.Answer(true); // the note about the sample's BUM bump map
    Click("Label33");
    Dialogs->Messages.clear(); // the sample's texture vertex notice
    EXPECT_EQ(Form->BaseMesh_Edit->text(), QString::fromStdString(base));
    EXPECT_EQ(Text("AniName_Label"), "Figure");
    EXPECT_EQ(Text("Scale_Label"), "x100");

    Click("LoadMorph_Label"); // cancelled: nothing at all
    ASSERT_EQ(Dialogs->Calls.size(), 3u);
    EXPECT_EQ(Dialogs->Calls[2].directory, Native(elsewhere) + QDir::separator());
    EXPECT_EQ(Dialogs->Calls[2].filter,
              "Wavefront OBJ (*.obj);;Vertex Data (*.dat);;Point Cache (*.pc2 *.mdd)");
    Click("Label33"); // cancelled
    EXPECT_EQ(Dialogs->Calls[3].directory, Native(elsewhere) + QDir::separator());
    EXPECT_EQ(Form->App()->BaseMeshLoaded, 1);
    EXPECT_TRUE(Rows().isEmpty());
}

// Without the sample folders (the installed program's data folder has none) the file dialogs
// start in the home folder.
TEST_F(WindowTest, DialogsStartAtHomeWithoutTheSampleFolders)
{
    // The fixture made its window while the sample folders were still there. That window goes
    // first, then the folders, and a new window is built without them.
    Form.reset();
    std::filesystem::remove_all(Dir / "Poser Exports");
    std::filesystem::remove_all(Dir / "MAX Imports");
    auto dialogs = std::make_unique<FakeDialogs>();
    // The plain pointer has to be taken before the move: afterwards the form owns the fake dialogs
    // and the local pointer is empty.
    Dialogs = dialogs.get();
    Form = std::make_unique<TTarvo_Form>(std::move(dialogs));
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    Click("Label3");
    Click("Label33"); // cancelled
    ASSERT_EQ(Dialogs->Calls.size(), 1u);
    EXPECT_EQ(Dialogs->Calls[0].directory, QDir::homePath());
}

TEST_F(WindowTest, VertexDataFilterLoadsDatFilesWithoutANote)
{
    MakeWalk(4, 60);
    BrowseBaseMesh();
    LoadFrames(2); // converts walk_0 and walk_1 into .dat files, then the note
    // The number in the file name decides the slot, so this copy stands for frame 3 while no
    // walk_2.dat is loaded.
    std::filesystem::copy_file(Dir / "Poser Exports" / "walk_1.dat",
                               Dir / "Poser Exports" / "walk_3.dat");

    // Frame 3 alone, as vertex data: the list grows to four rows, frame 2 missing.
    Dialogs->OpenAnswers.push_back({Native(Dir / "Poser Exports" / "walk_3.dat")});
    // The filter answer goes with the file answer above it and makes this a load of vertex data
    // instead of OBJ files.
    Dialogs->FilterAnswers.push_back(QStringLiteral("Vertex Data (*.dat)"));
    // Earlier steps have already shown prompts, so the check compares with this count and not with
    // zero.
    const std::size_t before = Prompts.Shown.size();
    Click("LoadMorph_Label");
    EXPECT_EQ(Prompts.Shown.size(), before) << "no note for vertex data";
    EXPECT_EQ(Rows(), (QStringList{"0    [ON]", "1    [ON]", "2    [Empty]", "3    [ON]"}));
    ASSERT_EQ(Form->App()->Frames.size(), 4u);
    // The frame keeps the bare file name, without its folder.
    EXPECT_EQ(Form->App()->Frames[3]->FileName, "walk_3.dat");
    EXPECT_TRUE(Dialogs->Messages.isEmpty());
}

TEST_F(WindowTest, NameAndScalePromptsRefreshAlsoAfterCancel)
{
    MakeWalk(2, 60);
    BrowseBaseMesh();
    Prompts.Answer(true, "Walker");
    Click("Label32");
    EXPECT_EQ(Text("AniName_Label"), "Walker");
    // The dialog hands back the typed text even when it is cancelled, so the command itself must
    // drop it.
    Prompts.Answer(false, "Ignored");
    Click("AniName_Label");
    EXPECT_EQ(Text("AniName_Label"), "Walker");

    // The fraction is cut off, not rounded: 2.9 becomes x2.
    Prompts.Answer(true, "2.9");
    Click("Label38");
    EXPECT_EQ(Text("Scale_Label"), "x2");
    // Cut off in the same way, 0.5 leaves 0, which is refused, and the scale stays at 2.
    Prompts.Answer(true, "0.5");
    Click("Scale_Label");
    EXPECT_EQ(Dialogs->Messages, QStringList{"Please enter a positive, non-zero scaling factor"});
    EXPECT_EQ(Text("Scale_Label"), "x2");

    // A refresh shows the project's state even after the label was changed behind its back.
    Form->AniName_Label->setText("stale");
    Prompts.Answer(false);
    Click("Label32");
    EXPECT_EQ(Text("AniName_Label"), "Walker");

    // The bump map note, three name prompts and two scale prompts make six. Index 1 is therefore
    // the first name prompt and index 3 the first scale prompt.
    ASSERT_EQ(Prompts.Shown.size(), 6u); // the bump map note first
    EXPECT_EQ(Prompts.Shown[1].caption, "Need info...");
    EXPECT_EQ(Prompts.Shown[1].message, "Please assign a name for the animation");
    EXPECT_EQ(Prompts.Shown[3].message, "Please enter the scaling factor");

    Prompts.Answer(true, "0.0001");
    Click("Label37");
    EXPECT_EQ(Prompts.Shown.back().message,
              "Please enter the welding threshold. 0.0001 is recommended.");
    EXPECT_EQ(Form->App()->Welded, 1);
}

// The weld prompt as users type into it: a decimal point or comma welds (and the page says how
// many vertices merged); text that is no number, or nothing, is refused with the text named,
// and the mesh stays unwelded.
TEST_F(WindowTest, WeldPromptReadsPointOrCommaAndRefusesTheRest)
{
    struct Row {
        const char* typed;
        bool welds;
    };
    const Row rows[] = {{"0.0001", true}, {"0,0001", true}, {"abc", false}, {"", false}};
    MakeWalk(3, 300);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        // The loop variable is a reference into the array, so its address differs from the start
        // of the array for each row but the first, when there is no mesh to replace yet.
        if (&row != rows) Prompts.Answer(true); // Browse again asks before it replaces the mesh
        BrowseBaseMesh();
        // Drops the notices from loading the mesh, so the checks below see only what the weld
        // command reports.
        Dialogs->Messages.clear();
        // From the second row on this also shows that Browse clears the result of the weld before
        // it.
        EXPECT_EQ(Text("WeldResult_Label"), "") << "a new base mesh is not welded";
        Prompts.Answer(true, QString::fromLatin1(row.typed));
        Click("Label37");
        // A new mesh starts unwelded, so a refused text has to leave 0 here even after rows that
        // welded.
        EXPECT_EQ(Form->App()->Welded, row.welds ? 1 : 0);
        if (row.welds) {
            EXPECT_TRUE(Dialogs->Messages.isEmpty()) << Dialogs->Messages.join(" | ").toStdString();
            // The sample's parts meet at seams of doubled vertices: some merge.
            EXPECT_TRUE(Text("WeldResult_Label").startsWith("Welded: "));
            EXPECT_TRUE(Text("WeldResult_Label").endsWith(" vertices merged"));
            // The two checks above would also accept a count of 0, so that text is ruled out
            // separately.
            EXPECT_NE(Text("WeldResult_Label"), "Welded: 0 vertices merged");
        } else {
            EXPECT_EQ(Dialogs->Messages,
                      QStringList{"\"" + QString::fromLatin1(row.typed) +
                                  "\" is not a number. Please enter the welding threshold as a "
                                  "number, such as 0.0001."});
            EXPECT_EQ(Text("WeldResult_Label"), "");
        }
        Dialogs->Messages.clear();
    }
}

TEST_F(WindowTest, BackgroundColourOfThePreview)
{
    MakeWalk(3, 60);
    BrowseBaseMesh();
    Click("Label12");
    TPreviewView* view = Form->AnimationPage()->View();
    const QColor start = view->Color();
    // With no colour queued in ColorAnswers the dialog counts as cancelled, and the view must keep
    // its colour.
    Click("Label22"); // cancelled
    EXPECT_EQ(view->Color(), start);
    Dialogs->ColorAnswers.push_back(QColor(20, 40, 60));
    Click("Label22");
    EXPECT_EQ(view->Color(), QColor(20, 40, 60));
}

TEST_F(WindowTest, ClosingAsksAndCancelKeepsEverything)
{
    MakeWalk(2, 60);
    BrowseBaseMesh();
    Prompts.Answer(false);
    EXPECT_FALSE(Form->close());
    EXPECT_TRUE(Form->isVisible());
    ASSERT_NE(Form->App(), nullptr);
    EXPECT_EQ(Form->App()->BaseMeshLoaded, 1);
    ASSERT_EQ(Prompts.Shown.size(), 2u);
    EXPECT_EQ(Prompts.Shown[1].caption, "Confirm...");
    EXPECT_EQ(Prompts.Shown[1].message,
              "Are you sure that you would like to exit Tarvo? (Your unsaved work will be lost)");
    EXPECT_FALSE(Prompts.Shown[1].editVisible);

    // Ok, then not saving: the window closes.
    Click("Label12");
    Prompts.Answer(true);
    Prompts.Answer(false);
    EXPECT_TRUE(Form->close());
    ASSERT_EQ(Prompts.Shown.size(), 4u);
    EXPECT_EQ(Prompts.Shown[3].message, "Save the work as a project before Tarvo exits?");
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Form->App(), nullptr) << "the project object is gone";
    EXPECT_FALSE(Form->AnimationPage()->TimerEnabled());
    // The program ends with its last window.
    EXPECT_TRUE(QGuiApplication::quitOnLastWindowClosed());
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible());
}

// Takes a picture of each page and of the value prompt, with a named animation, 24 loaded frames
// and some rows selected. It compares no pixels; the pictures are for looking at.
TEST_F(WindowTest, ScreenshotsOfEveryPage)
{
    MakeWalk(24, 400);
    BrowseBaseMesh();
    Prompts.Answer(true, "Walker");
    Click("Label32");
    LoadFrames(24);
    // Several rows can be selected together because the list uses extended selection.
    for (int row : {3, 4, 5, 9})
        Form->Morphs_lb->item(row)->setSelected(true);
    Click("Label45");
    Click("Label2");
    SaveScreenshot(Form.get(), "1-introduction.png");
    Click("Label3");
    SaveScreenshot(Form.get(), "2-mesh-import.png");
    Click("Label12");
    // Waits with the event loop running, so the page's timer and the preview can draw before the
    // picture is taken.
    QTest::qWait(300);
    SaveScreenshot(Form.get(), "3-animation.png");
    Click("Label17");
    SaveScreenshot(Form.get(), "4-export.png");

    // Set only now, after the earlier prompts, because it runs while a prompt is open and would
    // type into those as well.
    Prompts.WhileOpen = [this](TTarvo_GetValue_Form& form) {
        QTest::keyClicks(form.Value_Edit, "Walker");
        SaveScreenshot(&form, "5-value-prompt.png");
        // The box is emptied again after the picture, so the typed text does not mix with the
        // answer that follows.
        form.Value_Edit->clear();
    };
    // Label32 is on the Mesh Import page, so the window goes back there from the Export page
    // before the prompt is opened.
    Click("Label19");
    // Cancelled, so the name given at the start of the test stays.
    Prompts.Answer(false);
    Click("Label32");
}

} // namespace
} // namespace tarvo_ui_test
