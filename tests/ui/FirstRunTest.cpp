// The bundled sample as a new user meets it: Browse, Load, Animation. The load shows only the
// bump-map note, and the first view of the Animation page holds the whole figure (a figure of
// the wrong size shows a headless close-up or a speck).
#include "UiTestSupport.h"

#include "ui/AnimationPage.h"
#include "ui/PreviewView.h"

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

TEST_F(WindowTest, BundledSampleLoadsCleanlyAndShowsTheWholeFigure)
{
    MakeSample((Dir / "Poser Exports").string(), "--bundled --frames " + std::to_string(kFrames));
    Click("Label3");
    Dialogs->OpenAnswers.push_back({SamplePath(0)});
    Prompts.Answer(true); // Ok to the note
    Click("Label33");
    EXPECT_TRUE(Dialogs->Messages.isEmpty()) << Dialogs->Messages.join(" | ").toStdString();
    ASSERT_EQ(Prompts.Shown.size(), 1u); // the bump-map note, nothing else
    EXPECT_TRUE(Prompts.Shown[0].message.contains(QStringLiteral("BUM file to BMP")))
        << Prompts.Shown[0].message.toStdString();
    LoadFrames(kFrames);
    EXPECT_TRUE(Dialogs->Messages.isEmpty()) << Dialogs->Messages.join(" | ").toStdString();

    Click("Label12");
    QTest::qWait(300);
    SaveScreenshot(Form.get(), "6-first-run-animation.png");
    const QImage view =
        Form->AnimationPage()->View()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(view.isNull());
    // Background above the head and below the feet, and the figure a good part of the height.
    const int top = BackgroundRows(view, true);
    const int bottom = BackgroundRows(view, false);
    EXPECT_GT(top, 0) << "the figure is cut at the top of the view";
    EXPECT_GT(bottom, 0) << "the figure is cut at the bottom of the view";
    EXPECT_GT(view.height() - top - bottom, view.height() / 2) << "the figure is a speck";
}

} // namespace
} // namespace tarvo_ui_test
