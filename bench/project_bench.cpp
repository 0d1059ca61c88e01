// The animation project's heavy operations on a 60k-vertex figure: frame conversion and
// loading of 300 frames on one thread and on all of them (against the yardstick of reading
// the bytes and computing the normals once), the weld (also at 1M vertices), the reference
// error and the optimizer on 300 slowly moving frames against their one-frame-at-a-time
// definition, the exact key-frame searches beside it on the same frames, and the resident
// memory of 300 loaded frames.
#include "BenchMain.h"
#include "base/ThreadPool.h"
#include "project/KeyModes.h"
#include "project/SilentHost.h"
#include "project/SolvedFrames.h"
#include "project/SolvedTargets.h"
#include "project/TTarvo_Application.h"
#include "project/WindowCommands.h"
#include "project/WorstVertex.h"
#include "support/DefinitionOptimizer.h"

#include "mesh/VorNumber.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kSampleFrames = 100;
constexpr int kOptimizeFrames = 300;

fs::path SampleDir()
{
    return fs::path(TARVO_BINARY_DIR) / "bench-data" / "project-60k";
}

std::string FramePath(int i, const char* extension)
{
    return (SampleDir() / ("walk_" + std::to_string(i) + extension)).string();
}

// The generated sample, made once: 60k vertices, 100 frames.
bool EnsureSample()
{
    if (fs::exists(FramePath(kSampleFrames - 1, ".obj"))) return true;
    fs::create_directories(SampleDir());
    const std::string command = "python3 '" + std::string(TARVO_SOURCE_DIR) +
                                "/tools/make_sample.py' --out '" + SampleDir().string() +
                                "' --vertices 60000 --frames " + std::to_string(kSampleFrames);
    return std::system(command.c_str()) == 0;
}

// 300 frames of the sample's figure as the conversion meets them: one OBJ file per frame with
// its vertex lines, each frame the base pose moved a little. Written once and kept.
constexpr int kLoadFrames = 300;

fs::path LoadDir()
{
    return fs::path(TARVO_BINARY_DIR) / "bench-data" / "frames-300";
}

std::string LoadPath(int i, const char* extension)
{
    return (LoadDir() / ("walk_" + std::to_string(i) + extension)).string();
}

std::vector<std::string> LoadFiles(const char* extension)
{
    std::vector<std::string> files;
    for (int i = 0; i < kLoadFrames; ++i)
        files.push_back(LoadPath(i, extension));
    return files;
}

bool EnsureLoadFrames()
{
    const fs::path done = LoadDir() / "complete";
    if (fs::exists(done)) return true;
    if (!EnsureSample()) return false;
    fs::create_directories(LoadDir());
    TSilentHost host;
    TTarvo_Application app(host);
    app.LoadBaseMesh(FramePath(0, ".obj"));
    const TVorMeshObject& base = *app.BaseObject();
    const float height = base.BoundsMax.y - base.BoundsMin.y;
    std::string text;
    for (int f = 0; f < kLoadFrames; ++f) {
        text.clear();
        const float t = float(f) / float(kLoadFrames);
        for (int32_t v = 0; v < base.Vertices.Count(); ++v) {
            Vec3 p = *base.Vertices.At(v);
            p.x += 0.05f * height * std::sin(6.2831853f * t) * (p.y - base.BoundsMin.y) / height;
            p.z += 0.01f * height * std::sin(3.1415926f * t + 0.001f * float(v));
            char line[96] = "v ";
            char* at = line + 2;
            for (const float value : {p.x, p.y, p.z}) {
                at = std::to_chars(at, line + sizeof line, value).ptr;
                *at++ = ' ';
            }
            at[-1] = '\n';
            text.append(line, at);
        }
        std::ofstream(LoadPath(f, ".obj"), std::ios::binary) << text;
    }
    std::ofstream(done) << "300 frames\n";
    return true;
}

void RemoveLoadDatFiles()
{
    for (int i = 0; i < kLoadFrames; ++i)
        fs::remove(LoadPath(i, ".dat"));
}

// Threads for the run: the argument, 0 for every hardware thread.
void UseThreads(benchmark::State& state)
{
    TThreadPool::SetThreadCount(static_cast<unsigned>(state.range(0)));
    state.counters["threads"] = TThreadPool::ThreadCount();
}

void BM_ConvertObjFramesFirstRun(benchmark::State& state)
{
    if (!EnsureLoadFrames()) return state.SkipWithError("sample generator failed");
    TSilentHost host;
    TTarvo_Application app(host);
    app.LoadBaseMesh(FramePath(0, ".obj"));
    const auto files = LoadFiles(".obj");
    uint64_t bytes = 0;
    for (const auto& f : files)
        bytes += fs::file_size(f);
    UseThreads(state);
    for (auto _ : state) {
        state.PauseTiming();
        RemoveLoadDatFiles();
        app.ClearFrames();
        state.ResumeTiming();
        app.ConvertObjFrames(files);
    }
    TThreadPool::SetThreadCount(0);
    state.SetItemsProcessed(state.iterations() * kLoadFrames);
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}
BENCHMARK(BM_ConvertObjFramesFirstRun)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

bool EnsureLoadDatFiles()
{
    if (!EnsureLoadFrames()) return false;
    if (fs::exists(LoadPath(kLoadFrames - 1, ".dat"))) return true;
    TSilentHost host;
    TTarvo_Application app(host);
    app.LoadBaseMesh(FramePath(0, ".obj"));
    app.ConvertObjFrames(LoadFiles(".obj"));
    return true;
}

void BM_LoadDatFrames(benchmark::State& state)
{
    if (!EnsureLoadDatFiles()) return state.SkipWithError("sample generator failed");
    TSilentHost host;
    TTarvo_Application app(host);
    app.LoadBaseMesh(FramePath(0, ".obj"));
    const auto files = LoadFiles(".dat");
    UseThreads(state);
    for (auto _ : state) {
        state.PauseTiming();
        app.ClearFrames();
        state.ResumeTiming();
        app.LoadDatFrames(files);
    }
    TThreadPool::SetThreadCount(0);
    const int64_t vertices = app.BaseObject()->Vertices.Count();
    state.SetItemsProcessed(state.iterations() * kLoadFrames);
    state.SetBytesProcessed(state.iterations() * kLoadFrames * (4 + 12 * vertices));
}
BENCHMARK(BM_LoadDatFrames)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick of the loads above, on one thread: the bytes of the 300 .dat files read into
// one reused buffer, and the normals of one frame computed 300 times.
void BM_DatBytesAndNormalsYardstick(benchmark::State& state)
{
    if (!EnsureLoadDatFiles()) return state.SkipWithError("sample generator failed");
    TSilentHost host;
    TTarvo_Application app(host);
    app.LoadBaseMesh(FramePath(0, ".obj"));
    TVorMeshObject& base = *app.BaseObject();
    const auto files = LoadFiles(".dat");
    std::vector<char> buffer(4 + 12 * std::size_t(base.Vertices.Count()) + 4096);
    TVorMeshObject frame;
    frame.LoadVertices(files[1]);
    const bool readOnly = state.range(0) == 1, normalsOnly = state.range(0) == 2;
    for (auto _ : state) {
        if (!normalsOnly)
            for (const auto& f : files) {
                const int fd = ::open(f.c_str(), O_RDONLY);
                while (::read(fd, buffer.data(), buffer.size()) > 0) {
                }
                ::close(fd);
            }
        if (!readOnly)
            for (int i = 0; i < kLoadFrames; ++i)
                frame.ComputeNormals(base);
        benchmark::DoNotOptimize(frame.Normals->Data());
    }
    state.SetItemsProcessed(state.iterations() * kLoadFrames);
}
// Arguments: 0 both, 1 reading alone, 2 normals alone.
BENCHMARK(BM_DatBytesAndNormalsYardstick)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ConvertObjFramesFromDat(benchmark::State& state)
{
    if (!EnsureLoadDatFiles()) return state.SkipWithError("sample generator failed");
    TSilentHost host;
    TTarvo_Application app(host);
    app.LoadBaseMesh(FramePath(0, ".obj"));
    const auto files = LoadFiles(".obj");
    const int64_t vertices = app.BaseObject()->Vertices.Count();
    UseThreads(state);
    for (auto _ : state)
        app.ConvertObjFrames(files);
    TThreadPool::SetThreadCount(0);
    state.SetItemsProcessed(state.iterations() * kLoadFrames);
    state.SetBytesProcessed(state.iterations() * kLoadFrames * (4 + 12 * vertices));
}
BENCHMARK(BM_ConvertObjFramesFromDat)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The weld on the sample's base mesh. Each run starts from the faces as read.
void BM_WeldSample(benchmark::State& state)
{
    if (!EnsureSample()) return state.SkipWithError("sample generator failed");
    TSilentHost host;
    TTarvo_Application app(host);
    app.LoadBaseMesh(FramePath(0, ".obj"));
    TVorMeshObject& base = *app.BaseObject();
    const std::vector<TVorFace> faces(base.Faces.Data(), base.Faces.Data() + base.Faces.Count());
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(faces.begin(), faces.end(), base.Faces.Data());
        state.ResumeTiming();
        app.Weld(0.0001f);
    }
    state.counters["vertices"] = base.Vertices.Count();
    state.SetItemsProcessed(state.iterations() * base.Vertices.Count());
}
BENCHMARK(BM_WeldSample)->Unit(benchmark::kMillisecond);

// A closed surface of about 1M vertices cut into 16 patches along its grid lines, each patch
// with its own copy of the seam vertices, as a figure exported in parts has them.
void MakeSeamedSurface(TVorMeshObject& object, int side)
{
    constexpr int kPatches = 4; // per direction
    const int patch = side / kPatches;
    std::vector<Vec3> vertices;
    std::vector<TVorFace> faces;
    for (int pu = 0; pu < kPatches; ++pu)
        for (int pv = 0; pv < kPatches; ++pv) {
            const auto first = static_cast<int32_t>(vertices.size());
            for (int i = 0; i <= patch; ++i)
                for (int j = 0; j <= patch; ++j) {
                    const float u = float(pu * patch + i) / float(side) * 6.2831853f;
                    const float v = float(pv * patch + j) / float(side) * 3.1415926f;
                    vertices.push_back({std::cos(u) * std::sin(v) * (1.0f + 0.1f * std::sin(5 * u)),
                                        std::cos(v) * 1.7f, std::sin(u) * std::sin(v)});
                }
            const auto at = [&](int i, int j) { return first + i * (patch + 1) + j; };
            for (int i = 0; i < patch; ++i)
                for (int j = 0; j < patch; ++j) {
                    TVorFace a, b;
                    a.VertexIndex[0] = at(i, j), a.VertexIndex[1] = at(i + 1, j),
                    a.VertexIndex[2] = at(i + 1, j + 1);
                    b.VertexIndex[0] = at(i, j), b.VertexIndex[1] = at(i + 1, j + 1),
                    b.VertexIndex[2] = at(i, j + 1);
                    faces.push_back(a);
                    faces.push_back(b);
                }
        }
    object.Vertices.SetCount(int32_t(vertices.size()));
    std::copy(vertices.begin(), vertices.end(), object.Vertices.Data());
    object.Faces.SetCount(int32_t(faces.size()));
    std::copy(faces.begin(), faces.end(), object.Faces.Data());
    object.ComputeBounds();
    object.BuildVertexFaces();
}

void BM_WeldMillion(benchmark::State& state)
{
    TVorMeshObject object;
    MakeSeamedSurface(object, 996);
    const std::vector<TVorFace> faces(object.Faces.Data(),
                                      object.Faces.Data() + object.Faces.Count());
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(faces.begin(), faces.end(), object.Faces.Data());
        state.ResumeTiming();
        object.WeldVertices(0.0001f);
    }
    state.counters["vertices"] = object.Vertices.Count();
    state.SetItemsProcessed(state.iterations() * object.Vertices.Count());
}
BENCHMARK(BM_WeldMillion)->Unit(benchmark::kMillisecond);

// 300 frames of the sample's base mesh moving slowly, built in memory with their positions
// only. Smooth: a sway a few percent of the figure's size over the whole animation. Linear: the
// figure moves on straight paths between poses 60 frames apart, so the optimizer's segments
// grow to 60 frames, its quadratic worst case.
struct SlowAnimation {
    TSilentHost host;
    TTarvo_Application app{host};
    bool ok = false;

    explicit SlowAnimation(bool linear)
    {
        if (!EnsureSample()) return;
        app.LoadBaseMesh(FramePath(0, ".obj"));
        const TVorMeshObject& base = *app.BaseObject();
        const int32_t n = base.Vertices.Count();
        const float height = base.BoundsMax.y - base.BoundsMin.y;
        for (int f = 0; f < kOptimizeFrames; ++f) {
            auto frame = std::make_unique<TVorMesh>();
            frame->FrameNumber = f;
            TVorMeshObject& object = *frame->AddObject("frame");
            object.Vertices.SetCount(n);
            float t = float(f) / float(kOptimizeFrames);
            if (linear) t = float(f / 60 * 60) / float(kOptimizeFrames);
            const float blend = linear ? float(f % 60) / 60.0f : 0.0f;
            for (int32_t v = 0; v < n; ++v) {
                Vec3 p = *base.Vertices.At(v);
                const float lean = (p.y - base.BoundsMin.y) / height;
                const float t2 = t + 60.0f / float(kOptimizeFrames);
                const float sway = std::sin(6.2831853f * t);
                const float sway2 = std::sin(6.2831853f * t2);
                p.x += 0.05f * height * lean * (sway + (sway2 - sway) * blend);
                p.z += 0.02f * height * std::sin(3.1415926f * t + 0.001f * float(v));
                *object.Vertices.At(v) = p;
            }
            app.Frames.push_back(std::move(frame));
        }
        ok = true;
    }
};

SlowAnimation& Animation(bool linear = false)
{
    static SlowAnimation smooth(false);
    if (!linear) return smooth;
    static SlowAnimation straight(true);
    return straight;
}

void BM_LargestInterpolationError(benchmark::State& state)
{
    SlowAnimation& a = Animation();
    if (!a.ok) return state.SkipWithError("sample generator failed");
    UseThreads(state);
    float error = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(error = a.app.LargestInterpolationError(10));
    TThreadPool::SetThreadCount(0);
    // Frames measured: every frame but the segment ends.
    const int64_t measured = kOptimizeFrames - 1 - (kOptimizeFrames - 1) / 10;
    state.SetItemsProcessed(state.iterations() * measured);
    state.counters["reference_error"] = error;
}
BENCHMARK(BM_LargestInterpolationError)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_InterpolationErrorsPerFrame(benchmark::State& state)
{
    SlowAnimation& a = Animation();
    if (!a.ok) return state.SkipWithError("sample generator failed");
    const auto batch = static_cast<std::size_t>(state.range(0));
    std::vector<InterpolationFactor> factors;
    std::vector<const TVorMeshObject*> frames;
    for (std::size_t i = 0; i < batch; ++i) {
        factors.push_back(MakeInterpolationFactor(0, 299, int32_t(1 + i)));
        frames.push_back(a.app.Frame(int32_t(1 + i))->Objects[0].get());
    }
    std::vector<float> errors(batch);
    const TVorMeshObject& first = *a.app.Frame(0)->Objects[0];
    const TVorMeshObject& last = *a.app.Frame(299)->Objects[0];
    for (auto _ : state) {
        InterpolationErrors(factors, frames, first, last, errors);
        benchmark::DoNotOptimize(errors.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(batch));
}
BENCHMARK(BM_InterpolationErrorsPerFrame)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

// "4. Auto Optimize" as defined: every error measured alone, one frame after the other.
void DefinitionAutoOptimize(TTarvo_Application& app, int32_t position)
{
    const float largest = definition::LargestError(app, 10);
    const float tolerance = static_cast<float>(100 - DetailToQuality(position)) * 0.01f * largest;
    definition::Optimize(app, tolerance);
}

void CountSegments(benchmark::State& state, const TTarvo_Application& app)
{
    state.SetItemsProcessed(state.iterations() * kOptimizeFrames);
    state.counters["key_frames"] = double(kOptimizeFrames) * (100 - app.ReductionPercent()) / 100;
    int longest = 0, last = 0;
    for (int i = 1; i < kOptimizeFrames; ++i)
        if (app.Frame(i)->KeyFrame) {
            longest = std::max(longest, i - last);
            last = i;
        }
    state.counters["longest_segment"] = longest;
}

// Arguments: the slide bar's position; 1 for the piecewise linear animation; threads (0 all).
// Every run is checked against the definition's switches.
void BM_AutoOptimize(benchmark::State& state)
{
    SlowAnimation& a = Animation(state.range(1) != 0);
    if (!a.ok) return state.SkipWithError("sample generator failed");
    const auto position = static_cast<int32_t>(state.range(0));
    DefinitionAutoOptimize(a.app, position);
    const auto expected = definition::SwitchesOf(a.app);
    TThreadPool::SetThreadCount(static_cast<unsigned>(state.range(2)));
    state.counters["threads"] = TThreadPool::ThreadCount();
    for (auto _ : state)
        AutoOptimizeCommand(a.app, position);
    TThreadPool::SetThreadCount(0);
    if (definition::SwitchesOf(a.app) != expected) return state.SkipWithError("switches differ");
    CountSegments(state, a.app);
}
BENCHMARK(BM_AutoOptimize)
    ->ArgsProduct({{65, 90, 0}, {0}, {1, 0}})
    ->Args({65, 1, 1})
    ->Args({65, 1, 0})
    ->Args({100, 1, 1})
    ->Args({100, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_AutoOptimizeDefinition(benchmark::State& state)
{
    SlowAnimation& a = Animation(state.range(1) != 0);
    if (!a.ok) return state.SkipWithError("sample generator failed");
    const auto position = static_cast<int32_t>(state.range(0));
    for (auto _ : state)
        DefinitionAutoOptimize(a.app, position);
    CountSegments(state, a.app);
}
BENCHMARK(BM_AutoOptimizeDefinition)
    ->Args({65, 0})
    ->Args({90, 0})
    ->Args({0, 0})
    ->Args({65, 1})
    ->Args({100, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The key-frame modes side by side on the 300 slowly moving frames, on every thread: the greedy
// pass, the fewest key frames for the same tolerance, the budget of as many key frames as the
// greedy pass keeps, and the worst vertex within 1 % of the height. Arguments: the mode (0
// greedy, 1 fewest, 2 budget, 3 worst vertex), the slide bar's position, 1 for the piecewise
// linear animation. Each search's goal: no more than twice the greedy pass's time.
void BM_KeyModes(benchmark::State& state)
{
    SlowAnimation& a = Animation(state.range(2) != 0);
    if (!a.ok) return state.SkipWithError("sample generator failed");
    const auto position = static_cast<int32_t>(state.range(1));
    AutoOptimizeCommand(a.app, position);
    int32_t budget = 0;
    for (const auto& frame : a.app.Frames)
        budget += frame->KeyFrame;
    TThreadPool::SetThreadCount(0);
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0:
            AutoOptimizeCommand(a.app, position);
            break;
        case 1:
            FewestKeysCommand(a.app, position);
            break;
        case 2:
            BudgetCommand(a.app, budget);
            break;
        default:
            MaxDeviationCommand(a.app, 1.0f);
            break;
        }
    }
    state.counters["threads"] = TThreadPool::ThreadCount();
    state.counters["greedy_key_frames"] = budget;
    CountSegments(state, a.app);
}
BENCHMARK(BM_KeyModes)
    ->ArgsProduct({{0, 1, 2, 3}, {20, 65, 80}, {0}})
    ->Args({0, 65, 1})
    ->Args({1, 65, 1})
    ->Args({2, 65, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Solved weights beside the key-frame modes, on the same 300 frames and every thread: 0 the
// whole choice for the worst vertex within 1 % of the figure's size (the Gram matrix of every
// frame, the greedy choice and every frame's weights and measure per step), 1 the Gram matrix
// alone, 2 the choice from a Gram matrix made before. Goal: row 0 within 1 s.
void BM_SolvedWeights(benchmark::State& state)
{
    SlowAnimation& a = Animation(state.range(1) != 0);
    if (!a.ok) return state.SkipWithError("sample generator failed");
    TThreadPool::SetThreadCount(0);
    const std::vector<const TVorMeshObject*> frames = SolvableFrames(a.app);
    const TVorMeshObject& base = *a.app.BaseObject();
    const solved::TChoiceGoal goal{keysearch::TMeasure::Worst, 0.01f * FigureSize(a.app), 0, 0};
    const solved::TGram made = solved::FrameGram(base, frames);
    std::size_t targets = 0;
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0: {
            const solved::TGram gram = solved::FrameGram(base, frames);
            targets = solved::ChooseTargets(base, frames, gram, goal).Targets.size();
            break;
        }
        case 1:
            benchmark::DoNotOptimize(solved::FrameGram(base, frames).At(1, 1));
            break;
        default:
            targets = solved::ChooseTargets(base, frames, made, goal).Targets.size();
            break;
        }
    }
    state.counters["threads"] = TThreadPool::ThreadCount();
    state.counters["vertices"] = base.Vertices.Count();
    if (targets > 0) state.counters["targets"] = double(targets);
}
BENCHMARK(BM_SolvedWeights)
    ->ArgsProduct({{0, 1, 2}, {0}})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

long ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

std::size_t HeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// 300 frames loaded from their vertex data files on every thread.
void BM_ResidentMemoryOf300Frames(benchmark::State& state)
{
    if (!EnsureLoadDatFiles()) return state.SkipWithError("sample generator failed");
    const auto files = LoadFiles(".dat");
    double residentPerVertexFrame = 0, heapPerVertexFrame = 0;
    for (auto _ : state) {
        TSilentHost host;
        TTarvo_Application app(host);
        app.LoadBaseMesh(FramePath(0, ".obj"));
        malloc_trim(0);
        const long residentBefore = ResidentBytes();
        const std::size_t heapBefore = HeapBytes();
        app.LoadDatFrames(files);
        const double vertexFrames = double(app.BaseObject()->Vertices.Count()) * kOptimizeFrames;
        // The first run faults in fresh pages; later ones reuse what the allocator kept.
        residentPerVertexFrame = std::max(residentPerVertexFrame,
                                          double(ResidentBytes() - residentBefore) / vertexFrames);
        heapPerVertexFrame = double(HeapBytes() - heapBefore) / vertexFrames;
    }
    state.counters["resident_bytes_per_vertex_frame"] = residentPerVertexFrame;
    state.counters["heap_bytes_per_vertex_frame"] = heapPerVertexFrame;
    state.counters["heap_ratio_to_24"] = heapPerVertexFrame / 24.0;
    state.counters["resident_ratio_to_24"] = residentPerVertexFrame / 24.0;
}
BENCHMARK(BM_ResidentMemoryOf300Frames)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

TARVO_BENCHMARK_MAIN()
