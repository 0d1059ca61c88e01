// The Animation page driven through its real controls, with the preview rendered by Mesa's
// software OpenGL (run under Xvfb). Timer ticks are run one at a time by the test.
#include "support/SampleProject.h"

#include "preview/PreviewCamera.h"
#include "preview/PreviewInputs.h"
#include "project/FrameErrors.h"
#include "project/TTarvo_Application.h"
#include "support/RecordingHost.h"
#include "support/TestHome.h"
#include "ui/AnimationPage.h"
#include "ui/ClickLabel.h"
#include "ui/CommandErrors.h"
#include "ui/ErrorStrip.h"
#include "ui/PreviewView.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Stands in for the window's general error handling: what leaves a handler is recorded.
class TestApplication : public QApplication {
  public:
    using QApplication::QApplication;
    // Filled from two sides: exceptions caught in notify, and messages the command wrapper shows
    // through CommandErrorDisplay. Tests that expect no trouble check that it is empty.
    std::vector<std::string> Errors;

    // Qt hands events to their receiver through notify, so an exception thrown by a slot during a
    // simulated click arrives here. It is caught because Qt's event loop must not be unwound;
    // returning true reports the event as handled. Only exceptions derived from std::exception are
    // recorded.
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

// Points at the application object on main's stack. main sets it before RUN_ALL_TESTS, and the
// fixture uses it without a null check.
TestApplication* testApp = nullptr;

// The colour the preview starts with; the background test checks that the colour chooser is
// offered exactly this one.
const QColor kBackground(155, 145, 121);

// Allows a difference of 2 per channel for rounding in the rendering: red 157 still counts as the
// background's 155, red 158 does not.
bool IsBackground(QRgb pixel, const QColor& background)
{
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

// Lit and grey pixels are counted among the figure's pixels, so both can be compared with Pixels
// as shares. The background passed in must be the one currently drawn; with another colour the
// whole view would count as figure.
FigureStats Measure(const QImage& image, const QColor& background)
{
    FigureStats stats;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (IsBackground(p, background)) continue;
            ++stats.Pixels;
            if (std::max({qRed(p), qGreen(p), qBlue(p)}) > 60) ++stats.LitPixels;
            // Neighbouring channels are compared, so (100, 103, 106) still counts as grey.
            if (std::abs(qRed(p) - qGreen(p)) <= 3 && std::abs(qGreen(p) - qBlue(p)) <= 3)
                ++stats.GreyPixels;
        }
    }
    return stats;
}

class AnimationPageTest : public ::testing::Test {
  protected:
    // The order of these members matters. app is constructed from host, and page from app and
    // window; destruction runs in reverse, so page goes while the objects it was given still
    // exist.
    RecordingHost host;
    TTarvo_Application app{host};
    QWidget window;
    std::unique_ptr<TAnimationPage> page;
    // What the page passes to its error reporter, such as paint failures. It is kept apart from
    // testApp->Errors so a test can tell which way a message came.
    std::vector<std::string> reported;

    void SetUp() override
    {
        // The application object outlives the single test, so errors of the previous test would
        // otherwise be counted in this one.
        testApp->Errors.clear();
        // The page's handlers report through the window's command wrapper.
        CommandErrorDisplay() = [](const QString& text) {
            // Goes through the global and captures nothing, so the function left behind after a
            // test holds no pointer to a destroyed fixture.
            testApp->Errors.push_back(text.toStdString());
        };
        window.resize(632, 450);
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, QColor(173, 165, 146));
        window.setPalette(palette);
        page = std::make_unique<TAnimationPage>(app, &window);
        // Frames advance by explicit AniTimerTimer calls, which makes frame counts exact. Tests
        // that measure real time switch this off again.
        page->SetManualTicks(true);
        page->SetErrorReporter([this](const std::string& text) { reported.push_back(text); });
        window.show();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to grab
        // pictures of a window that was not shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Stops playback and the page's timer before the members are destroyed, also for tests that
    // end while playing.
    void TearDown() override { page->StopAnimationView(); }

    // A missing child is recorded as a failure but null is still returned, so a caller that goes
    // on to use the pointer needs its own ASSERT_NE to stop cleanly. The type must match as well
    // as the name; asking for QWidget accepts every kind of widget.
    template <typename T> T* Find(const char* name)
    {
        T* child = window.findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // Sends a press and a release to the middle of the label, so the page's handler runs as it
    // does for a user, and what it throws ends up in testApp->Errors.
    void Click(const char* name) { QTest::mouseClick(Find<TClickLabel>(name), Qt::LeftButton); }

    struct TPlayed {
        int frames;
        double seconds;
    };
    // Plays by the real clock for two seconds: the frames that went by and the time taken.
    TPlayed PlayTwoSeconds()
    {
        // The real timer stays in charge after this returns; callers click Stop themselves.
        page->SetManualTicks(false);
        Click("Label86");
        QElapsedTimer clock;
        clock.start();
        // The result is a plain difference of frame numbers, so the animation must not wrap while
        // it plays. 240 frames at 24 fps and 600 at 60 fps both last ten seconds, well beyond the
        // two played here.
        const int first = app.CurrentFrame;
        // qWait keeps processing events, which lets the timer tick and the view paint. It may
        // overrun, so the time returned is the measured one and not 2.0.
        QTest::qWait(2000);
        return {app.CurrentFrame - first, static_cast<double>(clock.elapsed()) / 1000.0};
    }

    // TestTempDir empties the directory first, so a second call in one test replaces the earlier
    // sample. The assertion ends this helper, not the test that called it.
    void LoadSample(int vertices, int frames)
    {
        LoadSampleProject(app, tarvo_test::TestTempDir().string(), vertices, frames);
        ASSERT_EQ(static_cast<int>(app.Frames.size()), frames);
    }

    // What the window does when the Animation page is entered.
    void EnterPage()
    {
        // Call this after LoadSample: the frame bar's range and the bounds depend on the frames
        // loaded by then. Four frames, for example, give the bar a maximum of 3.
        page->StartAnimationView();
        page->UpdateFrameControls();
        page->ComputeAnimationBounds();
    }

    QImage Render()
    {
        // One tick brings the scene up to date before the grab. During playback it would also move
        // on a frame, so callers render while stopped. Format_RGB32 gives every picture the same
        // pixel layout, which whole-image comparisons need.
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
    // Columns are name, minimum, maximum, starting position and enabled state, before any mesh is
    // loaded.
    const Bar bars[] = {
        {"Ani_sb", 0, 0, 0, true},
        {"Detail_sb", 1, 100, 1, true},
        {"ZPos_ScrollBar", kZoomMinimum, 3000, 500, true}, // nearer the view could be empty
        {"YRot_ScrollBar", 0, 1000, 500, true},
        {"XRot_ScrollBar", 0, 1000, 500, true},
        {"LookAt_X_ScrollBar", 0, 200, 100, false},
        {"LookAt_Y_ScrollBar", 0, 200, 100, false},
        {"LookAt_Z_ScrollBar", 0, 200, 100, false},
        {"Ambient_sb", 0, 100, 30, true},
        {"Diffuse_sb", 0, 400, 100, true},
    };
    for (const Bar& bar : bars) {
        // Adds the bar's name to each failure below, which would otherwise not say which row of
        // the table it came from.
        SCOPED_TRACE(bar.name);
        QScrollBar* control = Find<QScrollBar>(bar.name);
        // Find has already recorded the failure; this stops the test before the null pointer is
        // used.
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->orientation(), Qt::Horizontal);
        EXPECT_EQ(control->minimum(), bar.minimum);
        EXPECT_EQ(control->maximum(), bar.maximum);
        EXPECT_EQ(control->value(), bar.position);
        EXPECT_EQ(control->isEnabled(), bar.enabled);
        EXPECT_EQ(control->singleStep(), 1);
        // With a page step of 1, a click in the groove beside the handle moves by one, the same as
        // the arrows.
        EXPECT_EQ(control->pageStep(), 1);
        EXPECT_FALSE(control->toolTip().isEmpty());
    }
    // The Auto boxes start checked, which is why the three LookAt bars in the table above start
    // disabled.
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
    // Hints are compared letter by letter, so a change of wording on the page must be repeated
    // here.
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
    // A click 4 pixels from the right end asks for a higher detail value. The handler has to
    // refuse before it stores the value, so DetailLevel is still 1 at the end.
    QTest::mouseClick(detail, Qt::LeftButton, {}, {detail->width() - 4, detail->height() / 2});
    // One error from Play and one from the detail bar. This is fatal because the next line reads
    // the first element.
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
    // Checked after the first Render, since a QOpenGLWidget sets up its context when it is first
    // shown or grabbed. Without a working context the counts below would mean nothing.
    ASSERT_TRUE(page->View()->GLInitialized());
    // The message after << is evaluated when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(reported.empty()) << reported.front();
    // The figure covers a good part of the view and most of it is lit.
    EXPECT_GT(coloured.Pixels, kViewWidth * kViewHeight / 50);
    EXPECT_GT(coloured.LitPixels, coloured.Pixels * 3 / 4);
    // The coloured figure must be mostly not grey; otherwise the check after UseColors is switched
    // off would prove nothing.
    EXPECT_LT(coloured.GreyPixels, coloured.Pixels / 2);

    QTest::mouseClick(Find<QCheckBox>("UseColors_cb"), Qt::LeftButton);
    const FigureStats grey = Measure(Render(), kBackground);
    // Dropping the colours must leave the outline about as it was; the tenth allowed covers pixels
    // that come close to the background colour.
    EXPECT_GT(grey.Pixels, coloured.Pixels * 9 / 10);
    EXPECT_GT(grey.GreyPixels, grey.Pixels * 95 / 100);
    EXPECT_GT(grey.LitPixels, grey.Pixels * 3 / 4);

    const QColor blue(20, 40, 200);
    // Takes the place of the colour dialog. It receives the current colour and returns the chosen
    // one, or an empty optional for Cancel.
    page->SetColorChooser([&](const QColor& initial) -> std::optional<QColor> {
        EXPECT_EQ(initial, kBackground);
        return blue;
    });
    Click("Label22");
    const QImage onBlue = page->View()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    // A pixel near the corner, clear of the figure.
    EXPECT_TRUE(IsBackground(onBlue.pixel(2, 2), blue));
    // The counts must agree exactly: frame, camera and light are unchanged, and only the
    // background differs.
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
    // A tick while stopped must not advance the frame. Were it to do so, the two ticks after Play
    // would not end on frame 2.
    page->AniTimerTimer();

    Click("Label86"); // Play
    EXPECT_TRUE(page->Playing());
    page->AniTimerTimer();
    page->AniTimerTimer();
    EXPECT_EQ(app.CurrentFrame, 2);
    EXPECT_EQ(bar->value(), 2);   // the bar follows the frames
    EXPECT_EQ(FrameLabel(), "2"); // and so does the label
    // A frame switch would act on whichever frame goes by: it waits for Stop.
    EXPECT_FALSE(Find<TClickLabel>("ActivateFrame_Button")->isEnabled());

    Click("Label88"); // Rewind during playback: frame 0, playback goes on
    EXPECT_EQ(app.CurrentFrame, 0);
    page->AniTimerTimer();
    EXPECT_EQ(app.CurrentFrame, 1);

    page->AniTimerTimer();
    page->AniTimerTimer();
    EXPECT_EQ(app.CurrentFrame, 3);
    page->AniTimerTimer(); // past the last frame: back to 0
    EXPECT_EQ(app.CurrentFrame, 0);

    Click("Label87"); // Stop
    EXPECT_FALSE(page->Playing());
    EXPECT_EQ(FrameLabel(), "0");
    EXPECT_TRUE(Find<TClickLabel>("ActivateFrame_Button")->isEnabled());
    // After Stop a tick still runs but leaves the frame where it is.
    page->AniTimerTimer();
    EXPECT_EQ(app.CurrentFrame, 0);

    bar->setValue(2); // sliding the bar picks the frame
    EXPECT_EQ(app.CurrentFrame, 2);
    EXPECT_EQ(FrameLabel(), "2");

    Find<QScrollBar>("Detail_sb")->setValue(3);
    EXPECT_EQ(app.DetailLevel, 3);
    page->AniTimerTimer();
    // At detail 3 every third face is drawn, starting with the first, so the count is rounded up:
    // 100 faces give (100 + 2) / 3 = 34.
    EXPECT_EQ(page->View()->LastScene().TriangleCount(), (app.BaseObject()->Faces.Count() + 2) / 3);

    EnterPage(); // entering the page always stops playback
    // Starts playback again so that the next EnterPage has something to stop.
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
    Find<QScrollBar>("Ani_sb")->setValue(1);
    EXPECT_EQ(ActivateCaption(), "Turn Frame Off");
    Click("ActivateFrame_Button");
    // KeyFrame is 0 for a frame that is turned off and 1 for one that is on.
    EXPECT_EQ(app.Frame(1)->KeyFrame, 0);
    EXPECT_EQ(ActivateCaption(), "Turn Frame On");
    Click("ActivateFrame_Button");
    EXPECT_EQ(app.Frame(1)->KeyFrame, 1);
    EXPECT_EQ(ActivateCaption(), "Turn Frame Off");

    // A missing frame: empty caption, and the button does nothing.
    app.Frames[2].reset();
    // The frame is removed before the bar moves, so the caption is worked out with frame 2 already
    // gone. The bar stood at 1, so this is a real change and its handler runs.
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
    // The new camera target reaches LastScene with the next tick.
    page->AniTimerTimer();
    // The bar's initial 100 looks at the middle of the bounds on y.
    const TVorMeshObject& base = *app.BaseObject();
    // Builds the y range over the base mesh and all frames. The bar runs from 0 to 200, so 100 is
    // halfway: a range of 0 to 1.8 would put the target at 0.9.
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
    // An index far beyond the sample's vertices. It is planted after EnterPage, so entering the
    // page still works on a sound mesh.
    app.BaseObject()->Faces.At(0)->VertexIndex[1] = 1 << 30; // the paint now fails
    Click("Label86");
    for (int i = 0; i < 10; ++i)
        page->AniTimerTimer();
    // Ten failing paints give one message; repeating it at every tick would flood the user during
    // playback.
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], "Null vertices!");
    // Three frames and ten ticks from frame 0: 10 % 3 = 1, so the failed paints held up no frame.
    EXPECT_EQ(app.CurrentFrame, 10 % 3); // playback itself goes on

    Find<QScrollBar>("Diffuse_sb")->setValue(150); // a control change paints again
    for (int i = 0; i < 10; ++i)
        page->AniTimerTimer();
    // The control change allowed one more report, and the nine failures after it stayed silent.
    EXPECT_EQ(reported.size(), 2u);

    // Index 1 lies within the mesh, so painting can succeed again.
    app.BaseObject()->Faces.At(0)->VertexIndex[1] = 1;
    // Another control change, which makes the page try to paint once more after the failure.
    Find<QScrollBar>("Diffuse_sb")->setValue(100);
    page->AniTimerTimer();
    EXPECT_FALSE(page->View()->LastPaintFailed());
    EXPECT_EQ(reported.size(), 2u);
}

TEST_F(AnimationPageTest, PlaysAtTheScenesRateByTheClock)
{
    LoadSample(300, 240);
    EnterPage();
    EXPECT_EQ(Find<QLabel>("Rate_Label")->text(), "24 fps");
    const TPlayed played = PlayTwoSeconds();
    // The tolerance is a tenth of the rate, which leaves room for timer jitter over two seconds.
    EXPECT_NEAR(played.frames / played.seconds, 24.0, 2.4)
        << played.frames << " frames in " << played.seconds << " s";
    // RateReached is the page's own measurement, held here against the rate the test measured from
    // outside.
    EXPECT_NEAR(page->RateReached(), 24.0, 2.4);
    EXPECT_TRUE(Find<QLabel>("Rate_Label")->text().endsWith(" of 24 fps"))
        << Find<QLabel>("Rate_Label")->text().toStdString();
    // The switch acts on the frame shown: not while frames go by.
    EXPECT_FALSE(Find<TClickLabel>("ActivateFrame_Button")->isEnabled());
    Click("Label87");
    EXPECT_TRUE(Find<TClickLabel>("ActivateFrame_Button")->isEnabled());
    // The measured part of the label disappears on Stop, leaving the scene's rate as before
    // playing.
    EXPECT_EQ(Find<QLabel>("Rate_Label")->text(), "24 fps");
}

TEST_F(AnimationPageTest, ASlowPaintSkipsFramesInsteadOfSlowingDown)
{
    LoadSample(300, 600);
    EnterPage();
    // Replaces the scene's own rate for this test.
    page->SetFpsSource([] { return 60.0; });
    // Each paint takes 40 ms: at most 25 a second, while the scene runs at 60.
    auto paint = page->View()->ScenePainter;
    // Wraps the view's own painter: the delay comes first, then the original draws as usual. The
    // original is captured by value, because the wrapper stays in the view after this block.
    page->View()->ScenePainter = [paint](TPreviewScene& scene) {
        QThread::msleep(40);
        paint(scene);
    };
    const TPlayed played = PlayTwoSeconds();
    // Counts frames passed, not frames painted, so the animation keeps to the clock although many
    // frames are not drawn.
    EXPECT_NEAR(played.frames / played.seconds, 60.0, 6.0);
    // 1000 ms / 40 ms is 25 paints a second at best. The lower bound of 10 leaves room for slow
    // software rendering.
    EXPECT_LT(page->RateReached(), 26.0);
    EXPECT_GT(page->RateReached(), 10.0);
    Click("Label87");
    EXPECT_EQ(Find<QLabel>("Rate_Label")->text(), "60 fps");
}

TEST_F(AnimationPageTest, TimerRunsFromEnteringThePageUntilStopped)
{
    LoadSample(200, 60);
    EXPECT_FALSE(page->TimerEnabled());
    EnterPage();
    // Done after EnterPage, so the timer is already running when real ticks are allowed.
    page->SetManualTicks(false);
    EXPECT_TRUE(page->TimerEnabled());
    Click("Label86");
    QTest::qWait(300); // about fifteen ticks at 20 ms, never more than one per 20 ms
    // At 24 fps, 300 ms is about 7 frames. The bounds are wide so that a busy machine does not
    // fail the test, and 60 frames are enough that the number cannot wrap.
    EXPECT_GE(app.CurrentFrame, 3);
    EXPECT_LE(app.CurrentFrame, 20);
    page->StopAnimationView();
    EXPECT_FALSE(page->TimerEnabled());
    EXPECT_FALSE(page->Playing());
    const int frame = app.CurrentFrame;
    // Long enough for several ticks, had the timer still been running.
    QTest::qWait(100);
    EXPECT_EQ(app.CurrentFrame, frame);
}

// Frames 0 to 8 of the sample with keys 0, 4 and 8; frames 2 and 6 pushed off their path,
// frame 6 by more, the upper half of the figure only.
void PushOffPath(TTarvo_Application& app)
{
    // Turns off 1, 2, 3, 5, 6 and 7, which leaves the keys 0, 4 and 8. The callers need nine
    // frames loaded and run this before EnterPage, so the page is entered with the changed frames.
    for (int f = 1; f < 8; ++f)
        if (f != 4) app.TurnFrameOff(f);
    for (const auto& [f, by] : {std::pair{2, 0.05f}, std::pair{6, 0.2f}}) {
        TVorMeshObject& object = *app.Frame(f)->Objects.front();
        // The split is by height and the push is along x, so moving a vertex cannot change which
        // half it belongs to.
        const float middle = (object.BoundsMin.y + object.BoundsMax.y) / 2;
        for (int32_t v = 0; v < object.Vertices.Count(); ++v)
            if (object.Vertices.At(v)->y > middle) object.Vertices.At(v)->x += by;
    }
}

// Masks off the top byte, the alpha, so two colours that differ only there are equal.
bool Is(QRgb pixel, QRgb colour)
{
    return (pixel & 0xffffff) == (colour & 0xffffff);
}

TEST_F(AnimationPageTest, ErrorStripShowsErrorsKeysAndTheCurrentFrame)
{
    LoadSample(3000, 9);
    PushOffPath(app);
    EnterPage();
    auto* strip = Find<TErrorStrip>("Error_Strip");
    const QImage before = strip->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The height of a frame's bar, found by counting bar-coloured pixels down one line of the
    // picture. The + 1 steps inside the column, off its left edge.
    const auto barHeight = [&](const QImage& image, int f) {
        const int x = strip->ColumnOf(f) + 1;
        int h = 0;
        for (int y = 0; y < image.height(); ++y)
            h += Is(image.pixel(x, y), TErrorStrip::kBarColour) ? 1 : 0;
        return h;
    };
    // A key is marked in the bottom row of the strip; the current frame's mark is read from the
    // top row, so the two can be checked separately.
    const auto keyMarked = [&](const QImage& image, int f) {
        return Is(image.pixel(strip->ColumnOf(f) + 1, image.height() - 1), TErrorStrip::kKeyColour);
    };
    // Frame 6 was pushed by 0.2 and frame 2 by 0.05, so its bar must be the taller one.
    EXPECT_GT(barHeight(before, 6), barHeight(before, 2));
    EXPECT_GT(barHeight(before, 2), 0);
    // Frame 4 is a key, so it has no error to show.
    EXPECT_EQ(barHeight(before, 4), 0);
    for (int f = 0; f < 9; ++f)
        EXPECT_EQ(keyMarked(before, f), f % 4 == 0) << "frame " << f;
    EXPECT_TRUE(Is(before.pixel(strip->ColumnOf(0) + 1, 0), TErrorStrip::kCurrentColour));
    // The expected text is built from the page's own largest value with four significant digits,
    // so this checks the frame and the wording without fixing a number.
    EXPECT_EQ(Find<QLabel>("LargestError_Label")->text(),
              QStringLiteral("Largest error %1 at frame 6")
                  .arg(static_cast<double>(page->FrameErrors().Largest()), 0, 'g', 4));

    // A click on frame 6's column moves the frame bar there; switching it on redraws.
    QTest::mouseClick(strip, Qt::LeftButton, {}, {strip->ColumnOf(6) + 2, strip->height() / 2});
    EXPECT_EQ(Find<QScrollBar>("Ani_sb")->value(), 6);
    EXPECT_EQ(app.CurrentFrame, 6);
    // Frame 6 was turned off by PushOffPath, so one click makes it a key. Its error then drops to
    // nothing and its bar disappears.
    Click("ActivateFrame_Button");
    const QImage after = strip->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(keyMarked(after, 6));
    EXPECT_EQ(barHeight(after, 6), 0);
    EXPECT_TRUE(Is(after.pixel(strip->ColumnOf(6) + 1, 0), TErrorStrip::kCurrentColour));
    EXPECT_TRUE(testApp->Errors.empty());
}

TEST_F(AnimationPageTest, ShowErrorColoursTheFigureRedWhereItDiffers)
{
    LoadSample(3000, 9);
    PushOffPath(app);
    EnterPage();
    QScrollBar* frameBar = Find<QScrollBar>("Ani_sb");
    // Frame 6 is the one pushed furthest, so the colouring has the most to show.
    frameBar->setValue(6);
    const QImage plain = Render();
    EXPECT_TRUE(page->View()->LastScene().Colours.empty());
    // Counts clearly red pixels in the rows from top up to, but not including, bottom. Red must
    // exceed both other channels by more than 80: (200, 100, 100) counts, (200, 130, 100) does
    // not.
    const auto reddish = [](const QImage& image, int top, int bottom) {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                count += qRed(p) > qGreen(p) + 80 && qRed(p) > qBlue(p) + 80 ? 1 : 0;
            }
        return count;
    };
    QCheckBox* show = Find<QCheckBox>("ShowError_cb");
    EXPECT_FALSE(show->isChecked());
    QTest::mouseClick(show, Qt::LeftButton);
    const QImage coloured = Render();
    EXPECT_FALSE(page->View()->LastScene().Colours.empty());
    // The upper half moved: red there, far more than in the plain drawing.
    const int h = coloured.height();
    // Image rows count downwards, so 0 to h / 2 is the upper half. Comparing with the plain
    // drawing discounts red that belongs to the figure's own colours.
    EXPECT_GT(reddish(coloured, 0, h / 2), reddish(plain, 0, h / 2) + 200);
    QTest::mouseClick(show, Qt::LeftButton);
    // Off again: the drawing is exactly the plain one.
    frameBar->setValue(6);
    EXPECT_EQ(Render(), plain);
    EXPECT_TRUE(page->View()->LastScene().Colours.empty());

    // Outside the test's temporary directory, which is deleted when the test passes, so the
    // picture remains to be looked at.
    const std::filesystem::path dir = std::filesystem::path(TARVO_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    QTest::mouseClick(show, Qt::LeftButton);
    page->AniTimerTimer();
    EXPECT_TRUE(window.grab().toImage().save(
        QString::fromStdString((dir / "animation_page_show_error.png").string())));
}

TEST_F(AnimationPageTest, ErrorWidgetsFitAndCoverNoOtherControl)
{
    const QStringList added{"Error_Strip", "LargestError_Label", "ShowError_cb"};
    QWidget* frameBar = Find<QWidget>("Ani_sb");
    QWidget* strip = Find<QWidget>("Error_Strip");
    EXPECT_EQ(strip->x(), frameBar->x());
    EXPECT_EQ(strip->width(), frameBar->width());
    // QRect::bottom() is the last row inside the rectangle, y + height - 1.
    EXPECT_GE(strip->y(), frameBar->geometry().bottom());
    const QRect windowRect(0, 0, 632, 468);
    for (const QString& name : added) {
        QWidget* widget = Find<QWidget>(name.toLatin1().constData());
        EXPECT_TRUE(windowRect.contains(widget->geometry())) << name.toStdString();
        // Geometry is relative to the parent, so only direct children of the window can be
        // compared with one another. A widget nested in a panel has other coordinates.
        for (QWidget* other :
             window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (other == widget) continue;
            EXPECT_FALSE(widget->geometry().intersects(other->geometry()))
                << name.toStdString() << " covers " << other->objectName().toStdString() << " "
                << qPrintable(other->metaObject()->className());
        }
    }
}

TEST_F(AnimationPageTest, ScreenshotOfThePageWithTheSample)
{
    LoadSample(20000, 3);
    EnterPage();
    // One tick prepares the scene, so the figure is in the picture.
    page->AniTimerTimer();
    const QImage shot = window.grab().toImage();
    const std::filesystem::path dir = std::filesystem::path(TARVO_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    // The picture is for a person to look at; the test itself asks that it can be saved and that
    // no paint error was reported.
    ASSERT_TRUE(shot.save(QString::fromStdString((dir / "animation_page.png").string())));
    EXPECT_TRUE(reported.empty());
}

int main(int argc, char** argv)
{
    // The error measure the page remembers comes from a home of this run, not the user's.
    const tarvo_test::TTestHome home;
    // Must exist before any test, since the fixture holds a QWidget and Qt needs an application
    // object for those. It comes after home, so Qt already sees the temporary folders, and it is
    // destroyed before them.
    TestApplication application(argc, argv);
    testApp = &application;
    ::testing::InitGoogleTest(&argc, argv);
    tarvo_test::RemovePassedTestDirs();
    // Tests register during static initialisation, so the ones written below main run too.
    return RUN_ALL_TESTS();
}

namespace {

// The centre of the frame bar's handle at value, in page coordinates.
int HandleCentre(QScrollBar* bar, int value)
{
    // The style is asked with an option filled in by hand, which gives the handle's place for any
    // value without moving the bar and setting off its handlers.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Horizontal;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    // Position and value are set together, as on a bar that is not being dragged.
    option.sliderPosition = value;
    option.sliderValue = value;
    const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                      QStyle::SC_ScrollBarSlider, bar);
    // The style answers in the bar's own coordinates; adding the bar's x gives those of its
    // parent, in which the strip's x is also measured.
    return bar->x() + handle.center().x();
}

} // namespace

// Under the frame bar's handle at frame f stands the strip's column of f, at both ends and in
// between, for short and long animations.
TEST_F(AnimationPageTest, ErrorStripColumnsLineUpWithTheFrameBarsHandle)
{
    // The same page is loaded again with each length, so this also covers a strip that has to
    // adapt to a new number of frames.
    for (const int frames : {3, 9, 40}) {
        SCOPED_TRACE(frames);
        LoadSample(60, frames);
        EnterPage();
        auto* bar = Find<QScrollBar>("Ani_sb");
        auto* strip = Find<TErrorStrip>("Error_Strip");
        ASSERT_EQ(bar->maximum(), frames - 1);
        // The first, a middle and the last frame: 0, 20 and 39 for 40 frames.
        for (const int f : {0, frames / 2, frames - 1}) {
            SCOPED_TRACE(f);
            const int columnLeft = strip->x() + strip->ColumnOf(f);
            // A column ends one pixel before the next begins. For the last frame this asks
            // ColumnOf for one past the end, which has to give the strip's right edge.
            const int columnRight = strip->x() + strip->ColumnOf(f + 1) - 1;
            const int centre = HandleCentre(bar, f);
            // One pixel of slack on either side absorbs rounding in the two layouts.
            EXPECT_GE(centre, columnLeft - 1);
            EXPECT_LE(centre, columnRight + 1);
        }
    }
}

// At frame 1,000,000 the frame number and the largest-error line show whole.
TEST_F(AnimationPageTest, LabelsFitAtFrameOneMillion)
{
    LoadSample(60, 3);
    EnterPage();
    auto* frame = Find<QLabel>("Frame_Label");
    // Measuring the text with the label's font answers the question without loading a million
    // frames.
    EXPECT_LE(frame->fontMetrics().horizontalAdvance(QStringLiteral("1000000")), frame->width());
    auto* largest = Find<QLabel>("LargestError_Label");
    // Lays the text out with word wrap at the label's width, so it may take several lines; the
    // height check below then catches a line too many.
    const QRect needed = largest->fontMetrics().boundingRect(
        largest->rect(), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
        QStringLiteral("Largest error 0.002865 at frame 1000000"));
    EXPECT_LE(needed.width(), largest->width());
    EXPECT_LE(needed.height(), largest->height());
    // Nothing of the page runs past its bottom edge (the descenders of its last row).
    for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_LE(child->geometry().bottom(), 451) << child->objectName().toStdString();
}

// The zoom that fits a figure: 1 where today's distance holds it, more for larger figures, so
// that the figure's height (or width) fills most of the view.
TEST(PreviewCamera, FittingZoomScale)
{
    const double aspect = static_cast<double>(kViewWidth) / kViewHeight;
    // From a speck to a huge figure, covering both sides of the point where the scale starts to
    // grow.
    for (const float height : {0.01f, 0.7f, 1.8f, 180.0f, 1.0e6f}) {
        SCOPED_TRACE(height);
        // A box standing on y = 0, a quarter of its height wide and a fifth deep: height 1.8 gives
        // x from -0.225 to 0.225 and z from -0.18 to 0.18.
        const Vec3 low{-height / 8, 0, -height / 10};
        const Vec3 high{height / 8, height, height / 10};
        const float scale = FittingZoomScale(low, high, aspect);
        const double distance = ZoomDistance(kZoomInitial) * static_cast<double>(scale);
        // The height visible at the front of the box, the part nearest the camera, where the view
        // is tightest. Half the opening angle is 5 degrees, so a front face 10 units away would
        // show 2 * 10 * tan(5°), about 1.75.
        const double visible =
            2.0 * (distance - height / 10) * std::tan(5.0 * std::numbers::pi / 180.0);
        EXPECT_GE(scale, 1.0f);
        EXPECT_GE(visible, height) << "the figure is cut";
        // A small figure keeps scale 1 and may fill little of the view, so the upper limit applies
        // where the distance was increased.
        if (scale > 1.0f) {
            EXPECT_LE(visible, 1.3 * height) << "a speck";
        }
    }
    // Compared exactly: a figure that already fits must get 1 itself, not a value close to it.
    EXPECT_EQ(FittingZoomScale({-0.1f, 0, -0.1f}, {0.1f, 0.7f, 0.1f}, aspect), 1.0f)
        << "a posing program's figure keeps today's view";
}
