// Byte identity of the glTF export: deterministic projects (split vertices, dense, sparse and
// empty morph targets, switched-off key frames, more than 65535 vertices) exported as .glb
// and as .gltf + .bin, each file's FNV-1a hash and size compared with the ones recorded when
// the writer last changed on purpose. Every project is exported with all, some and none of the
// deltas kept from measuring to writing (the others drawn again), which must give the same
// bytes.
#include "export/gltf/GltfExport.h"
#include "export/gltf/GltfPlan.h"
#include "project/TTarvo_Application.h"
#include "support/GoldenHash.h"
#include "support/RecordingHost.h"
#include "support/SampleFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

using tarvo_test::Fnv1a;
using tarvo_test::Lcg;

// Frame 0 is the base itself (an empty target), frame 1 is switched off, frame 2 moves every
// vertex, frame 3 only every tenth (a sparse target), frame 4 every vertex again.
void BuildProject(TTarvo_Application& app, int32_t vertexCount, int32_t faceCount, int32_t mapCount)
{
    app.AnimationName = "Golden";
    Lcg random{11};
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
            // The last vertices stay unused, as a weld leaves merged ones.
            face.VertexIndex[c] = int32_t(random.Next() % uint32_t(vertexCount - vertexCount / 50));
            face.TexVertexIndex[c] =
                mapCount > 0 ? int32_t(random.Next() % uint32_t(mapCount)) : -1;
        }
        face.MaterialIndex = (f * 3) / faceCount;
    }
    for (const char* name : {"skin", "cloth", "hair"})
        app.Model->Materials.NewMaterial(name)->Diffuse = {0.25f, 0.5f, 0.75f};
    for (int n = 0; n < 5; ++n) {
        auto frame = std::make_unique<TVorMesh>();
        frame->FrameNumber = n;
        frame->KeyFrame = n == 1 ? 0 : 1;
        TVorMeshObject& fo = *frame->AddObject("frame");
        fo.Vertices.SetCount(vertexCount);
        for (int32_t i = 0; i < vertexCount; ++i) {
            Vec3 v = *o.Vertices.At(i);
            if (n != 3 || i % 10 == 0) {
                v.y += 0.125f * float(n);
                v.x += 0.01f * float(n) * v.z;
            }
            *fo.Vertices.At(i) = v;
        }
        app.Frames.push_back(std::move(frame));
    }
}

struct GoldenCase {
    const char* label;
    int32_t vertices, faces, maps;
    uint64_t glbHash, gltfHash, binHash;
    std::size_t glbSize, gltfSize, binSize;
};

// A case prints as its label.
void PrintTo(const GoldenCase& c, std::ostream* out)
{
    *out << c.label;
}

class GltfGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GltfGolden, FilesKeepTheirBytes)
{
    const GoldenCase& g = GetParam();
    const fs::path dir = tarvo_test::TestTempDir();
    // All deltas kept, some (the large case keeps one of its four targets), none.
    for (const std::size_t cacheLimit :
         {std::size_t{64} << 20, std::size_t{16} << 20, std::size_t{0}}) {
        const std::size_t previous = SetGltfDeltaCacheLimit(cacheLimit);
        RecordingHost host;
        TTarvo_Application app(host);
        BuildProject(app, g.vertices, g.faces, g.maps);
        ExportGltf(app, (dir / "gold.glb").string(), true, {});
        ExportGltf(app, (dir / "gold.gltf").string(), false, {});
        SetGltfDeltaCacheLimit(previous);
        const std::string glb = tarvo_test::ReadFileBytes((dir / "gold.glb").string());
        const std::string gltf = tarvo_test::ReadFileBytes((dir / "gold.gltf").string());
        const std::string bin = tarvo_test::ReadFileBytes((dir / "gold.bin").string());
        const uint64_t glbHash = Fnv1a(glb), gltfHash = Fnv1a(gltf), binHash = Fnv1a(bin);
        if (glbHash != g.glbHash || gltfHash != g.gltfHash || binHash != g.binHash)
            std::printf("    {\"%s\", %d, %d, %d, %lluull, %lluull, %lluull, %zu, %zu, %zu},\n",
                        g.label, g.vertices, g.faces, g.maps, (unsigned long long)glbHash,
                        (unsigned long long)gltfHash, (unsigned long long)binHash, glb.size(),
                        gltf.size(), bin.size());
        const std::string how = " (deltas kept up to " + std::to_string(cacheLimit) + " bytes)";
        EXPECT_EQ(glb.size(), g.glbSize) << g.label << how;
        EXPECT_EQ(gltf.size(), g.gltfSize) << g.label << how;
        EXPECT_EQ(bin.size(), g.binSize) << g.label << how;
        EXPECT_EQ(glbHash, g.glbHash) << g.label << how << " .glb";
        EXPECT_EQ(gltfHash, g.gltfHash) << g.label << how << " .gltf";
        EXPECT_EQ(binHash, g.binHash) << g.label << how << " .bin";
    }
}

// Recorded when the files changed on purpose: each primitive holding only the vertices its
// faces use (a vertex shared by two materials copied), the vertex views with their stride.
const GoldenCase kGoldenCases[] = {
    {"small", 40, 30, 25, 13952143074307764818ull, 6880202099604338414ull, 5010326898627825419ull,
     16660, 7944, 8704},
    {"no maps", 3000, 5000, 0, 5906343930791317948ull, 2693152915218769591ull,
     2358523481694438135ull, 655320, 7808, 647500},
    {"past 65535 vertices", 90000, 150000, 40000, 16265447957684564861ull, 11340348400797297172ull,
     14882037004121043426ull, 43928960, 8095, 43920852},
};

INSTANTIATE_TEST_SUITE_P(Cases, GltfGolden, ::testing::ValuesIn(kGoldenCases),
                         tarvo_test::CaseName<GoldenCase>{});

} // namespace
