#pragma once
// The Animation page's content: the OpenGL preview inside Panel1 and the playback, camera,
// look-at, lighting and colour controls around it. The main window owns the page widget
// (with its backdrop and navigation bar) and hands it here; this object creates its controls
// as children of that page and lives as long as the window.
#include <QColor>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;
class TPageGrowth;
class TFrameErrorTable;
class TPreviewView;
class TTarvo_Application;

class TAnimationPage : public QObject {
    Q_OBJECT
  public:
    TAnimationPage(TTarvo_Application& app, QWidget* page);
    ~TAnimationPage() override;

    // Entering the page: StartAnimationView, UpdateFrameControls, ComputeAnimationBounds.
    void StartAnimationView();
    void StopAnimationView();
    void UpdateFrameControls();
    void ComputeAnimationBounds();
    void ComputeAutoLookCentres();
    // A larger window: the preview takes the extra room, the controls under it move down and
    // the frame bar widens; the camera and lighting column keeps to the right edge.
    void FollowGrowth(TPageGrowth& growth);
    // A new base mesh: the camera's distance is fitted so that the whole figure is in view.
    void FitNewFigure();

    // One tick of AniTimer, run at once. Never throws: a failure is reported once through the
    // error reporter and the view is not repainted again until the next control change.
    void AniTimerTimer();

    // The keys of the page: Space plays or stops, Left/Right step one frame (stopping
    // playback), Home/End go to the first/last frame. Each checks the mesh first.
    void PlayOrStop();
    void StepFrame(int delta);
    void GoToEnd(bool last);
    // Runs before the page's frame switch changes a key frame (the window keeps an undo step).
    void SetBeforeKeyFrameChange(std::function<void()> before);

    // Seams for tests and for the window.
    bool Playing() const;
    bool TimerEnabled() const;
    // With manual ticks the timer never fires by itself; AniTimerTimer runs each tick.
    void SetManualTicks(bool manual);
    // Shows a failure that cannot propagate (a tick's); by default as the window shows every
    // command's error (ReportCommandMessage).
    void SetErrorReporter(std::function<void(const std::string&)> reporter);
    // The scene's rate that playback keeps (the export's frames per second); 24 without one.
    void SetFpsSource(std::function<double()> fps);
    // The rate the paints reached over the last second of playback (0 before).
    double RateReached() const;
    // Asks the user for a colour; by default QColorDialog. nullopt when cancelled.
    void SetColorChooser(std::function<std::optional<QColor>(const QColor& initial)> chooser);
    TPreviewView* View() const;

    // The errors of the frames, brought up to date with the key frames first. The window's
    // Mesh Import page shows the largest.
    const TFrameErrorTable& FrameErrors();
    // Frames were reloaded or edited in place: the next update measures every frame again,
    // and the tolerance line goes until the next Auto Optimize.
    void ResetFrameErrors();
    // The tolerance of the last Auto Optimize, drawn as a line on the strip.
    void SetTolerance(std::optional<float> tolerance);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_; // the controls themselves are owned by the page widget
};
