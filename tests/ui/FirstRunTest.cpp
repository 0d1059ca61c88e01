// The bundled sample as a new user meets it: Browse, Load, Animation, Export. Browse raises no
// note (the library names bitmaps that ship beside it), Load only says that it converted the
// frames, a glTF export finds every texture; and the first view of the Animation page holds the
// whole figure, as it does for a figure of another size (a figure of the wrong size shows a
// headless close-up or a speck).
#include "UiTestSupport.h"

#include "project/TTarvo_Application.h"
#include "ui/AnimationPage.h"
#include "ui/ExportChoices.h"
#include "ui/PreviewView.h"

#include <QScrollBar>

#include <cstdio>

namespace tarvo_ui_test {
namespace {

constexpr int kFrames = 6;

// Rows of image whose pixels all have the colour of its corner (the background).
int BackgroundRows(const QImage& image, bool fromTop)
{
    const QRgb background = image.pixel(0, 0);
    int rows = 0;
    for (int k = 0; k < image.height(); ++k) {
        const int y = fromTop ? k : image.height() - 1 - k;
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) return rows;
        ++rows;
    }
    return rows;
}

class FirstViewTest : public WindowTest {
  protected:
    // Background above the head and below the feet, and the figure a good part of the height.
    void ExpectWholeFigure()
    {
        Form->AnimationPage()->AniTimerTimer();
        const QImage view =
            Form->AnimationPage()->View()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(view.isNull());
        const int top = BackgroundRows(view, true);
        const int bottom = BackgroundRows(view, false);
        EXPECT_GT(top, 0) << "the figure is cut at the top of the view";
        EXPECT_GT(bottom, 0) << "the figure is cut at the bottom of the view";
        EXPECT_GT(view.height() - top - bottom, view.height() / 2) << "the figure is a speck";
    }
};

TEST_F(FirstViewTest, BundledSampleLoadsCleanlyAndShowsTheWholeFigure)
{
    MakeSample((Dir / "Poser Exports").string(), "--bundled --frames " + std::to_string(kFrames));
    Click("Label3");
    Dialogs->OpenAnswers.push_back({SamplePath(0)});
    Click("Label33");
    EXPECT_TRUE(Dialogs->Messages.isEmpty()) << Dialogs->Messages.join(" | ").toStdString();
    EXPECT_TRUE(Prompts.Shown.empty()) << Prompts.Shown.front().message.toStdString();
    LoadFrames(kFrames);
    EXPECT_TRUE(Dialogs->Messages.isEmpty()) << Dialogs->Messages.join(" | ").toStdString();
    ASSERT_EQ(Prompts.Shown.size(), 1u); // the conversion note, nothing else
    EXPECT_TRUE(Prompts.Shown[0].message.contains(QStringLiteral("converted to small DAT files")))
        << Prompts.Shown[0].message.toStdString();

    Click("Label12");
    QTest::qWait(300);
    SaveScreenshot(Form.get(), "6-first-run-animation.png");
    ExpectWholeFigure();

    // glTF embeds the textures: every one is found.
    Click("Label17"); // only the MAXScript export asks about an unwelded mesh
    Dialogs->SaveAnswers.push_back(Native(Dir / "MAX Imports" / "walk.glb"));
    Dialogs->SaveFilterAnswers.push_back(ExportFilterOf(TExportFormat::Glb));
    Click("Label55");
    EXPECT_TRUE(std::filesystem::exists(Dir / "MAX Imports" / "walk.glb"));
    EXPECT_TRUE(Dialogs->Messages.isEmpty()) << Dialogs->Messages.join(" | ").toStdString();

    // A .gltf copies the textures beside it; exported again, the question names every file the
    // first export wrote, the copies too.
    const std::filesystem::path gltf = Dir / "MAX Imports" / "gltf" / "walk.gltf";
    std::filesystem::create_directories(gltf.parent_path());
    Dialogs->SaveAnswers.push_back(Native(gltf));
    Dialogs->SaveFilterAnswers.push_back(ExportFilterOf(TExportFormat::Gltf));
    Click("Label55");
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(gltf.parent_path()))
        written.push_back(entry.path().filename().string());
    EXPECT_GT(written.size(), 2u) << "the textures are copied";
    Prompts.Answer(false);
    Dialogs->SaveAnswers.push_back(Native(gltf));
    Dialogs->SaveFilterAnswers.push_back(ExportFilterOf(TExportFormat::Gltf));
    Click("Label55");
    ASSERT_FALSE(Prompts.Shown.empty());
    const QString question = Prompts.Shown.back().message;
    for (const std::string& name : written)
        EXPECT_TRUE(question.contains("\n" + QString::fromStdString(name) + "\n"))
            << name << " is not named in: " << question.toStdString();
}

// A figure in metres (1.8 units tall, as today's suites write it) and one in centimetres: the
// first view fits each whole, and the nearest zoom still shows it.
TEST_F(FirstViewTest, FirstViewFitsFiguresOfEverySize)
{
    for (const char* size : {"metres", "centimetres"}) {
        SCOPED_TRACE(size);
        const std::string folder = (Dir / "Poser Exports" / size).string();
        MakeSample(folder, "--frames 2 --vertices 2000");
        if (std::string(size) == "centimetres") {
            // The same figure a hundred times larger.
            for (const char* name : {"walk_0.obj", "walk_1.obj"}) {
                std::string text = tarvo_test::ReadFileBytes(folder + "/" + name);
                std::string scaled;
                std::size_t at = 0;
                while (at < text.size()) {
                    std::size_t end = text.find('\n', at);
                    if (end == std::string::npos) end = text.size();
                    std::string line = text.substr(at, end - at);
                    if (line.rfind("v ", 0) == 0) {
                        float x = 0, y = 0, z = 0;
                        std::sscanf(line.c_str(), "v %f %f %f", &x, &y, &z);
                        char buffer[96];
                        std::snprintf(buffer, sizeof buffer, "v %f %f %f", 100 * x, 100 * y,
                                      100 * z);
                        line = buffer;
                    }
                    scaled += line + "\n";
                    at = end + 1;
                }
                tarvo_test::WriteFileBytes(folder + "/" + name, scaled);
            }
        }
        if (ShownPage() == Form->TabSheet4) Click("Label15"); // back to Mesh Import
        Dialogs->OpenAnswers.push_back({QString::fromStdString(folder + "/walk_0.obj")});
        if (Form->App()->BaseMeshLoaded == 1)
            Prompts.Answer(true); // replace the mesh
        else
            Click("Label3");
        Prompts.Answer(true); // the bump-map note
        Click("Label33");
        Dialogs->Messages.clear();
        Click("Label12");
        QTest::qWait(100);
        ExpectWholeFigure();
        SaveScreenshot(Form.get(), std::string("6-first-view-") + size + ".png");

        // Fully zoomed in, the view is not empty.
        auto* zoom = Find<QScrollBar>("ZPos_ScrollBar");
        zoom->setValue(zoom->minimum());
        Form->AnimationPage()->AniTimerTimer();
        const QImage near =
            Form->AnimationPage()->View()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        EXPECT_LT(BackgroundRows(near, true), near.height()) << "nothing in view";
    }
}

} // namespace
} // namespace tarvo_ui_test
