// The project file in the window: saved, closed, opened again (from the Introduction page or
// the recent list; from the command line in ProjectArgumentTest.py), and exported: the same
// bytes as before the save and as tarvo-batch convert of the same project. Damaged, newer and
// incomplete projects change nothing; the close question comes only with unsaved work.
#include "UiTestSupport.h"

#include "project/ProjectFile.h"
#include "project/TTarvo_Application.h"
#include "support/SampleFiles.h"
#include "ui/AnimationPage.h"
#include "ui/PreviewView.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QScrollBar>

#include <fstream>

namespace tarvo_ui_test {
namespace {

constexpr int kFrames = 12;

class ProjectWindowTest : public WindowTest {
  protected:
    void MakeWork()
    {
        MakeWalk(kFrames);
        BrowseBaseMesh();
        Prompts.Answer(true, "Walker");
        Click("Label32");
        Prompts.Answer(true, "7");
        Click("Label38");
        Prompts.Answer(true, "0.0001");
        Click("Label37");
        LoadFrames(kFrames);
        Click("Label44");
        Prompts.Answer(true, "3");
        Click("Label48");
        Form->findChild<QScrollBar*>("ZPos_ScrollBar")->setValue(800);
        Form->AnimationPage()->View()->SetColor(QColor(20, 40, 60));
        Measure()->setCurrentIndex(1); // worst vertex
        Form->Fps_Spin->setValue(30);
    }
    QComboBox* Measure() const { return Find<QComboBox>("ErrorMeasure_cb"); }
    void Export(const std::filesystem::path& script)
    {
        std::filesystem::create_directories(script.parent_path());
        Dialogs->SaveAnswers.push_back(Native(script));
        Click("Label55");
        ASSERT_TRUE(std::filesystem::exists(script)) << script;
    }
    void ExpectSameExport(const std::filesystem::path& a, const std::filesystem::path& b)
    {
        for (const char* tail : {".ms", "_0.3ds", ".mat"}) {
            auto beside = [tail](std::filesystem::path script) {
                return script.replace_filename(script.stem().string() + tail);
            };
            const std::string first = tarvo_test::ReadFileBytes(beside(a).string());
            EXPECT_FALSE(first.empty()) << tail;
            EXPECT_TRUE(first == tarvo_test::ReadFileBytes(beside(b).string()))
                << beside(a) << " differs from " << beside(b);
        }
    }
    void NewWindow()
    {
        Form.reset();
        auto dialogs = std::make_unique<FakeDialogs>();
        Dialogs = dialogs.get();
        Form = std::make_unique<TTarvo_Form>(std::move(dialogs));
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }
};

TEST_F(ProjectWindowTest, SavedClosedOpenedAndExportedTheSameAsBeforeAndAsTheConverter)
{
    MakeWork();
    Click("Label13");
    Export(Dir / "before" / "walk.ms");
    EXPECT_TRUE(Form->HasUnsavedWork());
    const std::filesystem::path project = Dir / "walk.tarvo";
    Dialogs->SaveAnswers.push_back(Native(Dir / "walk")); // the extension is added
    Click("Label18");
    Click("SaveProject_Label");
    ASSERT_TRUE(std::filesystem::exists(project));
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Tarvo \u2014 walk"));
    EXPECT_FALSE(Form->HasUnsavedWork());
    // Nothing to lose: the window closes without a question.
    ASSERT_TRUE(Form->close());
    EXPECT_TRUE(Prompts.Shown.empty() || Prompts.Shown.back().caption != "Confirm...");

    // The measure remembered between runs is the mean again: the project brings back its own.
    QSettings(QStringLiteral("Tarvo"), QStringLiteral("Tarvo")).remove("ErrorView/Measure");
    NewWindow();
    EXPECT_EQ(Measure()->currentText(), "Mean error");
    // The Introduction page lists it; opened from there it is as it was saved.
    auto* recent = Find<TClickLabel>("RecentProject1_Label");
    ASSERT_TRUE(recent->isVisible());
    EXPECT_EQ(recent->text(), "walk");
    Prompts.Answer(true); // the bump map note of the base mesh
    Click("RecentProject1_Label");
    TTarvo_Application& app = *Form->App();
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Tarvo \u2014 walk"));
    EXPECT_EQ(app.AnimationName, "Walker");
    EXPECT_EQ(app.Scale, 7);
    EXPECT_EQ(app.Welded, 1);
    ASSERT_EQ(static_cast<int>(app.Frames.size()), kFrames);
    for (int i = 0; i < kFrames; ++i)
        EXPECT_EQ(app.Frames[static_cast<std::size_t>(i)]->KeyFrame, i % 3 == 0 ? 1 : 0) << i;
    EXPECT_EQ(Form->findChild<QScrollBar*>("ZPos_ScrollBar")->value(), 800);
    EXPECT_EQ(Form->AnimationPage()->View()->Color(), QColor(20, 40, 60));
    EXPECT_EQ(Measure()->currentText(), "Worst vertex");
    EXPECT_EQ(Form->Fps_Spin->value(), 30.0);
    EXPECT_FALSE(Form->HasUnsavedWork());
    Click("Label13");
    Export(Dir / "after" / "walk.ms");
    ExpectSameExport(Dir / "before" / "walk.ms", Dir / "after" / "walk.ms");

    // tarvo-batch convert of the project writes the same bytes.
    const std::filesystem::path batch = Dir / "batch" / "walk.ms";
    std::filesystem::create_directories(batch.parent_path());
    const std::string command = tarvo_test::ShellQuote(TARVO_BATCH) + " convert " +
                                tarvo_test::ShellQuote(project.string()) + " -o " +
                                tarvo_test::ShellQuote(batch.string()) + " --quiet";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ExpectSameExport(Dir / "before" / "walk.ms", batch);

    // A change is unsaved work: the close question comes, and cancelling keeps everything.
    Click("Label19");
    Click("Label44");
    Click("Label45");
    EXPECT_TRUE(Form->HasUnsavedWork());
    Prompts.Answer(false);
    EXPECT_FALSE(Form->close());
    EXPECT_TRUE(Form->isVisible());
}

TEST_F(ProjectWindowTest, ClosingWithUnsavedWorkOffersToSaveIt)
{
    MakeWalk(3);
    BrowseBaseMesh();
    LoadFrames(3);
    // Ok, Save, and a cancelled save dialog: the window stays.
    Prompts.Answer(true);
    Prompts.Answer(true);
    EXPECT_FALSE(Form->close());
    EXPECT_TRUE(Form->isVisible());
    // Ok, Save with a name: the project is written and the window closes.
    Dialogs->SaveAnswers.push_back(Native(Dir / "closing.tarvo"));
    Prompts.Answer(true);
    Prompts.Answer(true);
    EXPECT_TRUE(Form->close());
    EXPECT_TRUE(std::filesystem::exists(Dir / "closing.tarvo"));
    EXPECT_EQ(ReadProjectFile((Dir / "closing.tarvo").string()).Frames.size(), 3u);
}

TEST_F(ProjectWindowTest, AProjectSavedByTheConverterOpensInTheWindow)
{
    MakeWalk(kFrames);
    std::string command = tarvo_test::ShellQuote(TARVO_BATCH) + " convert " +
                          tarvo_test::ShellQuote(SamplePath(0).toStdString());
    for (int i = 0; i < kFrames; ++i) {
        command += ' ';
        command += tarvo_test::ShellQuote(SamplePath(i).toStdString());
    }
    const std::filesystem::path batch = Dir / "batch" / "walk.ms";
    std::filesystem::create_directories(batch.parent_path());
    command += " --name Walker --scale 7 --weld 0.0001 --every 4 --quiet -o " +
               tarvo_test::ShellQuote(batch.string()) + " --save-project " +
               tarvo_test::ShellQuote((Dir / "made.tarvo").string());
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const auto open = [this](const std::string& name) {
        if (ShownPage() != Form->TabSheet1) Click("Label2");
        Dialogs->OpenAnswers.push_back({Native(Dir / (name + ".tarvo"))});
        Prompts.Answer(true); // the bump map note
        Click("OpenProject_Label");
        // The sample's corners without texture vertices, as on every load of it.
        EXPECT_EQ(Dialogs->Messages,
                  QStringList{"Invalid texture vertices were found and set to 0"});
        Dialogs->Messages.clear();
        EXPECT_EQ(Form->windowTitle(), QStringLiteral("Tarvo \u2014 ") + name.c_str());
    };
    open("made");
    // Its view has no error measure, and one with a measure the list lacks is as good: the
    // choice made before stays.
    std::string text = tarvo_test::ReadFileBytes((Dir / "made.tarvo").string());
    const std::string empty = "\"view\": {}";
    ASSERT_NE(text.find(empty), std::string::npos) << text;
    text.replace(text.find(empty), empty.size(), "\"view\": {\"ErrorMeasure_cb\": 7}");
    tarvo_test::WriteFileBytes((Dir / "odd.tarvo").string(), text);
    Measure()->setCurrentIndex(1);
    for (const char* name : {"odd", "made"}) {
        SCOPED_TRACE(name);
        Prompts.Answer(true); // replace the figure loaded
        open(name);
        EXPECT_EQ(Measure()->currentText(), "Worst vertex");
    }
    Click("Label13");
    Export(Dir / "window" / "walk.ms");
    ExpectSameExport(batch, Dir / "window" / "walk.ms");
}

TEST_F(ProjectWindowTest, BadProjectsChangeNothing)
{
    MakeWalk(3);
    BrowseBaseMesh();
    LoadFrames(3);
    const auto write = [this](const char* name, const std::string& text) {
        const std::filesystem::path path = Dir / name;
        std::ofstream(path, std::ios::binary) << text;
        return Native(path);
    };
    const struct {
        QString path;
        QString message;
    } cases[] = {
        {Native(Dir / "nowhere.tarvo"), "cannot be read: No such file or directory"},
        {write("damaged.tarvo", "{\"tarvo_project\": 1, \"base_mesh\""), "is not a Tarvo project"},
        {write("foreign.tarvo", "{\"asset\": {\"version\": \"2.0\"}}"), "is not a Tarvo project"},
        {write("newer.tarvo", "{\"tarvo_project\": 7, \"base_mesh\": \"x.obj\"}"),
         "was saved by a newer Tarvo"},
        {write("missing.tarvo",
               "{\"tarvo_project\": 1, \"base_mesh\": \"Poser Exports/walk_0.obj\","
               " \"frames\": [\"Poser Exports/walk_0.obj\", \"gone_1.obj\"]}"),
         "these files are missing:\ngone_1.obj"},
    };
    for (const auto& c : cases) {
        Dialogs->OpenAnswers.push_back({c.path});
        if (ShownPage() != Form->TabSheet1) Click("Label2");
        Click("OpenProject_Label");
        ASSERT_EQ(Dialogs->Messages.size(), 1) << c.path.toStdString();
        EXPECT_TRUE(Dialogs->Messages[0].contains(c.message)) << Dialogs->Messages[0].toStdString();
        Dialogs->Messages.clear();
        EXPECT_EQ(static_cast<int>(Form->App()->Frames.size()), 3);
        EXPECT_EQ(Form->windowTitle(), "Tarvo");
    }
}

} // namespace
} // namespace tarvo_ui_test
