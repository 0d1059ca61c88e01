// The name typed in the save dialog and the type selected follow tarvo-batch's rule for -o and
// --format: every pair of (selected type, typed extension) either writes the files the name
// says, byte for byte what tarvo-batch convert writes with that name, or, when the name has
// another format's extension, is refused naming both and writes nothing. The overwrite question
// lists every file an export would replace, the format choice is remembered, and the progress
// bar is at rest (and never busy) after every export, written or failed.
#include "UiTestSupport.h"

#include "ui/ExportChoices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QProgressBar>
#include <QSettings>

#include <cstdlib>
#include <map>
#include <optional>

namespace tarvo_ui_test {
namespace {

constexpr int kFrames = 6;

class ExportNameTest : public WindowTest {
  protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        MakeWalk(kFrames);
        BrowseBaseMesh();
        Prompts.Answer(true, "0.0001");
        Click("Label37");
        LoadFrames(kFrames);
        Click("Label44");
        Prompts.Answer(true, "2");
        Click("Label48");
        Click("Label13");
    }

    // Every file of folder with its bytes.
    static std::map<std::string, std::string> Contents(const std::filesystem::path& folder)
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files[entry.path().filename().string()] =
                tarvo_test::ReadFileBytes(entry.path().string());
        return files;
    }

    // The converter's files for the same frames and options, written as name (once per name).
    const std::map<std::string, std::string>& BatchFiles(const std::string& name,
                                                         const std::string& options = "")
    {
        auto found = batch_.find(name + options);
        if (found != batch_.end()) return found->second;
        const std::filesystem::path folder = Dir / "batch" / std::to_string(batch_.size());
        std::filesystem::create_directories(folder);
        std::string command = "cd " + tarvo_test::ShellQuote(Dir.string()) + " && " +
                              tarvo_test::ShellQuote(TARVO_BATCH) + " convert " +
                              tarvo_test::ShellQuote(SamplePath(0).toStdString());
        for (int i = 0; i < kFrames; ++i) {
            command += ' ';
            command += tarvo_test::ShellQuote(SamplePath(i).toStdString());
        }
        command += " -o " + tarvo_test::ShellQuote((folder / name).string()) +
                   " --weld 0.0001 --every 2" + options + " > batch.log 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << tarvo_test::ReadFileBytes("batch.log");
        return batch_[name + options] = Contents(folder);
    }

    void Export(const std::filesystem::path& path, TExportFormat selected)
    {
        Dialogs->SaveAnswers.push_back(Native(path));
        Dialogs->SaveFilterAnswers.push_back(ExportFilterOf(selected));
        Click("Label55");
    }

    void ExpectBarAtRest()
    {
        EXPECT_EQ(Form->ProgressBar->value(), 0);
        EXPECT_GT(Form->ProgressBar->maximum(), Form->ProgressBar->minimum())
            << "an empty range is Qt's endless busy animation";
    }

  private:
    std::map<std::string, std::map<std::string, std::string>> batch_;
};

TEST_F(ExportNameTest, TheNameAndTheSelectedTypeFollowTheConvertersRule)
{
    struct Typed {
        const char* name;
        const char* written; // the main file's name
    };
    // Each typed name is paired with every type; "walk" takes the selected type's extension,
    // another format's extension is refused.
    const Typed typedNames[] = {{"walk.ms", "walk.ms"},     {"walk.glb", "walk.glb"},
                                {"walk.gltf", "walk.gltf"}, {"walk.pc2", "walk.pc2"},
                                {"walk.mdd", "walk.mdd"},   {"walk.GLB", "walk.GLB"},
                                {"walk", nullptr}};
    int row = 0;
    for (const TExportFormat selected : kExportFormats) {
        for (const Typed& typed : typedNames) {
            const std::string selectedName(ExportFormatName(selected));
            SCOPED_TRACE(typed.name);
            SCOPED_TRACE(selectedName);
            std::string written = "walk.";
            written += selectedName;
            if (typed.written) written = typed.written;
            const std::filesystem::path folder = Dir / "MAX Imports" / std::to_string(row++);
            std::filesystem::create_directories(folder);
            Export(folder / typed.name, selected);
            const std::optional<TExportFormat> named = ExportFormatOfPath(typed.name);
            if (named && *named != selected) {
                ASSERT_EQ(Dialogs->Messages.size(), 1u);
                const std::string expected = (folder / typed.name).string() + " names the " +
                                             std::string(ExportFormatName(*named)) +
                                             " format, not " + selectedName;
                EXPECT_NE(Dialogs->Messages[0].toStdString().find(expected), std::string::npos)
                    << Dialogs->Messages[0].toStdString();
                Dialogs->Messages.clear();
                EXPECT_TRUE(Contents(folder).empty()) << "a refused name wrote files";
                ExpectBarAtRest();
                continue;
            }
            Dialogs->Messages.clear(); // glTF's note about the sample's missing textures

            const auto gui = Contents(folder);
            EXPECT_TRUE(gui.count(written)) << "no " << written;
            for (const auto& [name, bytes] : gui)
                EXPECT_EQ(name.find(".ms."), std::string::npos) << "a double extension: " << name;
            EXPECT_TRUE(gui == BatchFiles(written))
                << "the window's files differ from tarvo-batch's";
            ExpectBarAtRest();
            // The page's choice follows the format written.
            EXPECT_EQ(Form->SelectedExportFormat(), *ExportFormatOfPath(written));
        }
    }
    EXPECT_EQ(Prompts.Pending(), 0u);
}

TEST_F(ExportNameTest, TheOverwriteQuestionListsEveryFileTheExportReplaces)
{
    struct Row {
        TExportFormat format;
        const char* name;
        QStringList replaced;
    };
    const Row rows[] = {
        {TExportFormat::MaxScript, "walk.ms", {"walk.ms", "walk_0.3ds", "walk.mat"}},
        {TExportFormat::Gltf, "walk.gltf", {"walk.gltf", "walk.bin"}},
        {TExportFormat::Pc2, "walk.pc2", {"walk.pc2", "walk.obj", "walk.mtl"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::filesystem::path folder = Dir / "MAX Imports" / row.name;
        std::filesystem::create_directories(folder);
        const std::size_t asked = Prompts.Shown.size();
        Export(folder / row.name, row.format);
        EXPECT_EQ(Prompts.Shown.size(), asked) << "nothing there yet: no question";
        Dialogs->Messages.clear();
        const auto first = Contents(folder);

        // Only the cache's mesh is there (a cache export used to replace it silently): the
        // question names it alone.
        if (row.format == TExportFormat::Pc2) {
            std::filesystem::remove(folder / "walk.pc2");
            std::filesystem::remove(folder / "walk.mtl");
            Prompts.Answer(false);
            Export(folder / row.name, row.format);
            ASSERT_FALSE(Prompts.Shown.empty());
            EXPECT_EQ(Prompts.Shown.back().message,
                      "This file exists in " + Native(folder) +
                          " and will be replaced:\nwalk.obj\nReplace them?");
            EXPECT_FALSE(std::filesystem::exists(folder / "walk.pc2")) << "Cancel wrote nothing";
            continue;
        }

        Prompts.Answer(false); // Cancel: nothing is written
        std::filesystem::resize_file(folder / row.name, 1);
        Export(folder / row.name, row.format);
        ASSERT_FALSE(Prompts.Shown.empty());
        EXPECT_EQ(Prompts.Shown.back().message, "These files exist in " + Native(folder) +
                                                    " and will be replaced:\n" +
                                                    row.replaced.join('\n') + "\nReplace them?");
        EXPECT_EQ(std::filesystem::file_size(folder / row.name), 1u);
        EXPECT_EQ(Text("ExportResult_Label"), "");

        Prompts.Answer(true); // Replace
        Export(folder / row.name, row.format);
        EXPECT_TRUE(Contents(folder) == first);
        Dialogs->Messages.clear();
    }
}

TEST_F(ExportNameTest, TheFormatChoiceIsRememberedAndOpensTheDialog)
{
    auto* choice = Find<QComboBox>("Format_Combo");
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(Form->SelectedExportFormat(), TExportFormat::MaxScript) << "a first run";
    choice->setCurrentIndex(3); // PC2
    EXPECT_EQ(QSettings(QStringLiteral("Tarvo"), QStringLiteral("Tarvo"))
                  .value(QStringLiteral("Export/Format"))
                  .toString(),
              "pc2");
    Click("Label55"); // cancelled
    ASSERT_EQ(Dialogs->Calls.back().kind, "save");
    EXPECT_EQ(Dialogs->Calls.back().suffix, ExportFilterOf(TExportFormat::Pc2));

    // A new window (the next run) starts with the choice.
    Form.reset();
    auto dialogs = std::make_unique<FakeDialogs>();
    Dialogs = dialogs.get();
    Form = std::make_unique<TTarvo_Form>(std::move(dialogs));
    EXPECT_EQ(Form->SelectedExportFormat(), TExportFormat::Pc2);
}

// The compact glTF: the same bytes as convert --compact, its decoded error on the export's
// line, and the choice remembered for the next run.
TEST_F(ExportNameTest, TheCompactChoiceWritesWhatConvertCompactWrites)
{
    ASSERT_NE(Form->Compact_cb, nullptr);
    EXPECT_FALSE(Form->Compact_cb->isChecked()) << "a first run";
    Form->Compact_cb->click();
    EXPECT_TRUE(QSettings(QStringLiteral("Tarvo"), QStringLiteral("Tarvo"))
                    .value(QStringLiteral("Export/Compact"))
                    .toBool());
    int row = 0;
    for (const TExportFormat format : {TExportFormat::Glb, TExportFormat::Gltf}) {
        const std::string name = "walk." + std::string(ExportFormatName(format));
        SCOPED_TRACE(name);
        const std::filesystem::path folder = Dir / "compact" / std::to_string(row++);
        std::filesystem::create_directories(folder);
        Export(folder / name, format);
        Dialogs->Messages.clear(); // the note about the sample's missing textures
        EXPECT_TRUE(Contents(folder) == BatchFiles(name, " --compact"))
            << "the window's compact files differ from tarvo-batch's";
        EXPECT_NE(Form->ExportResult_Label->text().indexOf(QStringLiteral("Decoded worst vertex")),
                  -1)
            << Form->ExportResult_Label->text().toStdString();
    }
    // A plain export beside it has no decoded error to tell.
    Form->Compact_cb->click();
    const std::filesystem::path plain = Dir / "compact" / "plain";
    std::filesystem::create_directories(plain);
    Export(plain / "walk.glb", TExportFormat::Glb);
    Dialogs->Messages.clear();
    EXPECT_EQ(Form->ExportResult_Label->text().indexOf(QStringLiteral("Decoded")), -1);
    Form->Compact_cb->click();

    // A new window (the next run) starts with the choice.
    Form.reset();
    auto dialogs = std::make_unique<FakeDialogs>();
    Dialogs = dialogs.get();
    Form = std::make_unique<TTarvo_Form>(std::move(dialogs));
    EXPECT_TRUE(Form->Compact_cb->isChecked());
}

TEST_F(ExportNameTest, TheBarIsAtRestAfterAFailedExportAndWithOnlyTheBaseMesh)
{
    for (const TExportFormat format : kExportFormats) {
        SCOPED_TRACE(std::string(ExportFormatName(format)));
        Export(Dir / "MAX Imports" / "no such folder" / "walk", format);
        EXPECT_FALSE(Dialogs->Messages.isEmpty()) << "the failure is shown";
        Dialogs->Messages.clear();
        ExpectBarAtRest();
    }
    // A new base mesh without frames: nothing to count, still no busy bar.
    Click("Label19");
    Prompts.Answer(true); // replace the mesh
    BrowseBaseMesh();
    Click("Label13");
    Prompts.Answer(true); // the mesh is not welded
    for (const TExportFormat format : kExportFormats) {
        SCOPED_TRACE(std::string(ExportFormatName(format)));
        const std::filesystem::path folder =
            Dir / "MAX Imports" / "base" / std::string(ExportFormatName(format));
        std::filesystem::create_directories(folder);
        Export(folder / "walk", format);
        Dialogs->Messages.clear();
        ExpectBarAtRest();
    }
}

} // namespace
} // namespace tarvo_ui_test
