// Frames per second of the preview playing a 60k-vertex sample at detail 1 in the 377 x 257
// view, with whatever OpenGL the display offers (Mesa's llvmpipe under Xvfb), with and without
// Show Error, and the machine's load while it ran. One iteration
// is one playback tick (next frame, scene, paint) plus showing it in the window.
//   xvfb-run -a -s "-screen 0 1280x1024x24" tests/ui/preview_bench
#include "support/SampleProject.h"

#include "base/HeapSettings.h"
#include "preview/PreviewData.h"
#include "preview/PreviewScene.h"
#include "project/TTarvo_Application.h"
#include "support/RecordingHost.h"
#include "ui/AnimationPage.h"
#include "ui/PreviewView.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QTest>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

constexpr int kVertices = 60000;
constexpr int kFrames = 10;

struct BenchProject {
    RecordingHost host;
    TTarvo_Application app{host};
    BenchProject()
    {
        const auto dir = std::filesystem::path(TARVO_BINARY_DIR) / "bench-tmp" / "preview";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        LoadSampleProject(app, dir.string(), kVertices, kFrames);
        // Every other frame off, so half of the frames drawn are blends of their keys.
        for (int i = 1; i < kFrames; i += 2)
            app.TurnFrameOff(i);
    }
};

BenchProject& Project()
{
    static BenchProject project;
    return project;
}

void PlayPreview(benchmark::State& state)
{
    TTarvo_Application& app = Project().app;
    QWidget window;
    window.resize(632, 450);
    TAnimationPage page(app, &window);
    page.SetManualTicks(true);
    page.SetErrorReporter([&](const std::string& text) { state.SkipWithError(text.c_str()); });
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) state.SkipWithError("no window");
    if (state.range(0) == 0) window.findChild<QCheckBox*>("Smoothing_cb")->click();
    // Show Error shades every vertex by its distance from the frame as posed.
    if (state.range(1) != 0) window.findChild<QCheckBox*>("ShowError_cb")->click();
    // TARVO_BENCH_DETAIL=100 shows the fixed cost of a frame (composition, swap).
    if (const char* detail = std::getenv("TARVO_BENCH_DETAIL")) app.DetailLevel = std::atoi(detail);
    page.StartAnimationView();
    page.UpdateFrameControls();
    page.ComputeAnimationBounds();
    QTest::mouseClick(window.findChild<QWidget*>("Label86"), Qt::LeftButton); // Play
    QApplication::processEvents();

    TPreviewView* view = page.View();
    QElapsedTimer clock;
    double tickMs = 0, showMs = 0, finishMs = 0;
    for (auto _ : state) {
        clock.start();
        page.AniTimerTimer();
        tickMs += clock.nsecsElapsed() / 1e6;
        clock.start();
        QApplication::processEvents(); // shows the new frame in the window
        showMs += clock.nsecsElapsed() / 1e6;
        clock.start();
        view->makeCurrent();
        glFinish();
        view->doneCurrent();
        finishMs += clock.nsecsElapsed() / 1e6;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["tick_ms"] = tickMs / n;
    state.counters["show_ms"] = showMs / n;
    state.counters["finish_ms"] = finishMs / n;
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["triangles"] = view->LastScene().TriangleCount();
    // The renderer draws in software on every core: the machine's load says how to read fps.
    double load = 0;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = 0;
        std::fclose(f);
    }
    state.counters["load"] = load;
    state.counters["runs"] = static_cast<double>(view->LastScene().Runs.size());
    page.StopAnimationView();
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (renderer) state.SetLabel(renderer);
}
BENCHMARK(PlayPreview)
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->ArgNames({"smoothing", "show_error"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

// The scene alone (no OpenGL): blend, index and colour one blended frame.
void BuildBlendedScene(benchmark::State& state)
{
    TTarvo_Application& app = Project().app;
    TPreviewControls controls;
    controls.Smoothing = state.range(0) != 0;
    TVorVertices centres;
    ComputeAutoLookCentres(app, centres);
    const TAnimationBounds bounds = ComputeAnimationBounds(app);
    TPreviewScene scene;
    app.CurrentFrame = 3; // switched off: a blend of frames 2 and 4
    for (auto _ : state) {
        BuildPreviewScene(app, controls, centres, bounds, scene);
        benchmark::DoNotOptimize(scene.Positions.data());
    }
}
BENCHMARK(BuildBlendedScene)->Arg(1)->Arg(0)->ArgName("smoothing")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The heap settings the desktop program starts with.
    ApplyHeapSettings();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
