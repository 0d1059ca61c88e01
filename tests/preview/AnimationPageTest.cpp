// The Animation page driven through its real controls, with the preview rendered by Mesa's
// software OpenGL (run under Xvfb). Timer ticks are run one at a time by the test.
#include "SampleProject.h"

#include "preview/PreviewInputs.h"
#include "project/TTarvo_Application.h"
#include "support/RecordingHost.h"
#include "ui/AnimationPage.h"
#include "ui/ClickLabel.h"
#include "ui/PreviewView.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Stands in for the window's general error handling: what leaves a handler is recorded.
class TestApplication : public QApplication {
  public:
    using QApplication::QApplication;
    // One entry for each std::exception that escaped an event handler. The application outlives
    // the single tests, so SetUp empties the list and a test sees just its own errors.
    std::vector<std::string> Errors;

    // Qt delivers events through this override, so an exception thrown by a click handler ends
    // here instead of unwinding through Qt's event code. Returning true marks the event as
    // handled. Exceptions not derived from std::exception pass through.
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            Errors.push_back(error.what());
            return true;
        }
    }
};

// Set by main before the tests run; the fixture and the tests dereference it without a check.
TestApplication* testApp = nullptr;

// The colour the view starts with. The colour test also expects the chooser to be offered exactly
// this value.
const QColor kBackground(155, 145, 121);

bool IsBackground(QRgb pixel, const QColor& background)
{
    // Two steps either way absorb rounding in the renderer: for a background red of 155, values
    // from 153 to 157 match.
    return std::abs(qRed(pixel) - background.red()) <= 2 &&
           std::abs(qGreen(pixel) - background.green()) <= 2 &&
           std::abs(qBlue(pixel) - background.blue()) <= 2;
}

// What the rendered figure looks like: how many pixels it covers, how bright and how grey.
struct FigureStats {
    int Pixels = 0;
    int LitPixels = 0;  // brightest channel above 60
    int GreyPixels = 0; // channels within 3 of each other
};

// Whatever is not background counts as figure, so the caller must pass the colour the view was
// painted with. A figure pixel that happens to lie within the tolerance of that colour is missed,
// which is why most tests on these counts leave a margin.
FigureStats Measure(const QImage& image, const QColor& background)
{
    FigureStats stats;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (IsBackground(p, background)) continue;
            ++stats.Pixels;
            if (std::max({qRed(p), qGreen(p), qBlue(p)}) > 60) ++stats.LitPixels;
            // Only neighbouring channels are compared, so red and blue may lie up to 6 apart:
            // (100, 103, 106) still counts as grey.
            if (std::abs(qRed(p) - qGreen(p)) <= 3 && std::abs(qGreen(p) - qBlue(p)) <= 3)
                ++stats.GreyPixels;
        }
    }
    return stats;
}

class AnimationPageTest : public ::testing::Test {
  protected:
    // Members are destroyed in reverse order, so the page goes before the window and the
    // application object it was constructed with. Keep page declared after both.
    RecordingHost host;
    TTarvo_Application app{host};
    QWidget window;
    std::unique_ptr<TAnimationPage> page;
    // Texts the page hands to its error reporter, such as paint failures. Exceptions that leave an
    // event handler go to testApp->Errors instead, so a test that expects no trouble checks both
    // lists.
    std::vector<std::string> reported;

    void SetUp() override
    {
        testApp->Errors.clear();
        window.resize(632, 450);
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, QColor(173, 165, 146));
        window.setPalette(palette);
        page = std::make_unique<TAnimationPage>(app, &window);
        // With manual ticks the tests call AniTimerTimer themselves, which makes the frame number
        // after a given count of ticks exact.
        page->SetManualTicks(true);
        page->SetErrorReporter([this](const std::string& text) { reported.push_back(text); });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // GoogleTest runs this even when SetUp failed fatally. The page exists by then, because it is
    // created before the one ASSERT in SetUp.
    void TearDown() override { page->StopAnimationView(); }

    // Searches the whole widget tree below the window for an exact object name and type. A miss
    // records a failure but does not end the test, and the null pointer is returned to the caller.
    template <typename T> T* Find(const char* name)
    {
        T* child = window.findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // The click travels as real mouse events through TestApplication::notify, so a refusal by the
    // handler shows up in testApp->Errors and is not thrown into the test.
    void Click(const char* name) { QTest::mouseClick(Find<TClickLabel>(name), Qt::LeftButton); }

    void LoadSample(int vertices, int frames)
    {
        LoadSampleProject(app, tarvo_test::TestTempDir().string(), vertices, frames);
        // ASSERT returns from this helper only; the calling test carries on after the recorded
        // failure.
        ASSERT_EQ(static_cast<int>(app.Frames.size()), frames);
    }

    // What the window does when the Animation page is entered.
    void EnterPage()
    {
        page->StartAnimationView();
        page->UpdateFrameControls();
        page->ComputeAnimationBounds();
    }

    QImage Render()
    {
        // The tick comes first so that the grabbed image reflects the current controls. During
        // playback it would also move on to the next frame.
        page->AniTimerTimer();
        return page->View()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    }

    QString FrameLabel() { return Find<QLabel>("Frame_Label")->text(); }
    QString ActivateCaption() { return Find<TClickLabel>("ActivateFrame_Button")->text(); }
};

} // namespace

TEST_F(AnimationPageTest, ControlsHaveTheirRangesPositionsAndHints)
{
    struct Bar {
        const char* name;
        int minimum, maximum, position;
        bool enabled;
    };
    // The state right after construction, with no project loaded: the frame bar has the empty
    // range 0 to 0, and the three look-at bars are disabled because their Auto boxes start
    // checked.
    const Bar bars[] = {
        {"Ani_sb", 0, 0, 0, true},
        {"Detail_sb", 1, 100, 1, true},
        {"ZPos_ScrollBar", 0, 3000, 500, true},
        {"YRot_ScrollBar", 0, 1000, 500, true},
        {"XRot_ScrollBar", 0, 1000, 500, true},
        {"LookAt_X_ScrollBar", 0, 200, 100, false},
        {"LookAt_Y_ScrollBar", 0, 200, 100, false},
        {"LookAt_Z_ScrollBar", 0, 200, 100, false},
        {"Ambient_sb", 0, 100, 30, true},
        {"Diffuse_sb", 0, 400, 100, true},
    };
    for (const Bar& bar : bars) {
        SCOPED_TRACE(bar.name);
        QScrollBar* control = Find<QScrollBar>(bar.name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->orientation(), Qt::Horizontal);
        EXPECT_EQ(control->minimum(), bar.minimum);
        EXPECT_EQ(control->maximum(), bar.maximum);
        EXPECT_EQ(control->value(), bar.position);
        EXPECT_EQ(control->isEnabled(), bar.enabled);
        EXPECT_EQ(control->singleStep(), 1);
        EXPECT_EQ(control->pageStep(), 1);
        EXPECT_FALSE(control->toolTip().isEmpty());
    }
    for (const char* name :
         {"AutoLookX_cb", "AutoLookY_cb", "AutoLookZ_cb", "UseColors_cb", "Smoothing_cb"})
        EXPECT_TRUE(Find<QCheckBox>(name)->isChecked()) << name;
    struct Command {
        const char* name;
        const char* caption;
        const char* hint;
    };
    const Command commands[] = {
        {"Label86", "Play", "Start playing the animation"},
        {"Label87", "Stop", "Stop playing the animation"},
        {"Label88", "Rewind", "Rewind the animation to the beginning"},
        {"ActivateFrame_Button", "Turn Frame Off",
         "Turn on or off the current frame (make sure that the animation is stopped)"},
        {"Label22", "Change Background Color", ""},
    };
    for (const Command& command : commands) {
        TClickLabel* label = Find<TClickLabel>(command.name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), command.caption);
        EXPECT_EQ(label->toolTip(), command.hint);
    }
    EXPECT_EQ(Find<QScrollBar>("Detail_sb")->toolTip(),
              "Change the detail setting to skip polygons and speed up the display");
    EXPECT_EQ(Find<QScrollBar>("LookAt_Y_ScrollBar")->toolTip(),
              "Set the position fo the camera to look at (ignored if \"Auto\" is checked)");
    QWidget* view = Find<QWidget>("OpenGL");
    EXPECT_EQ(view->size(), QSize(kViewWidth, kViewHeight));
    EXPECT_EQ(view->parentWidget(), Find<QWidget>("Panel1"));
    EXPECT_GE(Find<QWidget>("Panel1")->y(), 60); // the heading and navigation stay free
}

TEST_F(AnimationPageTest, HandlersRefuseWithoutAMesh)
{
    Click("Label86");
    QScrollBar* detail = Find<QScrollBar>("Detail_sb");
    // Aims 4 pixels from the right end, where a click raises the value. The step is 1 there, so
    // without the refusal the level would leave its initial 1.
    QTest::mouseClick(detail, Qt::LeftButton, {}, {detail->width() - 4, detail->height() / 2});
    // One error from Play and one from the detail bar, in click order.
    ASSERT_EQ(testApp->Errors.size(), 2u);
    EXPECT_EQ(testApp->Errors[0], "There is no mesh loaded or it is invalid");
    EXPECT_FALSE(page->Playing());
    EXPECT_EQ(app.DetailLevel, 1);
}

TEST_F(AnimationPageTest, PreviewShowsTheLitFigureAndFollowsColoursAndBackground)
{
    LoadSample(3000, 3);
    EnterPage();
    const FigureStats coloured = Measure(Render(), kBackground);
    ASSERT_TRUE(page->View()->GLInitialized());
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(reported.empty()) << reported.front();
    // The figure covers a good part of the view and most of it is lit.
    EXPECT_GT(coloured.Pixels, kViewWidth * kViewHeight / 50);
    EXPECT_GT(coloured.LitPixels, coloured.Pixels * 3 / 4);
    EXPECT_LT(coloured.GreyPixels, coloured.Pixels / 2);

    QTest::mouseClick(Find<QCheckBox>("UseColors_cb"), Qt::LeftButton);
    const FigureStats grey = Measure(Render(), kBackground);
    // Switching the colours off must change the shading and not the shape, so nearly the same area
    // stays covered: with 10000 coloured pixels, more than 9000 are required.
    EXPECT_GT(grey.Pixels, coloured.Pixels * 9 / 10);
    EXPECT_GT(grey.GreyPixels, grey.Pixels * 95 / 100);
    EXPECT_GT(grey.LitPixels, grey.Pixels * 3 / 4);

    const QColor blue(20, 40, 200);
    // Takes the place of the colour dialog: a returned colour is the user's choice, an empty
    // optional is a cancel.
    page->SetColorChooser([&](const QColor& initial) -> std::optional<QColor> {
        EXPECT_EQ(initial, kBackground);
        return blue;
    });
    Click("Label22");
    // Grabbed without a tick in between, so the click alone must have brought in the new
    // background.
    const QImage onBlue = page->View()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(IsBackground(onBlue.pixel(2, 2), blue));
    // Exact equality is possible here because frame, camera and lighting are unchanged; just the
    // colour to be told apart from the figure is another.
    EXPECT_EQ(Measure(onBlue, blue).Pixels, grey.Pixels);

    page->SetColorChooser([](const QColor&) { return std::optional<QColor>(); });
    Click("Label22"); // cancelled: nothing changes
    EXPECT_EQ(page->View()->Color(), blue);
}

TEST_F(AnimationPageTest, PlayStopRewindAndTheFrameBar)
{
    LoadSample(300, 4);
    EnterPage();
    QScrollBar* bar = Find<QScrollBar>("Ani_sb");
    EXPECT_EQ(bar->maximum(), 3);
    // Playback has not started, so this tick must leave the frame at 0; the two ticks after Play
    // then end at frame 2.
    page->AniTimerTimer();

    Click("Label86"); // Play
    EXPECT_TRUE(page->Playing());
    page->AniTimerTimer();
    page->AniTimerTimer();
    EXPECT_EQ(app.CurrentFrame, 2);
    EXPECT_EQ(bar->value(), 2);   // the bar follows the frames
    EXPECT_EQ(FrameLabel(), "0"); // the label keeps its value while playing

    Click("Label88"); // Rewind during playback: frame 0, playback goes on
    EXPECT_EQ(app.CurrentFrame, 0);
    page->AniTimerTimer();
    EXPECT_EQ(app.CurrentFrame, 1);

    page->AniTimerTimer();
    page->AniTimerTimer();
    EXPECT_EQ(app.CurrentFrame, 3);
    page->AniTimerTimer(); // past the last frame: back to 0
    EXPECT_EQ(app.CurrentFrame, 0);

    Click("Label87"); // Stop brings the label up to date
    EXPECT_FALSE(page->Playing());
    EXPECT_EQ(FrameLabel(), "0");
    page->AniTimerTimer();
    EXPECT_EQ(app.CurrentFrame, 0);

    bar->setValue(2); // sliding the bar picks the frame
    EXPECT_EQ(app.CurrentFrame, 2);
    EXPECT_EQ(FrameLabel(), "2");

    Find<QScrollBar>("Detail_sb")->setValue(3);
    EXPECT_EQ(app.DetailLevel, 3);
    page->AniTimerTimer();
    // Detail level 3 keeps one face in three, rounded up: 10 faces give (10 + 2) / 3 = 4
    // triangles, 9 faces give 3.
    EXPECT_EQ(page->View()->LastScene().TriangleCount(), (app.BaseObject()->Faces.Count() + 2) / 3);

    EnterPage(); // entering the page always stops playback
    Click("Label86");
    EnterPage();
    EXPECT_FALSE(page->Playing());
    EXPECT_TRUE(testApp->Errors.empty());
    EXPECT_TRUE(reported.empty());
}

TEST_F(AnimationPageTest, TurnFrameOffAndOnAgain)
{
    LoadSample(300, 4);
    EnterPage();
    // The button acts on the frame the bar has selected, so frame 1 is picked first and its
    // KeyFrame is the one checked below.
    Find<QScrollBar>("Ani_sb")->setValue(1);
    EXPECT_EQ(ActivateCaption(), "Turn Frame Off");
    Click("ActivateFrame_Button");
    EXPECT_EQ(app.Frame(1)->KeyFrame, 0);
    EXPECT_EQ(ActivateCaption(), "Turn Frame On");
    Click("ActivateFrame_Button");
    EXPECT_EQ(app.Frame(1)->KeyFrame, 1);
    EXPECT_EQ(ActivateCaption(), "Turn Frame Off");

    // A missing frame: empty caption, and the button does nothing.
    app.Frames[2].reset();
    Find<QScrollBar>("Ani_sb")->setValue(2);
    EXPECT_EQ(ActivateCaption(), "");
    Click("ActivateFrame_Button");
    EXPECT_EQ(app.Frame(2), nullptr);
    EXPECT_TRUE(testApp->Errors.empty());
}

TEST_F(AnimationPageTest, AutoBoxesEnableTheirLookAtBars)
{
    LoadSample(300, 2);
    EnterPage();
    QCheckBox* autoY = Find<QCheckBox>("AutoLookY_cb");
    QScrollBar* barY = Find<QScrollBar>("LookAt_Y_ScrollBar");
    QTest::mouseClick(autoY, Qt::LeftButton);
    EXPECT_FALSE(autoY->isChecked());
    EXPECT_TRUE(barY->isEnabled());
    // LastScene describes the last paint, so a tick is needed before the camera can be compared.
    page->AniTimerTimer();
    // The bar's initial 100 looks at the middle of the bounds on y.
    const TVorMeshObject& base = *app.BaseObject();
    // The bounds span the base mesh and the first object of each frame. The bar runs from 0 to
    // 200, so 100 is halfway: for bounds from -1 to 3 the target would be 1.
    float low = base.BoundsMin.y, high = base.BoundsMax.y;
    for (const auto& frame : app.Frames) {
        low = std::min(low, frame->Objects.front()->BoundsMin.y);
        high = std::max(high, frame->Objects.front()->BoundsMax.y);
    }
    EXPECT_NEAR(page->View()->LastScene().Camera.Target.y, (low + high) / 2, 1e-4);
    QTest::mouseClick(autoY, Qt::LeftButton);
    EXPECT_FALSE(barY->isEnabled());
}

TEST_F(AnimationPageTest, PaintFailureIsReportedOnceUntilTheNextControlChange)
{
    LoadSample(300, 3);
    EnterPage();
    // An index far beyond the sample's vertices. It is written straight into the mesh after
    // loading, so the paint is where it is noticed.
    app.BaseObject()->Faces.At(0)->VertexIndex[1] = 1 << 30; // the paint now fails
    Click("Label86");
    for (int i = 0; i < 10; ++i)
        page->AniTimerTimer();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], "Null vertices!");
    // Ten ticks over three frames wrap three times and end at frame 1.
    EXPECT_EQ(app.CurrentFrame, 10 % 3); // playback itself goes on

    Find<QScrollBar>("Diffuse_sb")->setValue(150); // a control change paints again
    // Ten more failing ticks may add just one report, for the change made above.
    for (int i = 0; i < 10; ++i)
        page->AniTimerTimer();
    EXPECT_EQ(reported.size(), 2u);

    app.BaseObject()->Faces.At(0)->VertexIndex[1] = 1;
    // Mending the index is not enough for the check below: moving the bar is the control change
    // that lets the page paint again.
    Find<QScrollBar>("Diffuse_sb")->setValue(100);
    page->AniTimerTimer();
    EXPECT_FALSE(page->View()->LastPaintFailed());
    EXPECT_EQ(reported.size(), 2u);
}

TEST_F(AnimationPageTest, TimerRunsFromEnteringThePageUntilStopped)
{
    // Sixty frames are more than the ticks that fit into the wait, so playback cannot wrap to 0
    // and upset the limits checked below.
    LoadSample(200, 60);
    EXPECT_FALSE(page->TimerEnabled());
    EnterPage();
    page->SetManualTicks(false);
    EXPECT_TRUE(page->TimerEnabled());
    Click("Label86");
    QTest::qWait(300); // about fifteen ticks at 20 ms, never more than one per 20 ms
    EXPECT_GE(app.CurrentFrame, 3);
    EXPECT_LE(app.CurrentFrame, 20);
    page->StopAnimationView();
    EXPECT_FALSE(page->TimerEnabled());
    EXPECT_FALSE(page->Playing());
    // A timer still running would tick about five times in the next 100 ms, so an unchanged frame
    // shows that both timer and playback have stopped.
    const int frame = app.CurrentFrame;
    QTest::qWait(100);
    EXPECT_EQ(app.CurrentFrame, frame);
}

TEST_F(AnimationPageTest, ScreenshotOfThePageWithTheSample)
{
    LoadSample(20000, 3);
    EnterPage();
    page->AniTimerTimer();
    const QImage shot = window.grab().toImage();
    const std::filesystem::path dir = std::filesystem::path(TARVO_BINARY_DIR) / "screenshots";
    // QImage::save does not create missing directories. The picture is not compared with anything;
    // the test asks that it can be written and that no error was reported.
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(shot.save(QString::fromStdString((dir / "animation_page.png").string())));
    EXPECT_TRUE(reported.empty());
}

int main(int argc, char** argv)
{
    // Qt needs the application object before any widget is made, and the fixture holds a QWidget
    // as a member, so this must come before the tests run.
    TestApplication application(argc, argv);
    testApp = &application;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
