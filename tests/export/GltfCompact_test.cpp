// The compact glTF file as a web client plays it: three.js (GLTFLoader with its meshopt
// decoder) under node, every frame against the frame as posed (within the decoded error the
// export reports) and against the preview's drawing (within 1e-3 of the figure's size); every
// file through the Khronos validator.
#include "export/GltfClients.h"
#include "export/gltf/GltfExport.h"
#include "export/gltf/GltfGeometry.h"
#include "project/DrawnFrame.h"
#include "project/TTarvo_Application.h"
#include "project/WorstVertex.h"
#include "support/GoldenHash.h"
#include "support/RecordingHost.h"
#include "support/SampleFiles.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

enum class Motion { Walk, Holds, Fast };

struct CompactCase {
    const char* label;
    int vertices;
    int frames;
    int every;        // key frames: every n-th
    Motion motion;    // Holds: only every seventh vertex moves (sparse targets)
    bool oneMaterial; // every face in one primitive
    bool textured;    // the sample's bitmaps beside it
    int bits;         // the grid
    const char* file;
};

void PrintTo(const CompactCase& c, std::ostream* out)
{
    *out << c.label;
}

// A 2 x 2 BMP the sample's materials find by name.
void WriteBitmap(const fs::path& path)
{
    const unsigned char pixels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    stbi_write_bmp(path.string().c_str(), 2, 2, 3, pixels);
}

class GltfCompactTakes : public ::testing::Test {
  protected:
    RecordingHost host;
    TTarvo_Application app{host};
    fs::path dir = tarvo_test::TestTempDir();

    void Load(const CompactCase& c)
    {
        if (c.textured)
            for (const char* name : {"skin tone.bmp", "shirt.bmp", "denim.bmp"})
                WriteBitmap(dir / name);
        const std::string base =
            tarvo_test::MakeSample(dir.string(), "--vertices " + std::to_string(c.vertices) +
                                                     " --frames " + std::to_string(c.frames));
        app.LoadBaseMesh(base);
        app.Weld(0.0001f);
        std::vector<std::string> files;
        for (int f = 0; f < c.frames; ++f)
            files.push_back((dir / tarvo_test::SampleFrameName(f)).string());
        app.ConvertObjFrames(files);
        TVorMeshObject& object = *app.BaseObject();
        if (c.oneMaterial)
            for (int32_t f = 0; f < object.Faces.Count(); ++f)
                object.Faces.At(f)->MaterialIndex = 0;
        const float size = FigureSize(app);
        for (std::size_t f = 1; f < app.Frames.size(); ++f) {
            TVorMeshObject& frame = *app.Frames[f]->Objects.front();
            for (int32_t v = 0; v < frame.Vertices.Count(); ++v) {
                Vec3& p = *frame.Vertices.At(v);
                if (c.motion == Motion::Holds && v % 7 != 0) p = *object.Vertices.At(v);
                if (c.motion == Motion::Fast) p.x += 0.6f * size * static_cast<float>(f);
            }
        }
        for (std::size_t i = 0; i < app.Frames.size(); ++i)
            app.TurnFrameOff(static_cast<int32_t>(i));
        app.TurnOnEveryN(c.every);
        host.Clear();
    }
};

class GltfCompactTest : public GltfCompactTakes,
                        public ::testing::WithParamInterface<CompactCase> {};

TEST_P(GltfCompactTest, ThreeJsPlaysEveryFrameWithinTheReportedError)
{
    const CompactCase& c = GetParam();
    Load(c);
    const std::string path = (dir / c.file).string();
    TModernExportReport report;
    TModernExportOptions options;
    options.Compact = true;
    options.CompactBits = c.bits;
    options.Report = &report;
    const std::vector<std::string> files =
        ExportGltf(app, path, fs::path(path).extension() == ".glb", options);
    ASSERT_EQ(files.at(0), path);
    tarvo_test::ExpectValidGltf(path);
    // Node's three.js reads no files beside a .gltf: it plays the .glb of the same take.
    const std::string played = (dir / fs::path(c.file).stem()).string() + ".glb";
    if (played != path) {
        ExportGltf(app, played, true, options);
        tarvo_test::ExpectValidGltf(played);
    }
    const std::string json = tarvo_test::ReadFileBytes(path);
    EXPECT_NE(json.find("\"extensionsRequired\""), std::string::npos);
    if (c.motion == Motion::Holds) {
        EXPECT_NE(json.find("\"sparse\""), std::string::npos) << "most vertices keep still";
    }
    if (c.textured) {
        EXPECT_NE(json.find("\"baseColorTexture\""), std::string::npos);
    }

    const float size = FigureSize(app);
    ASSERT_GT(size, 0.0f);
    ASSERT_GE(report.DecodedWorstVertex, 0.0);
    EXPECT_NEAR(report.DecodedWorstVertexPercent, report.DecodedWorstVertex / size * 100.0,
                1e-6 * report.DecodedWorstVertexPercent + 1e-9);

    const TVorMeshObject& base = *app.BaseObject();
    const TGltfGeometry geometry = BuildGltfGeometry(base, app.Model->Materials.Count());
    std::vector<double> times;
    for (int f = 0; f < c.frames; ++f)
        times.push_back((f + app.FirstFrame) / double{kDefaultFps});
    const tarvo_test::ThreePlay play = tarvo_test::PlayWithThree(played, times, c.textured);
    ASSERT_EQ(play.frames.size(), times.size());
    if (c.textured) {
        // Each texture coordinate as the texture samples it, within half a step of 1/4095.
        ASSERT_EQ(play.texCoords.size(), geometry.TexVertices.size() * 2);
        double worst = 0.0;
        std::size_t mapped = 0;
        for (std::size_t i = 0; i < geometry.TexVertices.size(); ++i) {
            if (play.texCoords[i * 2] == -9.0) continue; // a material without a map
            ++mapped;
            const int32_t t = geometry.TexVertices[i];
            const TVorMap map = t >= 0 ? *base.Maps.At(t) : TVorMap{};
            worst = std::max({worst, std::abs(play.texCoords[i * 2] - map.u),
                              std::abs(play.texCoords[i * 2 + 1] - (1.0 - map.v))});
        }
        EXPECT_LE(worst, 0.5 / 4095 + 1e-6);
        EXPECT_GT(mapped, geometry.TexVertices.size() / 2);
        EXPECT_GT(worst, 1e-6) << "the coordinates are on the coarser grid";
    }
    const std::vector<const TVorMeshObject*> posed = FrameObjects(app);
    const double step = size / ((1 << c.bits) - 1);
    double largest = 0.0;
    std::vector<Vec3> drawn;
    for (int f = 0; f < c.frames; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const std::vector<double>& shown = play.frames[static_cast<std::size_t>(f)];
        ASSERT_EQ(shown.size(), geometry.Points.size() * 3);
        DrawnFrameVertices(app, f, geometry.Points, 1.0f, drawn);
        const bool key = app.Frames[static_cast<std::size_t>(f)]->KeyFrame == 1;
        double frameLargest = 0.0, fromPreview = 0.0;
        for (std::size_t i = 0; i < geometry.Points.size(); ++i) {
            const Vec3& want = *posed[static_cast<std::size_t>(f)]->Vertices.At(geometry.Points[i]);
            const double* got = shown.data() + i * 3;
            const double dx = got[0] - want.x, dy = got[1] - want.y, dz = got[2] - want.z;
            frameLargest = std::max(frameLargest, std::sqrt(dx * dx + dy * dy + dz * dz));
            const Vec3& preview = drawn[i];
            fromPreview = std::max({fromPreview, std::abs(got[0] - preview.x),
                                    std::abs(got[1] - preview.y), std::abs(got[2] - preview.z)});
        }
        largest = std::max(largest, frameLargest);
        EXPECT_LE(frameLargest, report.DecodedWorstVertex + 1e-6 * size);
        EXPECT_LE(fromPreview, std::max(1e-3 * size, step)); // a coarse grid: its step
        // A key frame is exact at its time up to the grid: half a step along each axis.
        if (key) {
            EXPECT_LE(frameLargest, 0.5 * step * std::sqrt(3.0) + 1e-6 * size);
        }
    }
    // The report is what the client shows, not a bound far above it.
    EXPECT_NEAR(largest, report.DecodedWorstVertex, 1e-6 * size);
}

// No key frame: the base mesh alone, quantised and encoded, no animation; a mesh without
// texture vertices has no texture coordinates.
TEST_F(GltfCompactTakes, TheBaseMeshAloneWithoutKeyFrames)
{
    const CompactCase c{"Still", 400, 3, 1, Motion::Walk, false, false, 14, "still.glb"};
    Load(c);
    for (std::size_t i = 0; i < app.Frames.size(); ++i)
        app.TurnFrameOff(static_cast<int32_t>(i));
    TModernExportReport report;
    TModernExportOptions options;
    options.Compact = true;
    options.CompactBits = c.bits;
    options.Report = &report;
    const std::string path = (dir / "still.glb").string();
    ExportGltf(app, path, true, options);
    tarvo_test::ExpectValidGltf(path);
    const std::string json = tarvo_test::ReadFileBytes(path);
    EXPECT_EQ(json.find("\"animations\""), std::string::npos);
    const tarvo_test::ThreePlay play = tarvo_test::PlayWithThree(path, {0.0});
    ASSERT_EQ(play.frames.size(), 1u);
    EXPECT_GE(report.DecodedWorstVertex, 0.0);
}

// A take with a gap (its files start at frame 1, so frame 0 is missing): the decoded error is
// measured over the frames that are there, and the file plays.
TEST_F(GltfCompactTakes, AMissingFrameIsPassedOver)
{
    const std::string base = tarvo_test::MakeSample(dir.string(), "--vertices 400 --frames 7");
    app.LoadBaseMesh(base);
    std::vector<std::string> files;
    for (int f = 1; f < 7; ++f)
        files.push_back((dir / tarvo_test::SampleFrameName(f)).string());
    app.ConvertObjFrames(files);
    ASSERT_EQ(app.Frame(0), nullptr);
    app.TurnOnEveryN(2);
    TModernExportReport report;
    TModernExportOptions options;
    options.Compact = true;
    options.Report = &report;
    const std::string path = (dir / "gap.glb").string();
    ExportGltf(app, path, true, options);
    tarvo_test::ExpectValidGltf(path);
    EXPECT_GT(report.DecodedWorstVertex, 0.0);
    const tarvo_test::ThreePlay play = tarvo_test::PlayWithThree(path, {0.0, 1.0 / 24.0});
    EXPECT_EQ(play.frames.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Takes, GltfCompactTest,
    ::testing::Values(
        CompactCase{"Walk", 600, 9, 2, Motion::Walk, false, false, 14, "walk.glb"},
        CompactCase{"Holds", 600, 7, 3, Motion::Holds, false, false, 14, "holds.glb"},
        CompactCase{"FastMotion", 400, 6, 2, Motion::Fast, false, false, 14, "fast.glb"},
        CompactCase{"OneMaterial", 400, 5, 2, Motion::Walk, true, false, 14, "one.glb"},
        CompactCase{"TexturedGltf", 400, 5, 2, Motion::Walk, false, true, 14, "tex.gltf"},
        CompactCase{"EightBits", 400, 5, 2, Motion::Walk, false, false, 8, "coarse.glb"},
        CompactCase{"SixteenBits", 400, 5, 2, Motion::Walk, false, false, 16, "fine.glb"},
        CompactCase{"Past65535Vertices", 70000, 3, 2, Motion::Walk, true, false, 14, "large.glb"}),
    tarvo_test::CaseName<CompactCase>{});

} // namespace
