// Two widely used OBJ readers on the same generated figures as mesh_bench, on one core, for
// the side-by-side table of bench/run: tinyobjloader (LoadObj with triangulation, as it
// reads by default) and assimp's OBJ importer (no post-processing). Built only when both
// libraries are installed.
#include "BenchMain.h"
#include "BenchSamples.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <tiny_obj_loader.h>

#include <string>
#include <vector>

namespace {

void BM_PeerTinyObjLoader(benchmark::State& state)
{
    const std::string path = bench_samples::SampleObj(int(state.range(0)));
    if (path.empty()) return state.SkipWithError("sample generator failed");
    const std::string dir = path.substr(0, path.find_last_of('/') + 1);
    size_t vertices = 0;
    for (auto _ : state) {
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warn, err;
        if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path.c_str(), dir.c_str(),
                              true))
            return state.SkipWithError(("tinyobjloader: " + err).c_str());
        vertices = attrib.vertices.size() / 3;
        benchmark::DoNotOptimize(attrib.vertices.data());
    }
    state.counters["vertices"] = double(vertices);
    state.SetBytesProcessed(int64_t(state.iterations()) * bench_samples::FileSize(path));
}

void BM_PeerAssimpObj(benchmark::State& state)
{
    const std::string path = bench_samples::SampleObj(int(state.range(0)));
    if (path.empty()) return state.SkipWithError("sample generator failed");
    unsigned vertices = 0;
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, 0);
        if (!scene || scene->mNumMeshes == 0) return state.SkipWithError(importer.GetErrorString());
        vertices = scene->mMeshes[0]->mNumVertices;
        benchmark::DoNotOptimize(scene->mMeshes[0]->mVertices);
    }
    state.counters["vertices"] = double(vertices);
    state.SetBytesProcessed(int64_t(state.iterations()) * bench_samples::FileSize(path));
}

} // namespace

BENCHMARK(BM_PeerTinyObjLoader)->Arg(60000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerAssimpObj)->Arg(60000)->Arg(1000000)->Unit(benchmark::kMillisecond);
TARVO_BENCHMARK_MAIN()
