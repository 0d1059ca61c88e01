// The error table on 300 frames of a 60k-vertex figure moving slowly (built in memory, no
// files): all errors at once against one Auto Optimize run on the same frames, and the update
// after switching one key frame, which has to fit in one preview frame.
#include "BenchMain.h"
#include "base/ThreadPool.h"
#include "project/FrameErrors.h"
#include "project/SilentHost.h"
#include "project/TTarvo_Application.h"
#include "project/WindowCommands.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

constexpr int kFrames = 300;
constexpr int kVertices = 60000;

struct Animation {
    TSilentHost host;
    TTarvo_Application app{host};

    Animation()
    {
        app.Model = std::make_unique<TVorMesh>();
        TVorMeshObject* base = app.Model->AddObject("Default");
        base->Vertices.SetCount(kVertices);
        for (int32_t v = 0; v < kVertices; ++v)
            *base->Vertices.At(v) = {std::sin(0.37f * float(v)), float(v) / kVertices,
                                     std::cos(0.11f * float(v))};
        for (int f = 0; f < kFrames; ++f) {
            auto frame = std::make_unique<TVorMesh>();
            frame->FrameNumber = f;
            TVorMeshObject& object = *frame->AddObject("frame");
            object.Vertices.SetCount(kVertices);
            const float t = float(f) / float(kFrames);
            for (int32_t v = 0; v < kVertices; ++v) {
                Vec3 p = *base->Vertices.At(v);
                p.x += 0.05f * p.y * std::sin(6.2831853f * t);
                p.z += 0.02f * std::sin(3.1415926f * t + 0.001f * float(v));
                *object.Vertices.At(v) = p;
            }
            app.Frames.push_back(std::move(frame));
        }
        AutoOptimizeCommand(app, 65);
    }
};

Animation& Shared()
{
    static Animation animation;
    return animation;
}

void UseThreads(benchmark::State& state)
{
    TThreadPool::SetThreadCount(static_cast<unsigned>(state.range(0)));
    state.counters["threads"] = TThreadPool::ThreadCount();
}

// Every frame's error and largest distance, from nothing.
void BM_AllFrameErrors(benchmark::State& state)
{
    Animation& a = Shared();
    UseThreads(state);
    TFrameErrorTable table;
    for (auto _ : state) {
        table.Compute(a.app);
        benchmark::DoNotOptimize(table.Largest());
    }
    TThreadPool::SetThreadCount(0);
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_AllFrameErrors)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// One Auto Optimize run at the slide bar's default, the yardstick of the above.
void BM_AutoOptimizeRun(benchmark::State& state)
{
    Animation& a = Shared();
    UseThreads(state);
    for (auto _ : state)
        AutoOptimizeCommand(a.app, 65);
    TThreadPool::SetThreadCount(0);
}
BENCHMARK(BM_AutoOptimizeRun)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Switching one key frame in the middle of the optimized animation off and on again: two
// updates per iteration, each measuring only the frames between its neighbouring keys.
void BM_UpdateAfterOneSwitch(benchmark::State& state)
{
    Animation& a = Shared();
    UseThreads(state);
    AutoOptimizeCommand(a.app, 65);
    TFrameErrorTable table;
    table.Compute(a.app);
    int32_t key = kFrames / 2;
    while (a.app.Frame(key)->KeyFrame != 1)
        ++key;
    int64_t measured = 0;
    for (auto _ : state) {
        a.app.TurnFrameOff(key);
        measured += table.Update(a.app);
        a.app.TurnFrameOn(key);
        measured += table.Update(a.app);
    }
    TThreadPool::SetThreadCount(0);
    state.counters["frames_per_update"] =
        static_cast<double>(measured) / static_cast<double>(2 * state.iterations());
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_UpdateAfterOneSwitch)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

TARVO_BENCHMARK_MAIN()
