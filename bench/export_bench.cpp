// Transport export speed: the 60k-vertex sample with 100 key frames, and a 1M-face mesh with
// 10 key frames. Reports the bytes written (script + data file + library) per second.
#include "BenchMain.h"
#include "BenchSamples.h"
#include "base/AtomicFile.h"
#include "project/SilentHost.h"
#include "project/TTarvo_Application.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

using bench_samples::WorkDir;

// Key frames 0..count-1, each the base vertices moved a little.
void AddFrames(TTarvo_Application& app, int count)
{
    const TVorMeshObject& base = *app.Model->Objects.front();
    for (int n = 0; n < count; ++n) {
        auto frame = std::make_unique<TVorMesh>();
        frame->FrameNumber = n;
        TVorMeshObject& fo = *frame->AddObject("frame");
        fo.Vertices.SetCount(base.Vertices.Count());
        for (int32_t i = 0; i < base.Vertices.Count(); ++i) {
            Vec3 v = *base.Vertices.At(i);
            v.y += 0.01f * float(n);
            *fo.Vertices.At(i) = v;
        }
        app.Frames.push_back(std::move(frame));
    }
}

uint64_t OutputBytes(const fs::path& dir)
{
    uint64_t total = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) total += entry.file_size();
    return total;
}

void RunExport(benchmark::State& state, TTarvo_Application& app, const fs::path& out)
{
    uint64_t bytes = 0;
    for (auto _ : state) {
        app.ExportTransport((out / "walk.ms").string());
        state.PauseTiming();
        bytes += OutputBytes(out);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["MB_written"] = double(OutputBytes(out)) / 1e6;
}

// The 60k sample welded, with 100 key frames; made once.
TTarvo_Application* Sample60k()
{
    static TSilentHost host;
    static std::unique_ptr<TTarvo_Application> app = [] {
        const fs::path dir = WorkDir("sample60k");
        const std::string command = std::string("\"") + TARVO_PYTHON + "\" '" + TARVO_SOURCE_DIR +
                                    "/tools/make_sample.py' --out '" + (dir / "in").string() +
                                    "' --vertices 60000 --frames 1";
        if (std::system(command.c_str()) != 0) return std::unique_ptr<TTarvo_Application>();
        auto made = std::make_unique<TTarvo_Application>(host);
        made->StartDirectory = std::string(TARVO_SOURCE_DIR) + "/data";
        made->LoadBaseMesh((dir / "in" / "walk_0.obj").string());
        made->Weld(0.0001f);
        AddFrames(*made, 100);
        fs::create_directories(dir / "out");
        return made;
    }();
    return app.get();
}

void BM_ExportSample60k100Keys(benchmark::State& state)
{
    TTarvo_Application* app = Sample60k();
    if (!app) return state.SkipWithError("sample generator failed");
    state.counters["vertices"] = app->Model->Objects.front()->Vertices.Count();
    state.counters["faces"] = app->Model->Objects.front()->Faces.Count();
    RunExport(state, *app, fs::path(TARVO_BINARY_DIR) / "bench-tmp" / "sample60k" / "out");
}

// The physical bound of that export: writing the bytes of its files (already in memory) over
// files of the same names, as the export does.
void BM_YardstickWriteExportBytes(benchmark::State& state)
{
    TTarvo_Application* app = Sample60k();
    if (!app) return state.SkipWithError("sample generator failed");
    const fs::path out = fs::path(TARVO_BINARY_DIR) / "bench-tmp" / "sample60k" / "out";
    app->ExportTransport((out / "walk.ms").string());
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(out))
        written.push_back(entry.path().string());
    bench_samples::WriteBytesOf(state, written, WorkDir("sample60k-bytes"));
}

void BM_ExportMillionFaces10Keys(benchmark::State& state)
{
    const fs::path dir = WorkDir("million");
    TSilentHost host;
    TTarvo_Application app(host);
    app.StartDirectory = std::string(TARVO_SOURCE_DIR) + "/data";
    app.Welded = 1;
    const int32_t side = 708; // 708 x 708 grid: 501264 vertices, 1000000+ faces
    TVorMeshObject& o = *app.Model->AddObject("grid");
    o.Vertices.SetCount(side * side);
    o.Maps.SetCount(side * side);
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            *o.Vertices.At(y * side + x) = {float(x), float(y), 0.0f};
            *o.Maps.At(y * side + x) = {float(x) / side, float(y) / side};
        }
    o.Faces.SetCount(2 * (side - 1) * (side - 1));
    int32_t f = 0;
    for (int32_t y = 0; y + 1 < side; ++y)
        for (int32_t x = 0; x + 1 < side; ++x) {
            const int32_t a = y * side + x, b = a + 1, c = a + side, d = c + 1;
            for (auto tri : {std::array<int32_t, 3>{a, b, d}, std::array<int32_t, 3>{a, d, c}}) {
                TVorFace& face = *o.Faces.At(f);
                for (int k = 0; k < 3; ++k)
                    face.VertexIndex[k] = face.TexVertexIndex[k] = tri[k];
                face.MaterialIndex = (f / 50000) % 4;
                ++f;
            }
        }
    for (const char* name : {"skin", "cloth", "hair", "eyes"})
        app.Model->Materials.NewMaterial(name);
    AddFrames(app, 10);
    fs::create_directories(dir / "out");
    state.counters["faces"] = o.Faces.Count();
    RunExport(state, app, dir / "out");
}

} // namespace

// The cost of durability: one file of range(0) bytes written under a temporary name and
// renamed, flushed to the disk first (range(1) 1, as every export does) or not (0, as the
// vertex data cache does). The difference is what the flush costs an export of that size.
void BM_AtomicFileCommit(benchmark::State& state)
{
    const fs::path dir = WorkDir("atomic");
    const std::string bytes(static_cast<std::size_t>(state.range(0)), 'x');
    const std::string path = (dir / "out.bin").string();
    for (auto _ : state) {
        TAtomicFile file(path);
        file.SetSynced(state.range(1) != 0);
        file.Write(bytes);
        file.Commit();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_ExportSample60k100Keys)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_YardstickWriteExportBytes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportMillionFaces10Keys)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AtomicFileCommit)
    ->ArgsProduct({{4 << 10, 1 << 20, 64 << 20}, {0, 1}})
    ->ArgNames({"bytes", "synced"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
TARVO_BENCHMARK_MAIN()
