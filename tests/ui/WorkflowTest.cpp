// The whole road of an animation through the window, clicked as a user would: Browse, name,
// scale, weld, Load, the key-frame commands, Auto Optimize, the Export page's boxes and Export
// Animation. The files written must equal those of tarvo-batch convert with the same settings.
#include "UiTestSupport.h"

#include "project/TTarvo_Application.h"
#include "project/WindowCommands.h"

#include <QCheckBox>
#include <QDir>
#include <QProgressBar>
#include <QScrollBar>

namespace tarvo_ui_test {
namespace {

constexpr int kFrames = 14;

QStringList RowTexts(std::initializer_list<const char*> states)
{
    QStringList rows;
    int i = 0;
    for (const char* state : states)
        rows << QString::number(i++) + "    " + state;
    return rows;
}

class WorkflowTest : public WindowTest {
  protected:
    // tarvo-batch convert on its own copy of the same sample; returns the script's path.
    std::filesystem::path RunBatch(const std::string& folder, const std::string& keyOptions)
    {
        const std::filesystem::path samples = Dir / (folder + "-sample");
        const std::string base =
            MakeSample(samples.string(), "--frames " + std::to_string(kFrames) + " --vertices 300");
        std::string command =
            tarvo_test::ShellQuote(TARVO_BATCH) + " convert " + tarvo_test::ShellQuote(base);
        // Appended piece by piece: " " + std::string makes GCC 12 warn falsely (-Wrestrict).
        for (int i = 0; i < kFrames; ++i) {
            command += ' ';
            command += tarvo_test::ShellQuote((samples / tarvo_test::SampleFrameName(i)).string());
        }
        const std::filesystem::path out = Dir / folder / "walk.ms";
        std::filesystem::create_directories(out.parent_path());
        command += " -o " + tarvo_test::ShellQuote(out.string()) +
                   " --name Walker --scale 7 --weld 0.0001 --no-motion-blur " + keyOptions + " > " +
                   tarvo_test::ShellQuote((Dir / (folder + ".log")).string()) + " 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return out;
    }
    void ExpectSameExport(const std::filesystem::path& gui, const std::filesystem::path& batch)
    {
        auto beside = [](std::filesystem::path script, const char* tail) {
            return script.replace_filename(script.stem().string() + tail);
        };
        for (const char* tail : {".ms", "_0.3ds", ".mat"}) {
            const std::string a = tarvo_test::ReadFileBytes(beside(gui, tail).string());
            const std::string b = tarvo_test::ReadFileBytes(beside(batch, tail).string());
            EXPECT_FALSE(a.empty()) << tail;
            EXPECT_TRUE(a == b) << "the window's " << tail << " differs from tarvo-batch's";
        }
    }
    void Export(const std::filesystem::path& script)
    {
        std::filesystem::create_directories(script.parent_path());
        Dialogs->SaveAnswers.push_back(QString::fromStdString(script.string()));
        Click("Label55");
        EXPECT_TRUE(std::filesystem::exists(script)) << script;
    }
};

TEST_F(WorkflowTest, FromBrowseToExportLikeTheConverter)
{
    MakeWalk(kFrames);
    BrowseBaseMesh();
    EXPECT_EQ(Form->BaseMesh_Edit->text(), SamplePath(0));
    Prompts.Answer(true, "Walker");
    Click("Label32");
    Prompts.Answer(true, "7");
    Click("Label38");
    Prompts.Answer(true, "0.0001");
    Click("Label37");
    EXPECT_EQ(Text("AniName_Label"), "Walker");
    EXPECT_EQ(Text("Scale_Label"), "x7");

    // Load: the frames, then the note about the converted files.
    LoadFrames(kFrames);
    ASSERT_EQ(Prompts.Shown.size(), 5u);
    EXPECT_EQ(Prompts.Shown[0].caption, "Note...");
    EXPECT_TRUE(Prompts.Shown[0].message.startsWith("All bump map files"));
    EXPECT_EQ(Prompts.Shown[4].caption, "Note...");
    EXPECT_TRUE(Prompts.Shown[4].message.startsWith("The OBJ files that you selected"));
    EXPECT_EQ(Dialogs->Calls.back().directory, Native(Dir / "Poser Exports") + QDir::separator());
    EXPECT_TRUE(std::filesystem::exists(Dir / "Poser Exports" / "walk_5.dat"));
    EXPECT_EQ(Form->ProgressBar->value(), 0);
    ASSERT_EQ(Form->Morphs_lb->count(), kFrames);
    EXPECT_EQ(Rows().first(), "0    [ON]");
    EXPECT_EQ(Text("OptimizePercent_Label"), "0%\n");

    // 6 then 5 on a selection; the selection survives each rebuild.
    for (int row : {2, 3, 5, 6, 7})
        Form->Morphs_lb->item(row)->setSelected(true);
    Click("Label45");
    EXPECT_EQ(Rows().mid(0, 8),
              RowTexts({"[ON]", "[ON]", "[OFF]", "[OFF]", "[ON]", "[OFF]", "[OFF]", "[OFF]"}));
    EXPECT_EQ(Text("OptimizePercent_Label"), "36%\n"); // 100 - 900 / 14
    EXPECT_EQ(Form->Morphs_lb->selectedItems().size(), 5);
    Click("Label47");
    EXPECT_EQ(Text("OptimizePercent_Label"), "0%\n");

    // 7 with the selection and N = 2: 2, 5 and 7 on, 3 and 6 off.
    Click("Label45");
    Prompts.Answer(true, "2");
    Click("Label48");
    EXPECT_EQ(Rows().mid(2, 6), (QStringList{"2    [ON]", "3    [OFF]", "4    [ON]", "5    [ON]",
                                             "6    [OFF]", "7    [ON]"}));
    // 9, then 7 without a selection and N = 0 is refused.
    Click("Label42");
    EXPECT_TRUE(Form->Morphs_lb->selectedItems().isEmpty());
    Prompts.Answer(true, "0");
    Click("Label48");
    EXPECT_EQ(Dialogs->Messages, QStringList{"Please enter a value for N greater than 1"});
    Click("Label44");
    EXPECT_EQ(Form->Morphs_lb->selectedItems().size(), kFrames);

    // 4. Auto Optimize at the start position of the bar.
    Click("Label68");
    EXPECT_EQ(Rows(), [&] {
        QStringList rows;
        for (const std::string& row : FrameListRows(*Form->App()))
            rows << QString::fromStdString(row);
        return rows;
    }());
    EXPECT_EQ(Text("OptimizePercent_Label"),
              QString::fromStdString(ReductionLabelText(*Form->App())));
    EXPECT_NE(Text("OptimizePercent_Label"), "0%\n") << "a smooth walk loses frames";

    // The Export page shows the project's options; the user switches motion blur off.
    Click("Label13");
    EXPECT_TRUE(Form->PreserveColors_cb->isChecked());
    EXPECT_TRUE(Form->MotionBlur_cb->isChecked());
    QTest::mouseClick(Form->MotionBlur_cb, Qt::LeftButton);
    EXPECT_EQ(Form->App()->MotionBlur, 0);

    const std::filesystem::path optimized = Dir / "MAX Imports" / "optimized" / "walk.ms";
    Export(optimized);
    EXPECT_EQ(Dialogs->Calls.back().kind, "save");
    EXPECT_EQ(Dialogs->Calls.back().directory, Native(Dir / "MAX Imports"));
    EXPECT_TRUE(Dialogs->Calls.back().filter.startsWith("MAXScript and 3DS Export (*.ms);;"));
    EXPECT_EQ(Dialogs->Calls.back().suffix, "MAXScript and 3DS Export (*.ms)");
    EXPECT_EQ(Form->ProgressBar->value(), 0);
    ExpectSameExport(optimized, RunBatch("batch-optimized", "--optimize 65"));

    // Every third frame by hand, exported again: the save dialog starts where the last went.
    Click("Label19");
    Click("Label44");
    Prompts.Answer(true, "3");
    Click("Label48");
    Click("Label13");
    const std::filesystem::path everyThird = Dir / "MAX Imports" / "every3" / "walk.ms";
    Export(everyThird);
    // ... with the name it was given.
    EXPECT_EQ(Dialogs->Calls.back().directory,
              QDir(Native(optimized.parent_path()) + QDir::separator()).filePath("walk.ms"));
    ExpectSameExport(everyThird, RunBatch("batch-every3", "--every 3"));
    EXPECT_EQ(Dialogs->Messages.size(), 1) << Dialogs->Messages.join(" | ").toStdString();
}

} // namespace
} // namespace tarvo_ui_test
