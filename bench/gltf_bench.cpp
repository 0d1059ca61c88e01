// The glTF for the web: Tarvo's compact file against gltfpack -cc (npm gltfpack, installed by
// scripts/install-deps.sh) run on Tarvo's own plain .glb of the same take, in size and in time,
// on the bundled sample (its 10 key frames, as Auto Optimize at 65 keeps them) and on a 60k
// figure with 100 key frames; and the morph-texture bytes three.js allocates for each file
// (vertices per primitive x targets x attributes x 16 B) against one set of the drawn
// vertices.
#include "BenchFrames.h"
#include "BenchMain.h"
#include "BenchSamples.h"
#include "export/ExportPoints.h"
#include "export/gltf/GltfExport.h"
#include "export/gltf/GltfGeometry.h"
#include "project/SilentHost.h"
#include "project/TTarvo_Application.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

enum class Take { Sample, Figure60k100 };

const char* NameOf(Take take)
{
    return take == Take::Sample ? "sample" : "60k100";
}

// The bundled sample as the build stages it, welded, with the key frames Auto Optimize at 65
// keeps; or the generated 60k figure with 100 key frames, each moved a little further.
TTarvo_Application* TakeOf(Take take)
{
    static TSilentHost host;
    static std::map<Take, std::unique_ptr<TTarvo_Application>> made;
    auto& app = made[take];
    if (app) return app.get();
    app = std::make_unique<TTarvo_Application>(host);
    if (take == Take::Sample) {
        const fs::path dir = fs::path(TARVO_BINARY_DIR) / "run" / "Poser Exports";
        if (!fs::exists(dir / "walk_0.obj")) return nullptr;
        app->LoadBaseMesh((dir / "walk_0.obj").string());
        app->Weld(0.0001f);
        std::vector<std::string> files;
        for (int f = 0; f < 30; ++f)
            files.push_back((dir / ("walk_" + std::to_string(f) + ".obj")).string());
        app->ConvertObjFrames(files);
        for (std::size_t i = 0; i < app->Frames.size(); ++i)
            app->TurnFrameOff(static_cast<int32_t>(i));
        for (const int key : {0, 3, 6, 9, 12, 17, 20, 23, 26, 29})
            app->TurnFrameOn(key);
        return app.get();
    }
    const std::string obj = bench_samples::SampleObj(60000);
    if (obj.empty()) return nullptr;
    app->LoadBaseMesh(obj);
    app->Weld(0.0001f);
    bench_samples::AddMovedFrames(*app, 100);
    return app.get();
}

std::string OutPath(Take take, const std::string& name)
{
    const fs::path dir = fs::path(TARVO_BINARY_DIR) / "bench-tmp" / "gltf" / NameOf(take);
    fs::create_directories(dir);
    return (dir / name).string();
}

int KeyFrames(const TTarvo_Application& app)
{
    int keys = 0;
    for (const auto& frame : app.Frames)
        if (frame && frame->KeyFrame == 1) ++keys;
    return keys;
}

// Bytes of three.js's morph textures: each primitive's vertices x targets x 2 attributes
// (positions, normals) x 16 B (one RGBA float texel).
double MorphTextureMB(std::size_t vertices, int targets)
{
    return double(vertices) * targets * 2 * 16 / 1e6;
}

void Export(benchmark::State& state, Take take, bool compact)
{
    TTarvo_Application* app = TakeOf(take);
    if (!app) return state.SkipWithError("the take could not be made");
    const std::string path = OutPath(take, compact ? "compact.glb" : "plain.glb");
    TModernExportOptions options;
    options.Compact = compact;
    TModernExportReport report;
    options.Report = &report;
    try {
        for (auto _ : state)
            ExportGltf(*app, path, true, options);
    } catch (const std::exception& e) {
        return state.SkipWithError(e.what());
    }
    const TGltfGeometry geometry =
        BuildGltfGeometry(*app->BaseObject(), app->Model->Materials.Count());
    state.counters["MB_written"] = double(fs::file_size(path)) / 1e6;
    state.counters["morph_texture_MB"] = MorphTextureMB(geometry.Points.size(), KeyFrames(*app));
    if (compact) state.counters["decoded_worst_percent"] = report.DecodedWorstVertexPercent;
}

// One set of the drawn vertices: the vertices the faces use, each once.
void DrawnVertices(benchmark::State& state, Take take)
{
    TTarvo_Application* app = TakeOf(take);
    if (!app) return state.SkipWithError("the take could not be made");
    std::size_t drawn = 0;
    for (auto _ : state)
        drawn = UsedVertices(*app->BaseObject()).size();
    state.counters["morph_texture_MB"] = MorphTextureMB(drawn, KeyFrames(*app));
}

// gltfpack -cc -af FPS on Tarvo's plain .glb (written before the timing).
void Gltfpack(benchmark::State& state, Take take)
{
    const char* given = std::getenv("TARVO_GLTFPACK");
    const std::string gltfpack = given ? given : "/opt/tarvo-node/node_modules/.bin/gltfpack";
    if (!fs::exists(gltfpack)) return state.SkipWithError("gltfpack is not installed");
    TTarvo_Application* app = TakeOf(take);
    if (!app) return state.SkipWithError("the take could not be made");
    const std::string plain = OutPath(take, "for-gltfpack.glb");
    const std::string out = OutPath(take, "gltfpack.glb");
    try {
        ExportGltf(*app, plain, true, {});
    } catch (const std::exception& e) {
        return state.SkipWithError(e.what());
    }
    const std::string fps = std::to_string(static_cast<int>(kDefaultFps));
    for (auto _ : state) {
        long peak = 0;
        if (!bench_samples::RunChild({gltfpack, "-i", plain, "-o", out, "-cc", "-af", fps},
                                     std::nullopt, peak))
            return state.SkipWithError("gltfpack failed");
    }
    state.counters["MB_written"] = double(fs::file_size(out)) / 1e6;
}

const bool kRegistered = [] {
    for (const Take take : {Take::Sample, Take::Figure60k100}) {
        const std::string tail = std::string("/") + NameOf(take);
        benchmark::RegisterBenchmark(("BM_GltfCompact" + tail).c_str(), Export, take, true)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(("BM_GltfPlain" + tail).c_str(), Export, take, false)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(("BM_GltfDrawnVertices" + tail).c_str(), DrawnVertices, take)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        benchmark::RegisterBenchmark(("BM_Gltfpack" + tail).c_str(), Gltfpack, take)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    return true;
}();

} // namespace

TARVO_BENCHMARK_MAIN()
