// Each filter of the export dialog writes its own format, byte for byte what tarvo-batch
// convert writes with the same settings, and the Export page then names the files and folder.
#include "UiTestSupport.h"

#include "export/ExportPoints.h"

#include <QDoubleSpinBox>

#include <map>

namespace tarvo_ui_test {
namespace {

constexpr int kFrames = 8;

struct FilterCase {
    const char* name;
    const char* filter;
    const char* typed; // the name typed in the dialog
    const char* extension;
    std::vector<const char*> files; // what the export writes, in the order the page lists them
    bool warnsOfTextures = false;
};

void PrintTo(const FilterCase& c, std::ostream* out)
{
    *out << c.name;
}

class ExportFilterTest : public WindowTest, public ::testing::WithParamInterface<FilterCase> {
  protected:
    // Every file of folder with its bytes.
    static std::map<std::string, std::string> Contents(const std::filesystem::path& folder)
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files[entry.path().filename().string()] =
                tarvo_test::ReadFileBytes(entry.path().string());
        return files;
    }
};

TEST_P(ExportFilterTest, WritesItsFormatLikeTheConverter)
{
    const FilterCase& c = GetParam();
    MakeWalk(kFrames);
    BrowseBaseMesh();
    Prompts.Answer(true, "0.0001");
    Click("Label37");
    LoadFrames(kFrames);
    Click("Label44");
    Prompts.Answer(true, "3");
    Click("Label48");
    Click("Label13");
    auto* fps = Find<QDoubleSpinBox>("Fps_Spin");
    ASSERT_NE(fps, nullptr);
    EXPECT_EQ(fps->value(), kDefaultFps); // the converter's default too
    fps->setValue(30.0);

    const std::filesystem::path gui = Dir / "MAX Imports" / c.name;
    std::filesystem::create_directories(gui);
    Dialogs->SaveAnswers.push_back(Native(gui / c.typed));
    Dialogs->SaveFilterAnswers.push_back(QLatin1String(c.filter));
    Click("Label55");
    ASSERT_EQ(Dialogs->Calls.back().kind, "save");
    EXPECT_EQ(Dialogs->Calls.back().filter,
              "MAXScript and 3DS Export (*.ms);;glTF binary (*.glb);;glTF (*.gltf);;"
              "PC2 point cache (*.pc2);;MDD point cache (*.mdd)");
    // The sample's texture files do not exist: glTF, which embeds or copies textures, lists the
    // three in one message; the other formats name the maps as they stand.
    for (const QString& message : Dialogs->Messages)
        EXPECT_TRUE(c.warnsOfTextures && message.count("was not found") == 3)
            << message.toStdString();
    EXPECT_EQ(Dialogs->Messages.size(), c.warnsOfTextures ? 1 : 0);
    Dialogs->Messages.clear();

    // The converter on the same frames, with the same options.
    const std::filesystem::path batch = Dir / "batch";
    std::filesystem::create_directories(batch);
    std::string command = "cd " + tarvo_test::ShellQuote(Dir.string()) + " && " +
                          tarvo_test::ShellQuote(TARVO_BATCH) + " convert " +
                          tarvo_test::ShellQuote(SamplePath(0).toStdString());
    for (int i = 0; i < kFrames; ++i) {
        command += ' ';
        command += tarvo_test::ShellQuote(SamplePath(i).toStdString());
    }
    command += " -o " + tarvo_test::ShellQuote((batch / "walk").string() + c.extension) +
               " --weld 0.0001 --every 3 --fps 30 > batch.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << tarvo_test::ReadFileBytes("batch.log");

    const auto written = Contents(gui);
    EXPECT_EQ(written.size(), c.files.size());
    EXPECT_TRUE(written == Contents(batch)) << "the window's files differ from tarvo-batch's";
    QStringList names;
    for (const char* file : c.files)
        names << QLatin1String(file);
    EXPECT_EQ(Text("ExportResult_Label"),
              "Written to " + Native(gui) + ": " + names.join(QStringLiteral(", ")));

    // The line stands until the next export: one that fails leaves it empty.
    Dialogs->SaveAnswers.push_back(Native(gui / "none" / c.typed));
    Dialogs->SaveFilterAnswers.push_back(QLatin1String(c.filter));
    Click("Label55");
    EXPECT_EQ(Text("ExportResult_Label"), "");
    // The error alone: a missing folder is refused before the textures are looked at.
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_TRUE(Dialogs->Messages.back().contains(Native(gui / "none")))
        << Dialogs->Messages.back().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Filters, ExportFilterTest,
    ::testing::Values(
        FilterCase{"MaxScript",
                   "MAXScript and 3DS Export (*.ms)",
                   "walk.ms",
                   ".ms",
                   {"walk.ms", "walk_0.3ds", "walk.mat"}},
        FilterCase{"Glb", "glTF binary (*.glb)", "walk", ".glb", {"walk.glb"}, true},
        FilterCase{"Gltf", "glTF (*.gltf)", "walk", ".gltf", {"walk.gltf", "walk.bin"}, true},
        FilterCase{
            "Pc2", "PC2 point cache (*.pc2)", "walk", ".pc2", {"walk.pc2", "walk.obj", "walk.mtl"}},
        FilterCase{"Mdd",
                   "MDD point cache (*.mdd)",
                   "walk.MDD",
                   ".MDD",
                   {"walk.MDD", "walk.obj", "walk.mtl"}}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace tarvo_ui_test
