// Mesh file speeds on generated figures of 60k and 1M vertices, in MB/s of input: the full
// OBJ read (faces, texture vertices, normals, per-vertex face lists), the vertices-only read and
// its finite check, and writing and reading the vertex data file. The physical yardsticks on the
// same files: reading the bytes, copying them in memory, and a bare loop that finds the "v " lines
// of the text and converts their numbers with std::from_chars.
#include "BenchMain.h"
#include "BenchSamples.h"
#include "base/FileBuffer.h"
#include "base/ThreadPool.h"
#include "mesh/FiniteVertices.h"
#include "mesh/ObjReader.h"
#include "mesh/VorMesh.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using bench_samples::FileSize;
using bench_samples::ParseVertexLines;
using bench_samples::ReadWhole;

const std::string kDataDir = std::string(TARVO_BINARY_DIR) + "/bench-data";

std::string SamplePath(int vertices = 60000)
{
    return bench_samples::SampleObj(vertices);
}

void BM_LoadObjFull(benchmark::State& state)
{
    const std::string path = SamplePath(int(state.range(0)));
    if (path.empty()) return state.SkipWithError("sample generator failed");
    for (auto _ : state) {
        TVorMesh mesh;
        mesh.LoadObj(path, false);
        benchmark::DoNotOptimize(mesh.Objects[0]->Normals->Data());
    }
    TVorMesh mesh;
    mesh.LoadObj(path, false);
    const TVorMeshObject& object = *mesh.Objects[0];
    state.counters["vertices"] = object.Vertices.Count();
    state.counters["faces"] = object.Faces.Count();
    state.SetBytesProcessed(int64_t(state.iterations()) * FileSize(path));
}

void BM_LoadObjVertices(benchmark::State& state)
{
    const std::string path = SamplePath(int(state.range(0)));
    if (path.empty()) return state.SkipWithError("sample generator failed");
    for (auto _ : state) {
        TVorMesh mesh;
        mesh.LoadObj(path, true);
        benchmark::DoNotOptimize(mesh.Objects[0]->Vertices.Data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * FileSize(path));
}

// The same two reads from text already in memory: the parser alone.
void BM_ReadObjText(benchmark::State& state)
{
    const std::string text = ReadWhole(SamplePath());
    const bool verticesOnly = state.range(0) != 0;
    for (auto _ : state) {
        TVorMesh mesh;
        ReadObjText(mesh, text, verticesOnly);
        benchmark::DoNotOptimize(mesh.Objects[0]->Vertices.Data());
    }
    state.SetLabel(verticesOnly ? "vertices only" : "full");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// The check every vertex reader makes that no coordinate is NaN or infinite, on the vertices of
// a read figure: its cost beside the vertices-only read of the same file above.
void BM_FiniteCheck(benchmark::State& state)
{
    TVorMesh mesh;
    mesh.LoadObj(SamplePath(int(state.range(0))), true);
    const TVorVertices& vertices = mesh.Objects[0]->Vertices;
    for (auto _ : state)
        benchmark::DoNotOptimize(FirstNonFiniteVertex(vertices.Data(), vertices.Count()));
    state.SetBytesProcessed(int64_t(state.iterations()) * vertices.Count() * 12);
}

// Reading the file's bytes into a reused page-aligned block (what the readers start with).
void BM_YardstickReadBytes(benchmark::State& state)
{
    const std::string path = SamplePath(int(state.range(0)));
    if (path.empty()) return state.SkipWithError("sample generator failed");
    TFileBuffer buffer;
    for (auto _ : state) {
        buffer.ReadFile(path);
        benchmark::DoNotOptimize(buffer.Text().data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * FileSize(path));
}

// Copying the same bytes between two blocks already in use.
void BM_YardstickMemcpy(benchmark::State& state)
{
    const std::string text = ReadWhole(SamplePath(int(state.range(0))));
    std::string copy(text.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), text.data(), text.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_YardstickVertexLines(benchmark::State& state)
{
    const std::string text = ReadWhole(SamplePath(int(state.range(0))));
    std::vector<float> values;
    values.reserve(text.size() / 8);
    for (auto _ : state) {
        ParseVertexLines(text.data(), text.data() + text.size(), values);
        benchmark::DoNotOptimize(values.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// The full read of the 300k-vertex figure on one thread (the block-by-block one-pass read) and
// on all threads (arg 0).
void BM_LoadObjFullThreads(benchmark::State& state)
{
    const std::string path = SamplePath(int(state.range(0)));
    if (path.empty()) return state.SkipWithError("sample generator failed");
    TThreadPool::SetThreadCount(static_cast<unsigned>(state.range(1)));
    for (auto _ : state) {
        TVorMesh mesh;
        mesh.LoadObj(path, false);
        benchmark::DoNotOptimize(mesh.Objects[0]->Normals->Data());
    }
    state.counters["threads"] = TThreadPool::ThreadCount();
    TThreadPool::SetThreadCount(0);
    state.SetBytesProcessed(int64_t(state.iterations()) * FileSize(path));
}

// Whole processes, started and waited for: `tarvo-batch info` on the figure against `cat` of
// the same file and against the whole-load yardstick (load_yardstick: a plain one-pass load
// into growing arrays), all writing to /dev/null. Counters: the CPU time per run (all threads,
// user + system) and the peak resident memory.
void RunProcess(benchmark::State& state, const std::vector<std::string>& args)
{
    long peakBytes = 0;
    long peak = 0;
    double cpuSeconds = 0;
    double cpu = 0;
    for (auto _ : state) {
        if (!bench_samples::RunChild(args, std::nullopt, peakBytes, cpuSeconds)) {
            state.SkipWithError("the process could not start or failed");
            break;
        }
        peak = std::max(peak, peakBytes);
        cpu += cpuSeconds;
    }
    state.counters["cpu_ms"] =
        1e3 * cpu / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["peak_rss_mb"] = double(peak) / (1 << 20);
}

void BM_InfoProcess(benchmark::State& state)
{
    const std::string path = SamplePath(int(state.range(0)));
    if (path.empty()) return state.SkipWithError("sample generator failed");
    RunProcess(state, {std::string(TARVO_BINARY_DIR) + "/run/tarvo-batch", "info", path});
    state.SetBytesProcessed(int64_t(state.iterations()) * FileSize(path));
}

void BM_CatProcess(benchmark::State& state)
{
    const std::string path = SamplePath(int(state.range(0)));
    if (path.empty()) return state.SkipWithError("sample generator failed");
    RunProcess(state, {"cat", path});
    state.SetBytesProcessed(int64_t(state.iterations()) * FileSize(path));
}

void BM_YardstickLoadProcess(benchmark::State& state)
{
    const std::string path = SamplePath(int(state.range(0)));
    if (path.empty()) return state.SkipWithError("sample generator failed");
    RunProcess(state, {std::string(TARVO_BINARY_DIR) + "/bench/load_yardstick", path});
    state.SetBytesProcessed(int64_t(state.iterations()) * FileSize(path));
}

TVorMeshObject& SampleVertices()
{
    static TVorMesh mesh;
    if (mesh.Objects.empty()) mesh.LoadObj(SamplePath(), true);
    return *mesh.Objects[0];
}

// Arg 1 saves over an existing file (the rename replaces it), arg 0 writes a new one.
void BM_SaveVertices(benchmark::State& state)
{
    const TVorMeshObject& object = SampleVertices();
    const std::string path = kDataDir + "/walk_save.dat";
    const bool replace = state.range(0) != 0;
    object.SaveVertices(path);
    for (auto _ : state) {
        if (!replace) {
            state.PauseTiming();
            std::filesystem::remove(path);
            state.ResumeTiming();
        }
        object.SaveVertices(path);
    }
    state.SetLabel(replace ? "replacing a file" : "new file");
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(std::filesystem::file_size(path)));
}

// Loading into an object that already holds as many vertices reuses its memory (a project
// reloading its frames); a fresh object pays for first-touch page faults.
void BM_LoadVertices(benchmark::State& state)
{
    const std::string path = kDataDir + "/walk_0.dat";
    SampleVertices().SaveVertices(path);
    const bool fresh = state.range(0) != 0;
    TVorMeshObject reused;
    for (auto _ : state) {
        if (fresh) {
            TVorMeshObject object;
            object.LoadVertices(path);
            benchmark::DoNotOptimize(object.Vertices.Data());
        } else {
            reused.LoadVertices(path);
            benchmark::DoNotOptimize(reused.Vertices.Data());
        }
    }
    state.SetLabel(fresh ? "fresh object" : "reused object");
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(std::filesystem::file_size(path)));
}

} // namespace

BENCHMARK(BM_YardstickReadBytes)->Arg(60000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YardstickMemcpy)->Arg(60000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YardstickVertexLines)->Arg(60000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadObjVertices)->Arg(60000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiniteCheck)->Arg(60000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadObjFull)->Arg(60000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadObjFullThreads)
    ->Args({300000, 1})
    ->Args({300000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CatProcess)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InfoProcess)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_YardstickLoadProcess)
    ->Arg(300000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReadObjText)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveVertices)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LoadVertices)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

TARVO_BENCHMARK_MAIN()
