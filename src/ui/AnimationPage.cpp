/*
 * Runs the animation page: it builds the controls, draws the current frame in the preview, plays
 * the frames back and shows what the key frames lose. A control's handler typically ends in
 * UpdateFrameControls, which only marks the view as stale; the one-shot timer's Tick then paints
 * and is armed again afterwards. The application's CurrentFrame is the shared position: the frame
 * bar is brought after it with its signals blocked, and a move of the bar by the user writes it
 * back. StartAnimationView sets the bar's range and starts the ticks, so it has to run whenever
 * the page is shown or the frame list has changed, and StopAnimationView ends them. A failed paint
 * or tick sets HoldAfterFailure, which stops the ticks from painting until the user acts.
 */
#include "ui/AnimationPage.h"

#include "base/VorError.h"
#include "preview/PlaybackClock.h"
#include "preview/PreviewCamera.h"
#include "preview/PreviewData.h"
#include "preview/PreviewScene.h"
#include "preview/TickPacing.h"
#include "project/FrameErrors.h"
#include "project/TTarvo_Application.h"
#include "ui/ClickLabel.h"
#include "ui/CommandErrors.h"
#include "ui/ErrorStrip.h"
#include "ui/FittedText.h"
#include "ui/LargestErrorText.h"
#include "ui/PageGrowth.h"
#include "ui/PreviewView.h"
#include "ui/TarvoLook.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSettings>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cmath>
#include <exception>

namespace {

// Geometry of the page below the heading and navigation bar (the top 60 pixels). The page
// keeps kEdge pixels clear on the left and on the right.
constexpr int kEdge = 8;
constexpr int kPanelLeft = kEdge;
constexpr int kPageRight = kTarvoPageWidth - kEdge;
constexpr int kPanelTop = 64;
constexpr int kBevel = 4;
// The bevel is drawn inside the panel's own rectangle, so the panel is wider than the view by one
// bevel on each side.
constexpr int kPanelWidth = kViewWidth + 2 * kBevel;
// FollowGrowth also uses this as a dividing line: a control at or beyond this x, from kPanelTop
// down, moves right with the page and keeps its row.
constexpr int kRightColumn = 404;
constexpr int kRowHeight = 22;
constexpr int kBarHeight = 16;
constexpr int kStripHeight = 20;
constexpr const char* kErrorMeasureKey = "ErrorView/Measure"; // remembered between runs
// A check box, its caption beside it, and the space between a bar and what follows it.
constexpr int kBoxSize = 18;
constexpr int kBoxCaptionOffset = 22;
constexpr int kGap = 6;

} // namespace

// State and logic of the page. It refers to the application and the page widget without owning
// them, and it stays at one address, which the lambdas and the strip's table pointer rely on.
struct TAnimationPage::Impl {
    TTarvo_Application& app;
    QWidget* page;

    // Playback state.
    bool NeedsRepaint = true;
    bool Playing = false;
    // Set after a failure has been reported; the tick then stops repainting (and reporting)
    // until the user changes a control, so a failing paint shows one message, not fifty a
    // second.
    bool HoldAfterFailure = false;

    // Filled when the view starts and read by each paint, for the axes whose "Auto" box is
    // checked.
    TVorVertices AutoLookCentres;
    float ZoomScale = 1.0f; // fitted to the base mesh when it is loaded
    // Renewed only by ComputeAnimationBounds. StartAnimationView does not do it, so it has to be
    // called separately when the figure or its frames change.
    TAnimationBounds AnimationBounds;

    QTimer* AniTimer = nullptr;
    // True between StartAnimationView and StopAnimationView; without it ArmTimer does nothing.
    bool TimerEnabled = false;
    // With manual ticks the timer stays idle, and the caller drives playback through
    // AniTimerTimer.
    bool ManualTicks = false;
    // Playback keeps the scene's rate by the clock (with manual ticks a tick is one frame).
    QElapsedTimer Clock;
    TPlaybackClock PlayClock;
    TRateMeter Meter;
    // Time on Clock when the rate text was last written, so that playback does not rewrite it with
    // every frame.
    qint64 RateShownMs = 0;
    // Asked anew at each use, so a changed rate is noticed while playing. Unset, it counts as 24.
    std::function<double()> Fps;
    // Called just before the frame switch changes a key frame, while the old state can still be
    // recorded.
    std::function<void()> BeforeKeyFrameChange;
    QLabel* Rate_Label = nullptr;

    std::function<void(const std::string&)> ReportError;
    // nullopt means that the user cancelled, and the colour stays.
    std::function<std::optional<QColor>(const QColor&)> ChooseColor;

    // Controls (owned by the page widget).
    TClickLabel* Label86 = nullptr; // Play
    TClickLabel* Label87 = nullptr; // Stop
    TClickLabel* Label88 = nullptr; // Rewind
    QScrollBar* Ani_sb = nullptr;
    QLabel* Frame_Label = nullptr;
    TClickLabel* ActivateFrame_Button = nullptr;
    QScrollBar* Detail_sb = nullptr;
    QScrollBar* ZPos_ScrollBar = nullptr;
    QScrollBar* YRot_ScrollBar = nullptr;
    QScrollBar* XRot_ScrollBar = nullptr;
    std::array<QScrollBar*, 3> LookAtBars{};
    std::array<QCheckBox*, 3> AutoLookBoxes{};
    QScrollBar* Ambient_sb = nullptr;
    QScrollBar* Diffuse_sb = nullptr;
    QCheckBox* UseColors_cb = nullptr;
    QCheckBox* Smoothing_cb = nullptr;
    TClickLabel* Label22 = nullptr; // Change Background Color
    QFrame* Panel1 = nullptr;
    QPointer<TPreviewView> OpenGL; // may go with the page before this object

    // What the key frames lose: the strip under the frame bar, its caption, the colouring.
    TFrameErrorTable Errors;
    // Set from outside through SetTolerance; the strip gets it with the next RefreshErrors.
    std::optional<float> Tolerance;
    std::vector<float> Distances; // of the current frame, reused between paints
    TErrorStrip* Error_Strip = nullptr;
    QLabel* LargestError_Label = nullptr;
    QCheckBox* ShowError_cb = nullptr;
    QComboBox* ErrorMeasure_cb = nullptr; // what the strip and "Show Error" measure

    Impl(TTarvo_Application& application, QWidget* pageWidget) : app(application), page(pageWidget)
    {
    }

    QLabel* Caption(const QString& text, int x, int y, int width, const QFont& font)
    {
        auto* label = new QLabel(text, page);
        label->setFont(font);
        label->setGeometry(x, y, width, kRowHeight);
        return label;
    }

    TClickLabel* Command(const QString& name, const QString& text, const QString& hint, int x,
                         int y, int width)
    {
        auto* label = new TClickLabel(text, page);
        label->setObjectName(name);
        label->setFont(TarvoCommandFont());
        label->setToolTip(hint);
        label->setGeometry(x, y, width, kRowHeight);
        label->setCursor(Qt::PointingHandCursor);
        return label;
    }

    QScrollBar* Bar(const QString& name, int minimum, int maximum, int position,
                    const QString& hint, int x, int y, int width)
    {
        auto* bar = new QScrollBar(Qt::Horizontal, page);
        bar->setObjectName(name);
        // The range has to be set before the value, because the bar clamps a value to the range it
        // has at that moment.
        bar->setRange(minimum, maximum);
        bar->setValue(position);
        bar->setSingleStep(1);
        bar->setPageStep(1);
        bar->setToolTip(hint);
        // Centres the lower bar in its row: (22 - 16) / 2 puts it 3 pixels below the row's top.
        bar->setGeometry(x, y + (kRowHeight - kBarHeight) / 2, width, kBarHeight);
        return bar;
    }

    QCheckBox* Box(const QString& name, const QString& hint, int x, int y)
    {
        // Only as wide as the box: the caption stands in a label beside it.
        auto* box = new QCheckBox(page);
        box->setObjectName(name);
        // Boxes start checked; one that should start clear is cleared after this call.
        box->setChecked(true);
        box->setToolTip(hint);
        box->setGeometry(x, y + 2, kBoxSize, kBoxSize);
        return box;
    }

    // Places everything at fixed positions, with y running down first the left part and then the
    // right column. It has to run before ConnectHandlers, so that the starting values set here
    // call no handler.
    void BuildControls()
    {
        const QFont plain = page->font();
        const QFont group = TarvoFont(kTarvoSmallCommandSize, true);

        Panel1 = new QFrame(page);
        Panel1->setObjectName("Panel1");
        Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        Panel1->setLineWidth(kBevel);
        Panel1->setGeometry(kPanelLeft, kPanelTop, kPanelWidth, kViewHeight + 2 * kBevel);
        OpenGL = new TPreviewView(Panel1);
        OpenGL->setObjectName("OpenGL");
        OpenGL->setGeometry(kBevel, kBevel, kViewWidth, kViewHeight);

        // Playback under the view.
        const int left = kPanelLeft;
        int y = kPanelTop + kViewHeight + 2 * kBevel + kGap;
        Label86 = Command("Label86", "Play", "Start playing the animation", left, y, 50);
        Label87 = Command("Label87", "Stop", "Stop playing the animation", left + 60, y, 50);
        Label88 = Command("Label88", "Rewind", "Rewind the animation to the beginning", left + 120,
                          y, 70);
        ActivateFrame_Button =
            Command("ActivateFrame_Button", "Turn Frame Off",
                    "Turn on or off the current frame (make sure that the animation is stopped)",
                    left + 230, y, 150);
        y += kRowHeight + 4;
        Caption("Frame", left, y, 40, plain);
        // Room for seven digits: frame numbers run up to a million.
        Frame_Label = new QLabel("0", page);
        Frame_Label->setObjectName("Frame_Label");
        Frame_Label->setGeometry(left + 42, y, 56, kRowHeight);
        Ani_sb = Bar("Ani_sb", 0, 0, 0, "Change the current frame by sliding this bar", left + 100,
                     y, kPanelWidth - 100);
        y += kRowHeight;
        Error_Strip = new TErrorStrip(page);
        Error_Strip->setObjectName("Error_Strip");
        Error_Strip->setGeometry(Ani_sb->x(), y, Ani_sb->width(), kStripHeight);
        // The table is handed over once, by address. RefreshErrors later changes Errors in place
        // and only asks the strip to redraw.
        Error_Strip->SetTable(&Errors);
        LargestError_Label = new QLabel(page);
        LargestError_Label->setObjectName("LargestError_Label");
        // Starts where the frame bar ends, so FollowGrowth has to move this label right when the
        // bar gets wider.
        const int largestLeft = Ani_sb->x() + Ani_sb->width() + kGap;
        // Two lines beside the strip and the row below it (free on this side): room for the
        // value at any frame number.
        LargestError_Label->setGeometry(largestLeft, y, kPageRight - largestLeft, 2 * kStripHeight);
        LargestError_Label->setWordWrap(true);
        LargestError_Label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        y += kStripHeight + 2;
        Caption("Detail", left, y, 40, plain);
        Detail_sb = Bar("Detail_sb", kDetailMinimum, kDetailMaximum, kDetailMinimum,
                        "Change the detail setting to skip polygons and speed up the display",
                        left + 100, y, 200);
        Rate_Label = new QLabel(page);
        Rate_Label->setObjectName("Rate_Label");
        Rate_Label->setGeometry(left + 306, y, kPanelWidth - 306, kRowHeight);
        Rate_Label->setToolTip(QStringLiteral(
            "The frames per second playback keeps (the Export page's), and while playing the "
            "rate the preview draws; frames are skipped when drawing is slower"));
        y += kRowHeight + 2;
        // The last row: it must end inside the page, or the descenders are cut.
        Label22 = Command("Label22", "Change Background Color", QString(), left, y, 300);

        // Camera, look-at and lighting in the right column.
        const int captionWidth = 56;
        const int barLeft = kRightColumn + captionWidth;
        const int barWidth = kPageRight - barLeft;
        y = kPanelTop;
        Caption("Camera", kRightColumn, y, 120, group);
        y += kRowHeight;
        Caption("Zoom", kRightColumn, y, captionWidth, plain);
        ZPos_ScrollBar = Bar("ZPos_ScrollBar", kZoomMinimum, kZoomMaximum, kZoomInitial,
                             "Zoom the camera in or out", barLeft, y, barWidth);
        y += kRowHeight;
        Caption("Spin", kRightColumn, y, captionWidth, plain);
        YRot_ScrollBar = Bar("YRot_ScrollBar", 0, kRotationMaximum, kRotationInitial,
                             "Spin the camera around the Y axis", barLeft, y, barWidth);
        y += kRowHeight;
        Caption("Tilt", kRightColumn, y, captionWidth, plain);
        XRot_ScrollBar = Bar("XRot_ScrollBar", 0, kRotationMaximum, kRotationInitial,
                             "Tilt the animation about the X axis", barLeft, y, barWidth);

        y += kRowHeight + kGap;
        Caption("Look At", kRightColumn, y, 120, group);
        // The "Auto" boxes stand flush with the right edge of the page, and the look-at bars stop
        // 8 pixels before them.
        const int boxLeft = kPageRight - kBoxSize;
        Caption("Auto", boxLeft - 34, y, 34, plain);
        const std::array<const char*, 3> axes{"X", "Y", "Z"};
        const std::array<const char*, 3> barNames{"LookAt_X_ScrollBar", "LookAt_Y_ScrollBar",
                                                  "LookAt_Z_ScrollBar"};
        const std::array<const char*, 3> boxNames{"AutoLookX_cb", "AutoLookY_cb", "AutoLookZ_cb"};
        const std::array<const char*, 3> boxHints{"Look directly at the centre of the animation",
                                                  "Look directly at the centre of the animation.",
                                                  "Look directly at the centre of the animation."};
        for (int axis = 0; axis < 3; ++axis) {
            y += kRowHeight;
            Caption(axes[axis], kRightColumn, y, captionWidth, plain);
            LookAtBars[axis] =
                Bar(barNames[axis], 0, kLookAtMaximum, kLookAtInitial,
                    "Set the position fo the camera to look at (ignored if \"Auto\" is checked)",
                    barLeft, y, boxLeft - 8 - barLeft);
            // The "Auto" box beside it starts checked, and the bar is ignored while it is. The
            // box's click handler keeps the two opposite.
            LookAtBars[axis]->setEnabled(false);
            AutoLookBoxes[axis] = Box(boxNames[axis], boxHints[axis], boxLeft, y);
        }

        y += kRowHeight + kGap;
        Caption("Lighting", kRightColumn, y, 120, group);
        y += kRowHeight;
        Caption("Ambient", kRightColumn, y, captionWidth, plain);
        Ambient_sb =
            Bar("Ambient_sb", 0, kAmbientMaximum, kAmbientInitial,
                "Adjust the \"Ambient\" light to lighten up the shadows", barLeft, y, barWidth);
        y += kRowHeight;
        Caption("Diffuse", kRightColumn, y, captionWidth, plain);
        Diffuse_sb = Bar("Diffuse_sb", 0, kDiffuseMaximum, kDiffuseInitial,
                         "Adjust the \"Diffuse\" lighting to brighten the intensity of the light",
                         barLeft, y, barWidth);

        y += kRowHeight + kGap;
        UseColors_cb =
            Box("UseColors_cb", "Use the objects material colors or just display them as grey.",
                kRightColumn, y);
        Caption("Use Colors", kRightColumn + kBoxCaptionOffset, y, 80, plain);
        const int smoothingLeft = kRightColumn + 110;
        Smoothing_cb =
            Box("Smoothing_cb", "Turn the polygon smoothing on or off", smoothingLeft, y);
        Caption("Smoothing", smoothingLeft + kBoxCaptionOffset, y, 80, plain);

        y += kRowHeight + 4;
        ShowError_cb = Box("ShowError_cb",
                           "Colour the figure by how far each vertex is drawn from where it was "
                           "posed (red: the largest distance of the animation)",
                           kRightColumn, y);
        // Undoes the checked state that Box gives, so the figure starts in its own colours.
        ShowError_cb->setChecked(false);
        Caption("Show Error", kRightColumn + kBoxCaptionOffset, y, 90, plain);
        ErrorMeasure_cb = new QComboBox(page);
        ErrorMeasure_cb->setObjectName("ErrorMeasure_cb");
        ErrorMeasure_cb->addItems({QStringLiteral("Mean error"), QStringLiteral("Worst vertex")});
        ErrorMeasure_cb->setGeometry(smoothingLeft, y - 2, 110, kRowHeight);
        ErrorMeasure_cb->setToolTip(QStringLiteral(
            "What the strip and Show Error measure: the mean distance over all vertices (what "
            "Auto Optimize's tolerance is in), or the worst single vertex (what you see)"));
        // Any stored value but 1 falls back to the mean error, so an unexpected setting cannot
        // select an entry that does not exist. No handler is connected yet, so nothing is written
        // back.
        ErrorMeasure_cb->setCurrentIndex(QSettings(QStringLiteral("Tarvo"), QStringLiteral("Tarvo"))
                                                     .value(kErrorMeasureKey, 0)
                                                     .toInt() == 1
                                             ? 1
                                             : 0);
        // Needed here because the handler that passes the measure on is connected only later.
        Errors.SetMeasure(MeasureShown());
    }

    TErrorMeasure MeasureShown() const
    {
        // The index follows the order of addItems in BuildControls; a new entry there has to be
        // matched here.
        return ErrorMeasure_cb->currentIndex() == 1 ? TErrorMeasure::WorstVertex
                                                    : TErrorMeasure::Mean;
    }

    // Measures again what the key frames changed and shows it.
    void RefreshErrors()
    {
        // Comes first: the strip and the text of the largest error below are both taken from the
        // updated table.
        Errors.Update(app);
        // The tolerance is one of the mean error.
        Error_Strip->SetTolerance(Errors.Measure() == TErrorMeasure::Mean ? Tolerance
                                                                          : std::nullopt);
        Error_Strip->SetCurrentFrame(app.CurrentFrame);
        Error_Strip->update();
        const TLargestErrorText largest = LargestErrorOf(app, Errors, false);
        // A negative frame means there is no largest error to name, so the label is emptied and
        // does not keep an old value.
        LargestError_Label->setText(largest.Frame < 0 ? QString()
                                                      : QStringLiteral("%1 %2 at frame %3")
                                                            .arg(largest.Caption, largest.Value)
                                                            .arg(largest.Frame));
    }

    // A snapshot taken for each paint, so the handlers of these controls need not store values;
    // they only have to ask for a repaint.
    TPreviewControls ReadControls() const
    {
        TPreviewControls controls;
        controls.ZPos = ZPos_ScrollBar->value();
        controls.ZoomScale = ZoomScale;
        controls.YRot = YRot_ScrollBar->value();
        controls.XRot = XRot_ScrollBar->value();
        for (int axis = 0; axis < 3; ++axis) {
            controls.LookAt[axis] = LookAtBars[axis]->value();
            controls.AutoLook[axis] = AutoLookBoxes[axis]->isChecked();
        }
        // One maximum serves all three axes, because BuildControls gives the look-at bars the same
        // range.
        controls.LookAtMaximum = LookAtBars[0]->maximum();
        controls.Ambient = Ambient_sb->value();
        controls.Diffuse = Diffuse_sb->value();
        controls.UseColors = UseColors_cb->isChecked();
        controls.Smoothing = Smoothing_cb->isChecked();
        // Read from the widget and not from the constants, since the view grows with the page.
        controls.ViewWidth = OpenGL->width();
        controls.ViewHeight = OpenGL->height();
        return controls;
    }

    void Report(const std::string& message)
    {
        // Set before the reporter is called, so a tick arriving while it is still busy neither
        // paints nor reports again. It is set for an empty message too.
        HoldAfterFailure = true;
        if (message.empty()) return; // an empty error ends a command silently
        if (ReportError) ReportError(message);
    }

    // Repaints the view at once; a failure is reported unless one is already on hold.
    void RepaintNow()
    {
        // The paint's outcome is looked at only when RenderNow says that it ran.
        if (OpenGL->RenderNow() && OpenGL->LastPaintFailed() && !HoldAfterFailure)
            Report(OpenGL->LastPaintError());
    }

    void UpdateFrameControls()
    {
        // Nothing is drawn here. The next Tick sees the flag, so several changes between two ticks
        // cost one paint.
        NeedsRepaint = true;
        Error_Strip->SetCurrentFrame(app.CurrentFrame);
        SetFittedText(Frame_Label, QString::number(app.CurrentFrame));
        // A frame switch acts on the frame shown; while frames go by it could not, so it
        // waits for Stop.
        ActivateFrame_Button->setEnabled(!Playing);
        // While playing, the error table and the switch's caption are left as they are. Stop calls
        // this again with Playing false and brings them up to date.
        if (Playing) return;
        RefreshErrors();
        const TVorMesh* frame = app.Frame(app.CurrentFrame);
        // A missing frame has nothing to switch, so the caption is emptied.
        if (!frame)
            ActivateFrame_Button->setText(QString());
        else
            ActivateFrame_Button->setText(frame->KeyFrame == 1 ? "Turn Frame Off"
                                                               : "Turn Frame On");
    }

    // The strip's column of frame f stands under the frame bar's handle at f: the strip spans
    // the handle's travel plus half a column at each end.
    void AlignStrip()
    {
        // The bar's own initStyleOption is protected, so the fields that the style needs for its
        // geometry are filled in by hand.
        QStyleOptionSlider option;
        option.initFrom(Ani_sb);
        option.orientation = Qt::Horizontal;
        option.minimum = Ani_sb->minimum();
        option.maximum = Ani_sb->maximum();
        option.singleStep = Ani_sb->singleStep();
        option.pageStep = Ani_sb->pageStep();
        option.subControls = QStyle::SC_All;
        // Asks the style where the handle would stand at a value, without moving the bar.
        const auto handleCentre = [&](int value) {
            option.sliderPosition = value;
            option.sliderValue = value;
            return Ani_sb->style()
                ->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, Ani_sb)
                .center()
                .x();
        };
        const int frames = option.maximum - option.minimum + 1;
        const int first = handleCentre(option.minimum);
        const int last = handleCentre(option.maximum);
        int left = 0;
        int width = Ani_sb->width();
        // One frame, or a handle with no room to travel, would mean a division by zero or a strip
        // of no width. The strip then spans the whole bar.
        if (frames > 1 && last > first) {
            // With 11 frames and handle centres from 20 to 220 a column is 20 wide. The strip
            // starts at 10 and is 220 wide, so its first column is centred on 20 and its last on
            // 220.
            const double column = static_cast<double>(last - first) / (frames - 1);
            left = static_cast<int>(std::lround(first - column / 2));
            width = static_cast<int>(std::lround(column * frames));
        }
        Error_Strip->setGeometry(Ani_sb->x() + left, Error_Strip->y(), width, kStripHeight);
    }

    // A user's change: lifts the hold of a reported failure, so the view paints again.
    void ControlChanged()
    {
        HoldAfterFailure = false;
        UpdateFrameControls();
    }

    // Moves Ani_sb to position (clamped into its range) and runs Ani_sbChange when that
    // changed the position, as the bar's change event would.
    void SetFramePosition(int position)
    {
        const int before = Ani_sb->value();
        {
            // Left unblocked, the bar's handler would take this for a user's move, lifting
            // HoldAfterFailure and restarting the playback clock on every tick that moves the bar.
            const QSignalBlocker blocker(Ani_sb);
            Ani_sb->setValue(position);
        }
        // Called directly and not through RunCommand, so an error reaches the caller, which
        // reports it in its own way.
        if (Ani_sb->value() != before) Ani_sbChange();
    }

    void Ani_sbChange()
    {
        // Throws before CurrentFrame is written, so without a mesh the position stays.
        app.RequireMesh();
        app.CurrentFrame = Ani_sb->value();
        UpdateFrameControls();
    }

    void ArmTimer(int delayMs)
    {
        // The one place that starts the timer. A hidden page or manual ticks therefore end the
        // chain of ticks by themselves.
        if (TimerEnabled && !ManualTicks) AniTimer->start(delayMs);
    }

    double SceneFps() const
    {
        const double fps = Fps ? Fps() : 24.0;
        // Zero, negative, infinite and NaN rates all become 24, so the playback clock always gets
        // a usable rate; a NaN fails the first comparison.
        return fps > 0 && std::isfinite(fps) ? fps : 24.0;
    }

    // Playback goes on from the current frame, at the scene's rate from now.
    void RestartClock()
    {
        // The current frame and the present time become the new origin. It is needed after every
        // jump during playback, or the clock would go on from the old place.
        PlayClock.Start(app.CurrentFrame, Clock.elapsed(), SceneFps());
        // The rate reached is measured afresh, so the break does not count in it.
        Meter.Reset();
    }

    void Play(bool play)
    {
        app.RequireMesh();
        // Pressing Play while already playing leaves the clock alone, so the timing is not
        // disturbed.
        if (play && !Playing) {
            Playing = true;
            RestartClock();
        }
        if (!play) Playing = false;
        // Runs after Playing is set, because UpdateFrameControls depends on it: on Stop it
        // measures the errors and enables the frame switch again.
        ControlChanged();
        ShowRate();
    }

    // A user's move of the current frame, as the frame bar gives it.
    void MoveTo(int frame)
    {
        app.RequireMesh();
        HoldAfterFailure = false;
        // Goes past the bar's signal, so the hold is lifted above and the clock restarted below by
        // hand, as the bar's own handler does.
        SetFramePosition(frame);
        if (Playing) RestartClock();
    }

    void ShowRate()
    {
        // Four significant digits: 24 shows as "24", 29.97 as "29.97" and 23.976 as "23.98".
        const QString target = QString::number(SceneFps(), 'g', 4);
        if (!Playing) {
            Rate_Label->setText(target + QStringLiteral(" fps"));
            return;
        }
        Rate_Label->setText(QString::number(Meter.Rate(), 'f', 1) + QStringLiteral(" of ") +
                            target + QStringLiteral(" fps"));
    }

    // One beat of the page: advance the frame if playing, paint if something changed, then let the
    // rate text and the frame bar catch up.
    void Tick()
    {
        // Qt does not support exceptions that leave a handler called from its event loop, so
        // errors end here.
        try {
            const qint64 now = Clock.elapsed();
            if (Playing) {
                if (ManualTicks) {
                    // One tick is one frame here, so the result does not depend on how much time
                    // has passed.
                    app.NextFrame();
                    UpdateFrameControls();
                } else {
                    // The rate was changed during playback: the new one counts from the frame now
                    // shown, and the animation does not jump.
                    if (PlayClock.Fps() != SceneFps()) RestartClock();
                    const int frames = static_cast<int>(app.Frames.size());
                    // The frame follows from the time gone by and not from the last one shown, so
                    // a slow paint makes playback skip frames and not fall behind.
                    const int32_t due = PlayClock.FrameAt(now, frames);
                    // A frame not yet due keeps the view as it is.
                    if (due != app.CurrentFrame) {
                        app.CurrentFrame = due;
                        UpdateFrameControls();
                    }
                }
            }
            if (NeedsRepaint && !HoldAfterFailure) {
                RepaintNow();
                // Cleared even when the paint failed. The hold is on then, and the user's next
                // change sets the flag again.
                NeedsRepaint = false;
                // Takes the time after the paint, so the cost of drawing shows in the rate.
                if (Playing) Meter.Shown(Clock.elapsed());
            }
            // At most four updates a second keep the number readable.
            if (Playing && now - RateShownMs >= 250) {
                RateShownMs = now;
                ShowRate();
            }
            // Playback and Rewind change CurrentFrame without touching the bar, which catches up
            // here.
            SetFramePosition(app.CurrentFrame);
        } catch (const std::exception& error) {
            // Once a failure is on hold, further ones pass silently until a control is changed.
            if (!HoldAfterFailure) Report(error.what());
        }
    }

    void ConnectHandlers()
    {
        // Handlers check the mesh first; an error goes through the window's command wrapper,
        // which shows it as every other command's error; nothing else changes then.
        QObject::connect(Label86, &TClickLabel::clicked, page,
                         [this] { RunCommand([&] { Play(true); }); });
        QObject::connect(Label87, &TClickLabel::clicked, page,
                         [this] { RunCommand([&] { Play(false); }); });
        QObject::connect(Label88, &TClickLabel::clicked, page, [this] {
            RunCommand([&] {
                app.RequireMesh();
                app.CurrentFrame = 0;
                // Without this the clock would still count from the old start, and the next tick
                // would leave frame 0 again.
                if (Playing) RestartClock();
                ControlChanged();
            });
        });
        // Reached by the user's moves of the bar; SetFramePosition and StartAnimationView block
        // the signal around their own.
        QObject::connect(Ani_sb, &QScrollBar::valueChanged, page, [this](int) {
            RunCommand([&] {
                HoldAfterFailure = false;
                Ani_sbChange();
                // Moved by the user while playing: playback goes on from there.
                if (Playing) RestartClock();
            });
        });
        QObject::connect(ActivateFrame_Button, &TClickLabel::clicked, page, [this] {
            RunCommand([&] {
                app.RequireMesh();
                TVorMesh* frame = app.Frame(app.CurrentFrame);
                if (!frame) return;
                // Comes after the null test and before the switch, so a missing frame does not set
                // it off and the callback still finds the old key frames.
                if (BeforeKeyFrameChange) BeforeKeyFrameChange();
                if (frame->KeyFrame == 1)
                    app.TurnFrameOff(app.CurrentFrame);
                else
                    app.TurnFrameOn(app.CurrentFrame);
                ControlChanged();
            });
        });
        QObject::connect(Detail_sb, &QScrollBar::valueChanged, page, [this](int position) {
            RunCommand([&] {
                app.RequireMesh();
                // The detail is kept in the application, unlike the other bars, whose positions
                // ReadControls fetches at paint time.
                app.DetailLevel = position;
                ControlChanged();
            });
        });
        // These bars store nothing; their handler checks for a mesh and asks for a repaint.
        for (QScrollBar* bar : {ZPos_ScrollBar, YRot_ScrollBar, XRot_ScrollBar, LookAtBars[0],
                                LookAtBars[1], LookAtBars[2], Ambient_sb, Diffuse_sb}) {
            QObject::connect(bar, &QScrollBar::valueChanged, page, [this](int) {
                RunCommand([&] {
                    app.RequireMesh();
                    ControlChanged();
                });
            });
        }
        for (int axis = 0; axis < 3; ++axis) {
            QObject::connect(AutoLookBoxes[axis], &QCheckBox::clicked, page, [this, axis] {
                RunCommand([&] {
                    app.RequireMesh();
                    // clicked arrives after the box has changed, so isChecked is already the new
                    // state: the bar is usable only while "Auto" is off.
                    LookAtBars[axis]->setEnabled(!AutoLookBoxes[axis]->isChecked());
                    ControlChanged();
                });
            });
        }
        for (QCheckBox* box : {UseColors_cb, Smoothing_cb}) {
            QObject::connect(box, &QCheckBox::clicked, page, [this] {
                RunCommand([&] {
                    app.RequireMesh();
                    ControlChanged();
                });
            });
        }
        QObject::connect(Label22, &TClickLabel::clicked, page, [this] {
            RunCommand([&] {
                // No mesh is required here, so the background can be chosen before anything is
                // loaded.
                const std::optional<QColor> chosen = ChooseColor(OpenGL->Color());
                if (!chosen) return;
                OpenGL->SetColor(*chosen);
                HoldAfterFailure = false;
                // Paints at once and does not wait for a tick, so the colour also shows while the
                // timer is not running.
                RepaintNow();
            });
        });
        QObject::connect(Error_Strip, &TErrorStrip::frameClicked, page, [this](int frame) {
            RunCommand([&] {
                app.RequireMesh();
                HoldAfterFailure = false;
                // A click on a column counts as a user's move of the frame. SetFramePosition
                // blocks the bar's signal, hence the hold and the clock are dealt with here.
                SetFramePosition(frame);
                if (Playing) RestartClock();
            });
        });
        QObject::connect(ErrorMeasure_cb, &QComboBox::currentIndexChanged, page, [this] {
            // The choice is stored and passed to the table before the mesh is required, so it
            // holds even when nothing is loaded.
            QSettings(QStringLiteral("Tarvo"), QStringLiteral("Tarvo"))
                .setValue(kErrorMeasureKey, ErrorMeasure_cb->currentIndex());
            Errors.SetMeasure(MeasureShown());
            RunCommand([&] {
                app.RequireMesh();
                // Called directly because UpdateFrameControls skips it while playing, and the
                // strip would go on showing the old measure.
                RefreshErrors();
                ControlChanged();
            });
        });
        QObject::connect(ShowError_cb, &QCheckBox::clicked, page, [this] {
            RunCommand([&] {
                app.RequireMesh();
                // The box itself is read by the scene painter, so a repaint is all that is needed.
                ControlChanged();
            });
        });
        QObject::connect(AniTimer, &QTimer::timeout, page, [this] {
            // Times this tick alone, so that NextTickDelay can allow for it while the page is not
            // playing.
            QElapsedTimer clock;
            clock.start();
            Tick();
            // While playing the next tick comes when the next frame is due; a paint slower
            // than a frame makes the next one due at once, skipping those that went by.
            ArmTimer(Playing ? PlayClock.UntilNextFrame(Clock.elapsed())
                             : NextTickDelay(kAniTimerInterval, clock.elapsed()));
        });
    }
};

// The order matters: the controls have to exist before the rate text and the painter use them, and
// the timer before ConnectHandlers connects it. No tick runs until StartAnimationView.
TAnimationPage::TAnimationPage(TTarvo_Application& app, QWidget* page)
    : impl_(std::make_unique<Impl>(app, page))
{
    Impl& d = *impl_;
    d.BuildControls();
    d.AniTimer = new QTimer(this);
    d.AniTimer->setObjectName("AniTimer");
    // Armed again only after a tick has finished, so slow paints cannot pile up timeouts.
    d.AniTimer->setSingleShot(true);
    d.AniTimer->setTimerType(Qt::PreciseTimer);
    d.Clock.start();
    d.ShowRate();
    // A tick's failure is shown as every command's error is.
    d.ReportError = [](const std::string& message) {
        ReportCommandMessage(QString::fromStdString(message));
    };
    d.ChooseColor = [page](const QColor& initial) -> std::optional<QColor> {
        const QColor color = QColorDialog::getColor(initial, page->window());
        // The dialog returns an invalid colour when it is cancelled.
        if (!color.isValid()) return std::nullopt;
        return color;
    };
    // The painter holds a reference to the implementation, which is why the destructor takes it
    // away from a view that is still there.
    d.OpenGL->ScenePainter = [&d](TPreviewScene& scene) {
        if (!d.ShowError_cb->isChecked()) {
            BuildPreviewScene(d.app, d.ReadControls(), d.AutoLookCentres, d.AnimationBounds, scene);
            return;
        }
        // The distances use the table's own measure, so they match the largest distance that the
        // shading is scaled by.
        FrameVertexDistances(d.app, d.app.CurrentFrame, d.Distances, d.Errors.Measure());
        const TErrorShading shading{d.Distances, d.Errors.LargestDistance()};
        BuildPreviewScene(d.app, d.ReadControls(), d.AutoLookCentres, d.AnimationBounds, scene,
                          &shading);
    };
    d.ConnectHandlers();
}

TAnimationPage::~TAnimationPage()
{
    // The view may outlive this object for a moment while the page is torn down.
    if (impl_->OpenGL) impl_->OpenGL->ScenePainter = nullptr;
}

void TAnimationPage::StartAnimationView()
{
    Impl& d = *impl_;
    // Frames may have been welded or reloaded since the page was last shown.
    d.Errors.Clear();
    // Depends on the frames as they are now, so it is done anew each time the page is shown.
    ComputeAutoLookCentres();
    const int frames = static_cast<int>(d.app.Frames.size());
    const int before = d.Ani_sb->value();
    {
        // The range may clamp the value, and the bar's handler would take that for a user's move.
        // The clamp is dealt with below.
        const QSignalBlocker blocker(d.Ani_sb);
        // 30 frames give 0..29; an empty list gives 0..0, not a maximum of -1.
        d.Ani_sb->setRange(0, frames > 0 ? frames - 1 : 0);
    }
    // Has to follow the new range, since the width of a column comes from the bar's minimum and
    // maximum.
    d.AlignStrip();
    // Setting the range may clamp the position, which counts as a change of the bar.
    if (d.Ani_sb->value() != before) d.Ani_sbChange();
    d.SetFramePosition(d.app.CurrentFrame);
    // A current frame beyond a shortened frame list follows the clamped bar, so the paint
    // never looks for a frame that is not there.
    if (d.app.CurrentFrame != d.Ani_sb->value()) d.Ani_sbChange();
    d.Playing = false;
    d.ShowRate();
    d.HoldAfterFailure = false;
    // ArmTimer looks at this flag, so it is set first.
    d.TimerEnabled = true;
    d.ArmTimer(kAniTimerInterval);
}

void TAnimationPage::FitNewFigure()
{
    Impl& d = *impl_;
    // Each test guards the next, and without a usable base object the zoom scale falls back to 1.
    const TVorMeshObject* base =
        d.app.BaseMeshLoaded == 1 && d.app.Model && !d.app.Model->Objects.empty()
            ? d.app.Model->Objects.front().get()
            : nullptr;
    // The cast keeps the aspect ratio from being cut to a whole number by integer division.
    d.ZoomScale = base ? FittingZoomScale(base->BoundsMin, base->BoundsMax,
                                          static_cast<double>(kViewWidth) / kViewHeight)
                       : 1.0f;
    // The scale fits the figure at the bar's initial position, so an earlier zoom is undone.
    d.ZPos_ScrollBar->setValue(kZoomInitial);
}

void TAnimationPage::FollowGrowth(TPageGrowth& growth)
{
    Impl& d = *impl_;
    const int panelBottom = d.Panel1->geometry().bottom();
    // Only direct children are listed, so the view inside Panel1 is not among them and gets its
    // own rule below.
    for (QWidget* control : d.page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // These two have rules of their own after the loop.
        if (control == d.Panel1 || control == d.Error_Strip) continue;
        const QRect place = control->geometry();
        unsigned how = 0;
        // The right column keeps its rows; the rows under the view follow its bottom edge.
        const bool rightColumn = place.x() >= kRightColumn && place.y() >= kPanelTop;
        if (rightColumn) how |= kGrowthMoveRight;
        if (!rightColumn && place.y() > panelBottom) how |= kGrowthMoveDown;
        // The bar lies under the view, so it both moves down and widens. The largest error beside
        // it has to move right by the same growth.
        if (control == d.Ani_sb) how |= kGrowthWider;
        if (control == d.LargestError_Label) how |= kGrowthMoveRight;
        if (how != 0) growth.Follow(control, how);
    }
    growth.Follow(d.Panel1, kGrowthWider | kGrowthTaller);
    growth.Follow(d.OpenGL, kGrowthWider | kGrowthTaller);
    // Only its row follows the growth. Its left edge and width come from AlignStrip, once the
    // frame bar has its new size.
    growth.Follow(d.Error_Strip, kGrowthMoveDown);
    // Runs when the controls have been placed: the strip is fitted to the bar's new handle travel,
    // and the view is painted at its new size.
    growth.SetAfterPlacing([&d] {
        d.AlignStrip();
        d.NeedsRepaint = true;
    });
}

void TAnimationPage::StopAnimationView()
{
    impl_->Playing = false;
    // Clearing the flag matters besides stopping the timer: if this is called during a tick, the
    // timeout handler would otherwise arm the timer again.
    impl_->TimerEnabled = false;
    impl_->AniTimer->stop();
}

void TAnimationPage::UpdateFrameControls()
{
    impl_->UpdateFrameControls();
}

void TAnimationPage::ComputeAnimationBounds()
{
    // The leading :: reaches the free function; the plain name would find this member.
    impl_->AnimationBounds = ::ComputeAnimationBounds(impl_->app);
}

void TAnimationPage::ComputeAutoLookCentres()
{
    ::ComputeAutoLookCentres(impl_->app, impl_->AutoLookCentres);
}

void TAnimationPage::AniTimerTimer()
{
    impl_->Tick();
}

bool TAnimationPage::Playing() const
{
    return impl_->Playing;
}

bool TAnimationPage::TimerEnabled() const
{
    return impl_->TimerEnabled;
}

void TAnimationPage::SetManualTicks(bool manual)
{
    impl_->ManualTicks = manual;
    // Switching back starts the timer only if the view is running, as ArmTimer checks.
    if (manual)
        impl_->AniTimer->stop();
    else
        impl_->ArmTimer(kAniTimerInterval);
}

void TAnimationPage::PlayOrStop()
{
    RunCommand([this] { impl_->Play(!impl_->Playing); });
}

void TAnimationPage::StepFrame(int delta)
{
    RunCommand([this, delta] {
        Impl& d = *impl_;
        // Stops first, so playback does not carry the frame on and the errors of the frame stepped
        // to are measured. A step beyond either end is clamped by the bar.
        d.Play(false);
        d.MoveTo(d.Ani_sb->value() + delta);
    });
}

void TAnimationPage::GoToEnd(bool last)
{
    RunCommand([this, last] {
        Impl& d = *impl_;
        // Unlike a single step this does not stop playback, which goes on from the end chosen.
        d.MoveTo(last ? d.Ani_sb->maximum() : 0);
    });
}

void TAnimationPage::SetBeforeKeyFrameChange(std::function<void()> before)
{
    impl_->BeforeKeyFrameChange = std::move(before);
}

void TAnimationPage::SetFpsSource(std::function<double()> fps)
{
    impl_->Fps = std::move(fps);
    // Only the text is renewed here; a running playback notices the new rate at its next tick.
    impl_->ShowRate();
}

double TAnimationPage::RateReached() const
{
    return impl_->Meter.Rate();
}

void TAnimationPage::SetErrorReporter(std::function<void(const std::string&)> reporter)
{
    impl_->ReportError = std::move(reporter);
}

void TAnimationPage::SetColorChooser(
    std::function<std::optional<QColor>(const QColor& initial)> chooser)
{
    impl_->ChooseColor = std::move(chooser);
}

TPreviewView* TAnimationPage::View() const
{
    // Null once the view has been deleted along with the page.
    return impl_->OpenGL;
}

const TFrameErrorTable& TAnimationPage::FrameErrors()
{
    // Measures first, so the caller gets a table that matches the present key frames, also during
    // playback.
    impl_->RefreshErrors();
    return impl_->Errors;
}

void TAnimationPage::ResetFrameErrors()
{
    impl_->Errors.Clear();
    // The tolerance belonged to the errors just cleared. The strip shows both changes at the next
    // RefreshErrors.
    impl_->Tolerance.reset();
}

void TAnimationPage::SetTolerance(std::optional<float> tolerance)
{
    // Only stored: the strip takes it over when the errors are next refreshed, and only while the
    // mean error is shown.
    impl_->Tolerance = tolerance;
}
