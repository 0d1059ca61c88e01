// Export speed of every format on the 60k-vertex sample (welded) with 10 and 100 key frames,
// each against its yardstick: writing the same bytes, already in memory, to files of the same
// names. Reports the bytes written per second and the size of the files.
#include "BenchFrames.h"
#include "BenchMain.h"
#include "BenchSamples.h"
#include "export/ExportAnimation.h"
#include "project/SilentHost.h"
#include "project/TTarvo_Application.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

using bench_samples::WorkDir;

// The sample with key frames 0..keys-1, each the base vertices moved a little; made once
// per key count.
TTarvo_Application* Sample60k(int keys)
{
    static TSilentHost host;
    static std::map<int, std::unique_ptr<TTarvo_Application>> made;
    auto& app = made[keys];
    if (app) return app.get();
    const fs::path dir = fs::path(TARVO_BINARY_DIR) / "bench-tmp" / "formats-sample";
    if (!fs::exists(dir / "walk_0.obj")) {
        fs::create_directories(dir);
        const std::string command = std::string("\"") + TARVO_PYTHON + "\" '" + TARVO_SOURCE_DIR +
                                    "/tools/make_sample.py' --out '" + dir.string() +
                                    "' --vertices 60000 --frames 1 > /dev/null";
        if (std::system(command.c_str()) != 0) return nullptr;
    }
    app = std::make_unique<TTarvo_Application>(host);
    app->StartDirectory = std::string(TARVO_SOURCE_DIR) + "/data";
    app->LoadBaseMesh((dir / "walk_0.obj").string());
    app->Weld(0.0001f);
    bench_samples::AddMovedFrames(*app, keys);
    return app.get();
}

uint64_t TotalSize(const std::vector<std::string>& files)
{
    uint64_t total = 0;
    for (const std::string& file : files)
        total += fs::file_size(file);
    return total;
}

std::string OutputPath(TExportFormat format, int keys)
{
    const fs::path dir = fs::path(TARVO_BINARY_DIR) / "bench-tmp" / "formats-out" /
                         (std::string(ExportFormatName(format)) + "-" + std::to_string(keys));
    fs::create_directories(dir);
    return (dir / ("walk." + std::string(ExportFormatName(format)))).string();
}

void Export(benchmark::State& state, TExportFormat format, int keys)
{
    TTarvo_Application* app = Sample60k(keys);
    if (!app) return state.SkipWithError("sample generator failed");
    const std::string path = OutputPath(format, keys);
    uint64_t bytes = 0;
    std::vector<std::string> files;
    try {
        for (auto _ : state) {
            files = ExportAnimation(*app, path, format, {});
            state.PauseTiming();
            bytes += TotalSize(files);
            state.ResumeTiming();
        }
    } catch (const std::exception& e) {
        return state.SkipWithError(e.what());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["MB_written"] = double(TotalSize(files)) / 1e6;
}

// Writing the bytes of that export's files over files of the same names; with replace, the
// way every export must write them so as never to leave a half-written file: under a
// temporary name, renamed over the target when whole (which makes the file system put the
// new bytes on their way to the disk first).
void Yardstick(benchmark::State& state, TExportFormat format, int keys, bool replace, bool synced)
{
    TTarvo_Application* app = Sample60k(keys);
    if (!app) return state.SkipWithError("sample generator failed");
    std::vector<std::string> written;
    try {
        written = ExportAnimation(*app, OutputPath(format, keys), format, {});
    } catch (const std::exception& e) {
        return state.SkipWithError(e.what());
    }
    bench_samples::WriteBytesOf(state, written, WorkDir("formats-bytes"), replace, synced);
}

// A point cache of a quad whose one frame is numbered 1,000,000: a million samples, nearly all
// blended between the base mesh and that frame. The time grows with the samples (it was their
// square while each sample walked the frame list for its key frames: 251 s).
void LateFrameCache(benchmark::State& state, TExportFormat format)
{
    static TSilentHost host;
    TTarvo_Application app(host);
    TVorMeshObject& base = *app.Model->AddObject("quad");
    base.Vertices.SetCount(4);
    for (int32_t i = 0; i < 4; ++i)
        *base.Vertices.At(i) = {float(i % 2), float(i / 2), 0.0f};
    base.Faces.SetCount(2);
    *base.Faces.At(0) = TVorFace{{0, 1, 3}, {-1, -1, -1}, 0};
    *base.Faces.At(1) = TVorFace{{0, 3, 2}, {-1, -1, -1}, 0};
    app.Frames.resize(kMaxFrameNumber + 1);
    auto frame = std::make_unique<TVorMesh>();
    frame->FrameNumber = kMaxFrameNumber;
    TVorMeshObject& object = *frame->AddObject("frame");
    object.Vertices.SetCount(4);
    for (int32_t i = 0; i < 4; ++i)
        *object.Vertices.At(i) = {float(i % 2), float(i / 2), 1.0f};
    app.Frames.back() = std::move(frame);
    const fs::path dir = fs::path(TARVO_BINARY_DIR) / "bench-tmp" / "formats-late";
    fs::create_directories(dir);
    const std::string path = (dir / ("late." + std::string(ExportFormatName(format)))).string();
    try {
        for (auto _ : state)
            ExportAnimation(app, path, format, {});
    } catch (const std::exception& e) {
        return state.SkipWithError(e.what());
    }
    state.counters["samples"] = double(kMaxFrameNumber + 1);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (kMaxFrameNumber + 1));
}

// BM_ExportFormat/pc2/100, BM_YardstickFormatBytes/pc2/100, BM_YardstickReplaceBytes/pc2/100,
// BM_YardstickSyncedBytes/pc2/100 and so on.
const bool kRegistered = [] {
    for (const int keys : {10, 100})
        for (const TExportFormat format : kExportFormats) {
            std::string tail = "/"; // piece by piece: GCC 12 warns falsely (-Wrestrict)
            tail += ExportFormatName(format);
            tail += '/';
            tail += std::to_string(keys);
            benchmark::RegisterBenchmark(("BM_ExportFormat" + tail).c_str(), Export, format, keys)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
            benchmark::RegisterBenchmark(("BM_YardstickFormatBytes" + tail).c_str(), Yardstick,
                                         format, keys, false, false)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
            benchmark::RegisterBenchmark(("BM_YardstickReplaceBytes" + tail).c_str(), Yardstick,
                                         format, keys, true, false)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
            // Written as the exports write their files: temporary name, fsync, rename, and the
            // folder synced.
            benchmark::RegisterBenchmark(("BM_YardstickSyncedBytes" + tail).c_str(), Yardstick,
                                         format, keys, true, true)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
        }
    for (const TExportFormat format : {TExportFormat::Pc2, TExportFormat::Mdd})
        benchmark::RegisterBenchmark(
            ("BM_PointCacheOneFrameAtAMillion/" + std::string(ExportFormatName(format))).c_str(),
            LateFrameCache, format)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    return true;
}();

} // namespace

TARVO_BENCHMARK_MAIN()
