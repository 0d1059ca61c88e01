// Byte identity of the mesh written beside a point cache: meshes with texture vertices on some
// faces only, materials in any order, faces that name vertices not written, numbers of every
// magnitude and non-finite ones are written with one thread and with several, and each .obj
// and .mtl is compared, by FNV-1a hash and size, with the bytes recorded when the writer last
// changed on purpose. The generated sample goes through the whole point-cache export.
#include "base/AtomicFile.h"
#include "base/ThreadPool.h"
#include "export/ExportAnimation.h"
#include "export/pointcache/ObjMeshExport.h"
#include "project/TTarvo_Application.h"
#include "support/RecordingHost.h"
#include "support/SampleFiles.h"

#include "support/GoldenHash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using tarvo_test::Fnv1a;
using tarvo_test::Lcg;

// Numbers that need every form of the shortest text: exponents both ways, integers,
// negative zero, long mantissas.
float Number(Lcg& random)
{
    const uint32_t kind = random.Next() % 8;
    const float unit = float(random.Next() % 1000003) / 1000003.0f - 0.5f;
    switch (kind) {
    case 0:
        return unit * 1e-7f;
    case 1:
        return unit * 3e9f;
    case 2:
        return float(int32_t(random.Next() % 2001) - 1000);
    case 3:
        return -0.0f;
    default:
        return unit * 40.0f;
    }
}

// vertexCount vertices, the first fifth of them unused (as a weld leaves them), faceCount
// faces, every seventh without texture vertices on one corner, every 97th naming a vertex
// out of range; materials change in runs, out of order, with unknown ones among them.
void BuildMesh(TVorMesh& mesh, int32_t vertexCount, int32_t faceCount, int32_t mapCount)
{
    Lcg random{11};
    TVorMeshObject& o = *mesh.AddObject("body");
    o.Vertices.SetCount(vertexCount);
    for (int32_t i = 0; i < vertexCount; ++i)
        *o.Vertices.At(i) = {Number(random), Number(random), Number(random)};
    if (vertexCount > 8) {
        o.Vertices.At(vertexCount - 1)->x = std::numeric_limits<float>::quiet_NaN();
        o.Vertices.At(vertexCount - 2)->y = std::numeric_limits<float>::infinity();
    }
    o.Maps.SetCount(mapCount);
    for (int32_t i = 0; i < mapCount; ++i)
        *o.Maps.At(i) = {Number(random), Number(random)};
    const int32_t firstUsed = vertexCount / 5;
    const int32_t usedCount = vertexCount - firstUsed;
    const int32_t runMaterials[] = {2, 0, 0, 3, -1, 1, 7, 2};
    o.Faces.SetCount(faceCount);
    for (int32_t f = 0; f < faceCount; ++f) {
        TVorFace& face = *o.Faces.At(f);
        for (int c = 0; c < 3; ++c) {
            face.VertexIndex[c] = firstUsed + int32_t(random.Next() % uint32_t(usedCount));
            face.TexVertexIndex[c] =
                mapCount > 0 ? int32_t(random.Next() % uint32_t(mapCount)) : -1;
        }
        if (f % 7 == 3) face.TexVertexIndex[f % 3] = -1;
        if (f % 97 == 5) face.VertexIndex[1] = vertexCount + 3;
        face.MaterialIndex = runMaterials[(f / 1500) % 8];
    }
    for (const char* name : {"skin", "cloth", "hair", "eyes"}) {
        TVorMaterial& m = *mesh.Materials.NewMaterial(name);
        m.Diffuse = {Number(random), 0.5f, 0.75f};
        m.Shininess = Number(random);
        m.Dissolve = 0.375f;
        m.TextureMap = std::string(name) + ".png";
    }
    mesh.Materials.At(1)->BumpMap = "maps/bump.tga";
}

struct GoldenCase {
    const char* label;
    int32_t vertices, faces, maps;
    float scale;
    uint64_t objHash, mtlHash;
    std::size_t objSize, mtlSize;
};

struct GoldenRun {
    GoldenCase golden;
    unsigned threads;
};

void PrintTo(const GoldenRun& run, std::ostream* out)
{
    *out << run.golden.label << ", " << run.threads << " threads";
}

class ObjMeshGolden : public ::testing::TestWithParam<GoldenRun> {
  protected:
    void TearDown() override { TThreadPool::SetThreadCount(0); }
};

void ExpectGolden(const GoldenCase& g, const std::string& obj, const std::string& mtl)
{
    const uint64_t objHash = Fnv1a(obj), mtlHash = Fnv1a(mtl);
    if (objHash != g.objHash || mtlHash != g.mtlHash) // the line to record
        std::printf("    {\"%s\", %d, %d, %d, %gf, %lluull, %lluull, %zu, %zu},\n", g.label,
                    g.vertices, g.faces, g.maps, double(g.scale), (unsigned long long)objHash,
                    (unsigned long long)mtlHash, obj.size(), mtl.size());
    EXPECT_EQ(obj.size(), g.objSize) << g.label;
    EXPECT_EQ(mtl.size(), g.mtlSize) << g.label;
    EXPECT_EQ(objHash, g.objHash) << g.label << " obj";
    EXPECT_EQ(mtlHash, g.mtlHash) << g.label << " mtl";
}

TEST_P(ObjMeshGolden, FilesKeepTheirBytes)
{
    const GoldenCase& g = GetParam().golden;
    TThreadPool::SetThreadCount(GetParam().threads);
    const fs::path dir = tarvo_test::TestTempDir();
    TVorMesh mesh;
    BuildMesh(mesh, g.vertices, g.faces, g.maps);
    std::vector<int32_t> points;
    for (int32_t v = g.vertices / 5; v < g.vertices; ++v)
        points.push_back(v);
    {
        TAtomicFile obj((dir / "gold.obj").string());
        TAtomicFile mtl((dir / "gold.mtl").string());
        WriteObjMesh(obj, mesh, points, g.scale, "gold.mtl");
        WriteMtlLibrary(mtl, mesh, (dir / "gold.mtl").string());
        obj.Commit();
        mtl.Commit();
    }
    ExpectGolden(g, tarvo_test::ReadFileBytes((dir / "gold.obj").string()),
                 tarvo_test::ReadFileBytes((dir / "gold.mtl").string()));
}

// Recorded when the faces were marked smooth ("s 1").
const GoldenCase kGoldenCases[] = {
    {"tiny", 10, 6, 4, 1.0f, 4368543075239475061ull, 15648793807981959051ull, 458, 394},
    {"no maps", 3000, 5000, 0, 2.5f, 6439134305852170103ull, 6218087482415426742ull, 150936, 383},
    {"large", 210000, 400000, 150000, 0.01f, 15124124417606618217ull, 147480910662075103ull,
     23403311, 391},
};

std::vector<GoldenRun> GoldenRuns()
{
    std::vector<GoldenRun> runs;
    for (const GoldenCase& g : kGoldenCases)
        for (const unsigned threads : {1u, 6u})
            runs.push_back({g, threads});
    return runs;
}

INSTANTIATE_TEST_SUITE_P(Cases, ObjMeshGolden, ::testing::ValuesIn(GoldenRuns()));

// An entry of points outside the vertices gets no v line, and the faces still name the lines
// that were written.
TEST(ObjMeshPoints, AnEntryOutsideTheVerticesTakesNoNumber)
{
    const fs::path dir = tarvo_test::TestTempDir();
    TVorMesh mesh;
    TVorMeshObject& o = *mesh.AddObject("tri");
    o.Vertices.SetCount(3);
    *o.Vertices.At(1) = {1, 0, 0};
    *o.Vertices.At(2) = {0, 1, 0};
    o.Faces.SetCount(1);
    *o.Faces.At(0) = TVorFace{{0, 1, 2}, {-1, -1, -1}, -1};
    const std::vector<int32_t> points = {0, 99, 1, -4, 2};
    TAtomicFile obj((dir / "tri.obj").string());
    WriteObjMesh(obj, mesh, points, 1.0f, "tri.mtl");
    obj.Commit();
    EXPECT_EQ(tarvo_test::ReadFileBytes((dir / "tri.obj").string()),
              "# Tarvo " TARVO_VERSION_STRING "\no tri\nv 0 0 0\nv 1 0 0\nv 0 1 0\ns 1\nf 1 2 3\n");
}

// The generated sample, welded, through the PC2 export: the mesh beside the cache.
TEST(ObjMeshGoldenSample, WeldedSampleKeepsItsBytes)
{
    const fs::path dir = tarvo_test::TestTempDir();
    RecordingHost host;
    TTarvo_Application app(host);
    app.LoadBaseMesh(MakeSample((dir / "sample").string(), "--frames 1 --vertices 400"));
    app.Weld(0.0001f);
    ExportAnimation(app, (dir / "walk.pc2").string(), TExportFormat::Pc2, {});
    ExpectGolden(
        {"sample", 400, 0, 0, 1.0f, 11267682450743020740ull, 16735543806194447562ull, 29533, 551},
        tarvo_test::ReadFileBytes((dir / "walk.obj").string()),
        tarvo_test::ReadFileBytes((dir / "walk.mtl").string()));
}

} // namespace
