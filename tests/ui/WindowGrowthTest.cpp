// A window that grows: it starts at its smallest size and the window manager may make it
// larger or maximise it; the preview, the frame bar and the frame list take the extra room,
// and the window reopens as it was left. The cases that need a real window manager (a
// maximise that it carries out) run under tests/ui/WithWindowManager.py, which starts one on
// an X server of its own and sets TARVO_WINDOW_MANAGER; elsewhere they are skipped.
#include "UiTestSupport.h"

#include "ui/AnimationPage.h"
#include "ui/PreviewView.h"
#include "ui/TarvoLook.h"

#include <QProgressBar>
#include <QScrollBar>

namespace tarvo_ui_test {
namespace {

class WindowGrowthTest : public WindowTest {
  protected:
    QWidget* Widget(const char* name) const { return Find<QWidget>(name); }
    // Resizes as a user dragging the corner would, and waits until the window has the size.
    void ResizeTo(int width, int height)
    {
        Form->resize(width, height);
        QTRY_COMPARE(Form->size(), QSize(width, height));
        QApplication::processEvents();
    }
};

TEST_F(WindowGrowthTest, SmallestSizeIsTheDrawnOneAndTheWindowMayGrow)
{
    EXPECT_EQ(Form->size(), QSize(kTarvoClientWidth, kTarvoClientHeight));
    EXPECT_EQ(Form->minimumSize(), QSize(kTarvoClientWidth, kTarvoClientHeight));
    EXPECT_EQ(Form->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_TRUE(Form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(Form->windowFlags() & Qt::WindowMinimizeButtonHint);
    // Smaller than the pages are drawn for is refused.
    Form->resize(500, 300);
    QApplication::processEvents();
    EXPECT_EQ(Form->size(), QSize(kTarvoClientWidth, kTarvoClientHeight));
}

TEST_F(WindowGrowthTest, ThePreviewAndTheFrameListTakeTheExtraRoom)
{
    const int dw = 1400 - kTarvoClientWidth;
    const int dh = 1000 - kTarvoClientHeight;
    struct Place {
        const char* name;
        QRect at;
    };
    std::vector<Place> before;
    for (const char* name :
         {"Panel1", "OpenGL", "Ani_sb", "Label86", "Detail_sb", "ZPos_ScrollBar", "Diffuse_sb",
          "UseColors_cb", "Morphs_lb", "LoadMorph_Label", "OptimizePercent_Label", "Label68",
          "Optimize_sb", "UrlLabel2", "UrlLabel4", "Label55", "PreserveColors_cb", "Label1"})
        before.push_back({name, Widget(name)->geometry()});
    ResizeTo(1400, 1000);

    const auto expect = [&](const char* name, QRect moved) {
        EXPECT_EQ(Widget(name)->geometry(), moved) << name;
    };
    const auto at = [&](const char* name) {
        for (const Place& place : before)
            if (std::string(place.name) == name) return place.at;
        return QRect();
    };
    // The page fills the window above the progress bar.
    EXPECT_EQ(Form->PageControl1->geometry(), QRect(0, 0, 1400, 1000 - kTarvoProgressHeight));
    EXPECT_EQ(Form->ProgressBar->geometry(),
              QRect(0, 1000 - kTarvoProgressHeight, 1400, kTarvoProgressHeight));
    // Animation: the preview takes all of it; the playback rows move down, the frame bar
    // widens; camera and lighting keep their column at the right edge.
    expect("Panel1", at("Panel1").adjusted(0, 0, dw, dh));
    expect("OpenGL", at("OpenGL").adjusted(0, 0, dw, dh));
    expect("Ani_sb", at("Ani_sb").adjusted(0, dh, dw, dh));
    expect("Label86", at("Label86").translated(0, dh));
    expect("Detail_sb", at("Detail_sb").translated(0, dh));
    expect("ZPos_ScrollBar", at("ZPos_ScrollBar").translated(dw, 0));
    expect("Diffuse_sb", at("Diffuse_sb").translated(dw, 0));
    expect("UseColors_cb", at("UseColors_cb").translated(dw, 0));
    // Mesh Import: the list grows in height, the lines under it follow; the right column stays.
    expect("Morphs_lb", at("Morphs_lb").adjusted(0, 0, 0, dh));
    expect("LoadMorph_Label", at("LoadMorph_Label").translated(0, dh));
    expect("OptimizePercent_Label", at("OptimizePercent_Label").translated(0, dh));
    expect("Label68", at("Label68"));
    expect("Optimize_sb", at("Optimize_sb"));
    // The navigation: "Help" stays at the right end, the pages' names where they were.
    expect("UrlLabel2", at("UrlLabel2").translated(dw, 0));
    expect("UrlLabel4", at("UrlLabel4").translated(dw, 0));
    expect("Label1", at("Label1"));
    // Export keeps its layout.
    expect("Label55", at("Label55"));
    expect("PreserveColors_cb", at("PreserveColors_cb"));

    // Back to the smallest size: everything where it was drawn.
    ResizeTo(kTarvoClientWidth, kTarvoClientHeight);
    for (const Place& place : before)
        EXPECT_EQ(Widget(place.name)->geometry(), place.at) << place.name;
}

TEST_F(WindowGrowthTest, ThePreviewDrawsIntoTheLargerView)
{
    MakeWalk(4, 60);
    BrowseBaseMesh();
    LoadFrames(4);
    Click("Label12");
    ResizeTo(1400, 1000);
    TPreviewView* view = Form->AnimationPage()->View();
    Form->AnimationPage()->SetManualTicks(true);
    Form->AnimationPage()->AniTimerTimer();
    ASSERT_TRUE(view->GLInitialized());
    const QImage drawn = view->grabFramebuffer();
    EXPECT_EQ(drawn.size(), view->size() * view->devicePixelRatio());
    EXPECT_EQ(view->size(), QSize(377 + 1400 - kTarvoClientWidth, 257 + 1000 - kTarvoClientHeight));
    // The figure is drawn, not only the background: some pixel differs from the clear colour.
    const QRgb background = view->Color().rgb();
    bool figure = false;
    for (int y = 0; y < drawn.height() && !figure; y += 4)
        for (int x = 0; x < drawn.width() && !figure; x += 4)
            figure = (drawn.pixel(x, y) & 0xffffff) != (background & 0xffffff);
    EXPECT_TRUE(figure);
}

TEST_F(WindowGrowthTest, SizeAndPlaceAreRememberedForTheNextRun)
{
    ResizeTo(900, 700);
    Prompts.Answer(true); // the close question
    ASSERT_TRUE(Form->close());
    Form.reset();
    auto dialogs = std::make_unique<FakeDialogs>();
    Dialogs = dialogs.get();
    Form = std::make_unique<TTarvo_Form>(std::move(dialogs));
    EXPECT_EQ(Form->size(), QSize(900, 700));
    EXPECT_FALSE(Form->windowState() & Qt::WindowMaximized);
}

TEST_F(WindowGrowthTest, MaximisedUnderAWindowManagerAndReopenedMaximised)
{
    if (!qEnvironmentVariableIsSet("TARVO_WINDOW_MANAGER"))
        GTEST_SKIP() << "needs a window manager (tests/ui/WithWindowManager.py)";
    Form->showMaximized();
    QTRY_VERIFY(Form->isMaximized());
    QTRY_VERIFY(Form->width() > kTarvoClientWidth);
    QApplication::processEvents();
    EXPECT_GT(Form->AnimationPage()->View()->width(), 377);
    const QSize maximised = Form->size();
    Prompts.Answer(true);
    ASSERT_TRUE(Form->close());
    Form.reset();
    auto dialogs = std::make_unique<FakeDialogs>();
    Dialogs = dialogs.get();
    Form = std::make_unique<TTarvo_Form>(std::move(dialogs));
    Form->show();
    QTRY_VERIFY(Form->isMaximized());
    QTRY_COMPARE(Form->size(), maximised);
    // Restored, it has a size of its own again, not the maximised one.
    Form->showNormal();
    QTRY_VERIFY(!Form->isMaximized());
    QTRY_VERIFY(Form->width() < maximised.width());
}

} // namespace
} // namespace tarvo_ui_test
