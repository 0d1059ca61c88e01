// Mesh file speeds on a generated figure of about 60k vertices, in MB/s of input:
// the full OBJ read (faces, texture vertices, normals, per-vertex face lists), the
// vertices-only read, and writing and reading the vertex data file. The yardstick is a
// bare loop that finds the "v " lines of the text in memory and converts their numbers.
#include "mesh/ObjReader.h"
#include "mesh/VorMesh.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

const std::string kDataDir = std::string(TARVO_BINARY_DIR) + "/bench-data";

// A stand-in figure when the sample generator is not there: a grid of quads with texture
// vertices, written as an exporter writes it.
void WriteSyntheticObj(const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    const int side = 245; // 245 * 245 = 60025 vertices
    std::mt19937 random(1);
    std::uniform_real_distribution<float> jitter(-0.001f, 0.001f);
    char line[128];
    out << "mtllib walk.mtl\n";
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            std::snprintf(line, sizeof line, "v %f %f %f\n", x * 0.01 + jitter(random),
                          y * 0.01 + jitter(random), jitter(random));
            out << line;
        }
    }
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            std::snprintf(line, sizeof line, "vt %f %f\n", x / double(side), y / double(side));
            out << line;
        }
    }
    out << "usemtl skin\n";
    for (int y = 0; y + 1 < side; ++y) {
        for (int x = 0; x + 1 < side; ++x) {
            const int a = y * side + x + 1;
            std::snprintf(line, sizeof line, "f %d/%d %d/%d %d/%d %d/%d\n", a, a, a + 1, a + 1,
                          a + side + 1, a + side + 1, a + side, a + side);
            out << line;
        }
    }
}

const std::string& SamplePath()
{
    static const std::string path = [] {
        const std::string obj = kDataDir + "/walk_0.obj";
        if (!std::filesystem::exists(obj)) {
            std::filesystem::create_directories(kDataDir);
            const std::string command = std::string("python3 \"") + TARVO_SOURCE_DIR +
                                        "/tools/make_sample.py\" --out \"" + kDataDir +
                                        "\" --vertices 60000 --frames 1 > /dev/null 2>&1";
            if (std::system(command.c_str()) != 0 || !std::filesystem::exists(obj)) {
                WriteSyntheticObj(obj);
            }
        }
        return obj;
    }();
    return path;
}

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_LoadObjFull(benchmark::State& state)
{
    const std::string& path = SamplePath();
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
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(std::filesystem::file_size(path)));
}

void BM_LoadObjVertices(benchmark::State& state)
{
    const std::string& path = SamplePath();
    for (auto _ : state) {
        TVorMesh mesh;
        mesh.LoadObj(path, true);
        benchmark::DoNotOptimize(mesh.Objects[0]->Vertices.Data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(std::filesystem::file_size(path)));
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

void BM_YardstickVertexLines(benchmark::State& state)
{
    const std::string text = ReadWhole(SamplePath());
    std::vector<float> values;
    values.reserve(text.size() / 8);
    for (auto _ : state) {
        values.clear();
        const char* p = text.data();
        const char* const end = p + text.size();
        while (p < end) {
            const char* newline = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            const char* lineEnd = newline != nullptr ? newline : end;
            if (lineEnd - p >= 2 && p[0] == 'v' && p[1] == ' ') {
                const char* q = p + 2;
                for (int k = 0; k < 3; ++k) {
                    while (q < lineEnd && *q == ' ')
                        ++q;
                    float value = 0;
                    q = std::from_chars(q, lineEnd, value).ptr;
                    values.push_back(value);
                }
            }
            p = lineEnd + 1;
        }
        benchmark::DoNotOptimize(values.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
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

BENCHMARK(BM_YardstickVertexLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadObjVertices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadObjFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadObjText)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveVertices)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LoadVertices)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
