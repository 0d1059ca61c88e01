// Byte identity of the whole export: a project with objects past the 65535-element limits,
// hidden and empty data objects, texture vertices, materials and switched-off key frames is
// exported, and each written file's FNV-1a hash and size are compared with the ones recorded
// when the writer last changed on purpose. Any change to the bytes of the script, the .3ds
// data file or the library shows up here.
#include "project/TTarvo_Application.h"
#include "support/RecordingHost.h"
#include "support/SampleFiles.h"

#include "support/GoldenHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

using tarvo_test::Fnv1a;
using tarvo_test::Lcg;

// vertexCount vertices and faceCount faces over them; maps as many as mapCount.
void BuildProject(TTarvo_Application& app, int32_t vertexCount, int32_t faceCount, int32_t mapCount,
                  int frames)
{
    app.StartDirectory = std::string(TARVO_SOURCE_DIR) + "/data";
    app.AnimationName = "Gold\\en \"run\"";
    app.Welded = 1;
    app.Scale = 2.5;
    Lcg random{7};
    TVorMeshObject& o = *app.Model->AddObject("body");
    o.Vertices.SetCount(vertexCount);
    for (int32_t i = 0; i < vertexCount; ++i)
        *o.Vertices.At(i) = {random.Unit() * 10 - 5, random.Unit() * 20, -random.Unit()};
    o.Maps.SetCount(mapCount);
    for (int32_t i = 0; i < mapCount; ++i)
        *o.Maps.At(i) = {random.Unit(), random.Unit()};
    o.Faces.SetCount(faceCount);
    for (int32_t f = 0; f < faceCount; ++f) {
        TVorFace& face = *o.Faces.At(f);
        for (int c = 0; c < 3; ++c) {
            face.VertexIndex[c] = int32_t(random.Next() % uint32_t(vertexCount));
            face.TexVertexIndex[c] =
                mapCount > 0 ? int32_t(random.Next() % uint32_t(mapCount)) : -1;
        }
        face.MaterialIndex = (f / 1000) % 3;
    }
    for (const char* name : {"skin", "cloth", "hair"})
        app.Model->Materials.NewMaterial(name)->Diffuse = {0.25f, 0.5f, 0.75f};
    for (int n = 0; n < frames; ++n) {
        auto frame = std::make_unique<TVorMesh>();
        frame->FrameNumber = n;
        frame->KeyFrame = n == 1 ? 0 : 1;
        TVorMeshObject& fo = *frame->AddObject("frame");
        fo.Vertices.SetCount(vertexCount);
        for (int32_t i = 0; i < vertexCount; ++i) {
            Vec3 v = *o.Vertices.At(i);
            v.y += 0.125f * float(n);
            *fo.Vertices.At(i) = v;
        }
        app.Frames.push_back(std::move(frame));
    }
}

struct GoldenCase {
    const char* label;
    int32_t vertices, faces, maps;
    int frames;
    uint64_t scriptHash, dataHash;
    std::size_t scriptSize, dataSize;
};

// A case prints as its label.
void PrintTo(const GoldenCase& c, std::ostream* out)
{
    *out << c.label;
}

class ExportGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(ExportGolden, FilesKeepTheirBytes)
{
    const GoldenCase& g = GetParam();
    const fs::path dir = tarvo_test::TestTempDir();
    RecordingHost host;
    TTarvo_Application app(host);
    BuildProject(app, g.vertices, g.faces, g.maps, g.frames);
    app.ExportTransport((dir / "gold.ms").string());
    const std::string script = tarvo_test::ReadFileBytes((dir / "gold.ms").string());
    const std::string data = tarvo_test::ReadFileBytes((dir / "gold_0.3ds").string());
    const std::string library = tarvo_test::ReadFileBytes((dir / "gold.mat").string());
    const std::string templ =
        tarvo_test::ReadFileBytes(std::string(TARVO_SOURCE_DIR) + "/data/Data/Data01");
    EXPECT_EQ(library, templ);
    const uint64_t scriptHash = Fnv1a(script), dataHash = Fnv1a(data);
    if (scriptHash != g.scriptHash || dataHash != g.dataHash) // the line to record
        std::printf("    {\"%s\", %d, %d, %d, %d, %lluull, %lluull, %zu, %zu},\n", g.label,
                    g.vertices, g.faces, g.maps, g.frames, (unsigned long long)scriptHash,
                    (unsigned long long)dataHash, script.size(), data.size());
    EXPECT_EQ(script.size(), g.scriptSize) << g.label;
    EXPECT_EQ(data.size(), g.dataSize) << g.label;
    EXPECT_EQ(scriptHash, g.scriptHash) << g.label << " script";
    EXPECT_EQ(dataHash, g.dataHash) << g.label << " data file";
}

// The hashes were computed by the export as it stood before the data file's arrays were
// written in bulk.
const GoldenCase kGoldenCases[] = {
    {"small", 5, 4, 3, 3, 13685532123282805237ull, 12856423831669901036ull, 4648, 3147515},
    {"no maps, one frame", 100, 150, 0, 1, 4794332954317542787ull, 5704780604932337315ull, 3748,
     1576095},
    {"no frames", 1000, 500, 10, 0, 10551088597338717407ull, 9013925463220406832ull, 3933, 3158923},
    {"exactly 65535 vertices", 65535, 70000, 65535, 2, 6139395056176379577ull,
     12975842032613648781ull, 6866, 8653249},
    {"past both limits", 140000, 200000, 70000, 4, 4515316403699488429ull, 1907178484371786633ull,
     12566, 20148453},
};

INSTANTIATE_TEST_SUITE_P(Cases, ExportGolden, ::testing::ValuesIn(kGoldenCases),
                         tarvo_test::CaseName<GoldenCase>{});

} // namespace
