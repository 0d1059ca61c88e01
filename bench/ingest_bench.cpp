// Frame ingest as a user runs it: `tarvo-batch convert --dry-run` on 60 and 300 OBJ frames of
// a 60k-vertex figure (a first run: no data files yet), a whole process started and waited
// for, with its peak resident memory; against the one-core yardstick of reading the same files
// and parsing their "v " lines with from_chars. Beside them the key-frame modes on the same
// 300 frames from their data files, whole processes too. Each repetition is one run, so that
// the table gives the median and the best of several, as timing the program from outside does.
#include "BenchMain.h"
#include "BenchSamples.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kVertices = 60000;
constexpr int kProcessRuns = 7;    // runs of a whole process: median and best of these
constexpr int kMostFrames = 300;   // generated
constexpr int kLinkedFrames = 600; // generated and linked

fs::path SampleDir()
{
    return fs::path(TARVO_BINARY_DIR) / "bench-data" / "convert-300";
}

std::string FramePath(int i)
{
    return (SampleDir() / ("walk_" + std::to_string(i) + ".obj")).string();
}

// The generated sample, made once (it takes a minute): 300 frames of 60k vertices, and frames
// 300 to 599 as hard links to frames 0 to 299 (the same bytes, no more disk), for the rows
// that show how the cost grows with the frame count.
bool EnsureSample()
{
    if (!fs::exists(FramePath(kMostFrames - 1))) {
        fs::create_directories(SampleDir());
        const std::string command = std::string(TARVO_PYTHON) + " '" + TARVO_SOURCE_DIR +
                                    "/tools/make_sample.py' --out '" + SampleDir().string() +
                                    "' --vertices " + std::to_string(kVertices) + " --frames " +
                                    std::to_string(kMostFrames) + " >/dev/null";
        if (std::system(command.c_str()) != 0) return false;
    }
    std::error_code error;
    for (int i = kMostFrames; i < kLinkedFrames; ++i)
        if (!fs::exists(FramePath(i)))
            fs::create_hard_link(FramePath(i - kMostFrames), FramePath(i), error);
    return fs::exists(FramePath(kLinkedFrames - 1));
}

void RemoveDataFiles()
{
    for (const auto& entry : fs::directory_iterator(SampleDir()))
        if (entry.path().extension() == ".dat") fs::remove(entry.path());
}

std::vector<std::string> ConvertCommand(int frames)
{
    std::vector<std::string> args = {std::string(TARVO_BINARY_DIR) + "/run/tarvo-batch", "convert",
                                     FramePath(0)};
    for (int i = 0; i < frames; ++i)
        args.push_back(FramePath(i));
    args.insert(args.end(), {"--dry-run", "--quiet"});
    return args;
}

// Arguments: frames; threads (0: all). Counters: the peak resident memory, and its bound of
// 1.1 x (the frames' positions) + the resident memory of loading the base mesh alone
// (`tarvo-batch info`, the same program and heap): a dry run computes no frame's normals.
void BM_ConvertProcess(benchmark::State& state)
{
    if (!EnsureSample()) return state.SkipWithError("sample generator failed");
    const int frames = static_cast<int>(state.range(0));
    const std::string threads = state.range(1) == 0 ? "" : std::to_string(state.range(1));
    long basePeak = 0;
    if (!bench_samples::RunChild(
            {std::string(TARVO_BINARY_DIR) + "/run/tarvo-batch", "info", FramePath(0)}, threads,
            basePeak))
        return state.SkipWithError("tarvo-batch info failed");
    long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RemoveDataFiles();
        state.ResumeTiming();
        long runPeak = 0;
        if (!bench_samples::RunChild(ConvertCommand(frames), threads, runPeak)) {
            state.SkipWithError("tarvo-batch convert failed");
            break;
        }
        peak = std::max(peak, runPeak);
    }
    RemoveDataFiles();
    const double frameBytes = double(frames) * kVertices * 12;
    state.counters["peak_rss_mb"] = double(peak) / 1e6;
    state.counters["rss_bound_mb"] = (1.1 * frameBytes + double(basePeak)) / 1e6;
    state.counters["rss_over_bound"] = double(peak) / (1.1 * frameBytes + double(basePeak));
    // Per frame, so that a cost growing faster than the frame count shows between the rows.
    state.counters["rss_mb_per_frame"] = double(peak) / 1e6 / frames;
    state.SetItemsProcessed(state.iterations() * frames);
}

double Fastest(const std::vector<double>& runs)
{
    return runs.empty() ? 0.0 : *std::min_element(runs.begin(), runs.end());
}

BENCHMARK(BM_ConvertProcess)
    ->Args({60, 0})
    ->Args({150, 0})
    ->Args({300, 0})
    ->Args({600, 0})
    ->Iterations(1)
    ->Repetitions(kProcessRuns)
    ->ComputeStatistics("best", Fastest)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

std::vector<std::string> DataFiles(int frames)
{
    std::vector<std::string> files;
    for (int i = 0; i < frames; ++i) {
        std::string path = FramePath(i);
        path.replace(path.size() - 4, 4, ".dat");
        files.push_back(path);
    }
    return files;
}

// The key-frame modes on the 300 frames from their data files (written by one conversion
// first), whole processes: argument 0 the greedy pass at the slide bar's 65, 1 and 2 the
// budget search for at most 10 and 20 key frames. Goal: the budget within 2 x the greedy pass.
void BM_KeyModeProcess(benchmark::State& state)
{
    if (!EnsureSample()) return state.SkipWithError("sample generator failed");
    const std::vector<std::string> data = DataFiles(kMostFrames);
    long peak = 0;
    if (!fs::exists(data.back()) &&
        !bench_samples::RunChild(ConvertCommand(kMostFrames), std::string(), peak))
        return state.SkipWithError("tarvo-batch convert failed");
    std::vector<std::string> args = {std::string(TARVO_BINARY_DIR) + "/run/tarvo-batch", "convert",
                                     FramePath(0)};
    args.insert(args.end(), data.begin(), data.end());
    args.insert(args.end(), {"--dry-run", "--quiet"});
    switch (state.range(0)) {
    case 0:
        args.insert(args.end(), {"--optimize", "65"});
        break;
    case 1:
        args.insert(args.end(), {"--max-keys", "10"});
        break;
    default:
        args.insert(args.end(), {"--max-keys", "20"});
        break;
    }
    for (auto _ : state) {
        if (!bench_samples::RunChild(args, std::string(), peak)) {
            state.SkipWithError("tarvo-batch convert failed");
            break;
        }
    }
    state.counters["peak_rss_mb"] = double(peak) / 1e6;
}
BENCHMARK(BM_KeyModeProcess)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->Repetitions(kProcessRuns)
    ->ComputeStatistics("best", Fastest)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One core: every frame file read into one reused buffer and its "v " lines parsed with
// from_chars into one reused array.
void BM_YardstickFrameVertexLines(benchmark::State& state)
{
    if (!EnsureSample()) return state.SkipWithError("sample generator failed");
    const int frames = static_cast<int>(state.range(0));
    std::vector<char> buffer;
    std::vector<float> values;
    values.reserve(3 * std::size_t(kVertices) + 64);
    for (auto _ : state) {
        for (int f = 0; f < frames; ++f) {
            const int fd = ::open(FramePath(f).c_str(), O_RDONLY);
            if (fd < 0) return state.SkipWithError("cannot open a frame");
            std::size_t size = 0;
            for (;;) {
                if (buffer.size() < size + (1 << 20)) buffer.resize(size + (4 << 20));
                const ssize_t got = ::read(fd, buffer.data() + size, buffer.size() - size);
                if (got <= 0) break;
                size += std::size_t(got);
            }
            ::close(fd);
            bench_samples::ParseVertexLines(buffer.data(), buffer.data() + size, values);
            benchmark::DoNotOptimize(values.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_YardstickFrameVertexLines)
    ->Arg(60)
    ->Arg(300)
    ->Iterations(1)
    ->Repetitions(kProcessRuns)
    ->ComputeStatistics("best", Fastest)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

TARVO_BENCHMARK_MAIN()
