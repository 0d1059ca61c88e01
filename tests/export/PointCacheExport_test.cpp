// Point caches read back by their byte layout with a reader of their own, every sample
// compared with the frame the preview draws; the OBJ and MTL beside them read back with the
// program's own readers; and what a failed or refused export leaves on disk.
#include "base/VorError.h"
#include "base/VorPath.h"
#include "export/ExportAnimation.h"
#include "mesh/MtlReader.h"
#include "project/DrawnFrame.h"
#include "project/TTarvo_Application.h"
#include "project/WindowCommands.h"
#include "support/RecordingHost.h"
#include "support/SampleFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tarvo_test::ReadFileBytes;
using tarvo_test::TestTempDir;
using tarvo_test::WriteFileBytes;

// What a cache file holds, whatever its layout.
struct Cache {
    // Number of points in each sample, as the file's header gives it; the readers size their reads
    // by it.
    int32_t points = 0;
    std::vector<float> times; // MDD only
    // Indexed by sample, then by point: samples[s][i] holds the position of point i in sample s.
    std::vector<std::vector<Vec3>> samples;
};

// A cursor over the bytes of a file. Numbers are put together by shifts in the order the caller
// names, so the result does not depend on the byte order of the machine running the test.
class ByteReader {
  public:
    // The string is held by reference and must outlive the reader; ReadPc2 and ReadMdd keep it in
    // a local declared before the reader.
    ByteReader(const std::string& bytes, bool bigEndian) : bytes_(bytes), big_(bigEndian) {}
    uint32_t Word()
    {
        // Checked before a byte is touched, so a file cut short throws and fails the test instead
        // of reading past the string.
        if (pos_ + 4 > bytes_.size()) throw std::runtime_error("the file ends early");
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            // Through unsigned char first: where char is signed, a byte of 0x80 or more would
            // widen with its upper bits set and spoil the other bytes in the OR below.
            const uint32_t byte = static_cast<unsigned char>(bytes_[pos_ + i]);
            // The bytes 00 00 00 0D give 13 read big-endian (shifts 24, 16, 8, 0) and 218103808
            // read little-endian (shifts 0, 8, 16, 24).
            value |= byte << (big_ ? 8 * (3 - i) : 8 * i);
        }
        pos_ += 4;
        return value;
    }
    int32_t Int() { return static_cast<int32_t>(Word()); }
    // Keeps the 32 bits as they are instead of converting the integer's value, so the tests can
    // compare floats for exact equality.
    float Float() { return std::bit_cast<float>(Word()); }
    std::string Bytes(std::size_t n)
    {
        if (pos_ + n > bytes_.size()) throw std::runtime_error("the file ends early");
        // The position moves first, so the piece returned starts n bytes behind it.
        pos_ += n;
        return bytes_.substr(pos_ - n, n);
    }
    // With the throws on a short file, this pins the length of the file exactly: neither missing
    // nor extra bytes go unnoticed.
    bool AtEnd() const { return pos_ == bytes_.size(); }

  private:
    const std::string& bytes_;
    bool big_;
    std::size_t pos_ = 0;
};

// Takes 12 bytes a point from the reader's current position. Each coordinate is read in a
// statement of its own, because the order of the calls is the order in the file.
std::vector<Vec3> ReadPoints(ByteReader& in, int32_t count)
{
    std::vector<Vec3> points(static_cast<std::size_t>(count));
    for (Vec3& p : points) {
        p.x = in.Float();
        p.y = in.Float();
        p.z = in.Float();
    }
    return points;
}

// Little-endian, with a header of 32 bytes: the 12-byte signature and five words. The samples
// follow without gaps, so 13 samples of 100 points make 32 + 13 * 100 * 12 = 15632 bytes.
Cache ReadPc2(const std::string& path)
{
    const std::string bytes = ReadFileBytes(path);
    ByteReader in(bytes, false);
    // The signature is 11 characters and a zero byte. The length is passed because a string built
    // from the literal alone would stop at that zero.
    EXPECT_EQ(in.Bytes(12), std::string("POINTCACHE2\0", 12));
    EXPECT_EQ(in.Int(), 1) << "version";
    Cache cache;
    cache.points = in.Int();
    // A start of 0 and a rate of 1 put sample k at frame k, which lets the tests index samples by
    // frame number.
    EXPECT_EQ(in.Float(), 0.0f) << "start frame";
    EXPECT_EQ(in.Float(), 1.0f) << "sample rate";
    const int32_t samples = in.Int();
    for (int32_t s = 0; s < samples; ++s)
        cache.samples.push_back(ReadPoints(in, cache.points));
    EXPECT_TRUE(in.AtEnd()) << "bytes after the last sample";
    return cache;
}

// Big-endian, and unlike PC2 the frame count comes before the point count. The times of all frames
// stand together ahead of the first position, so the two loops cannot be merged. Four frames of 4
// points make 8 + 4 * 4 + 4 * 4 * 12 = 216 bytes.
Cache ReadMdd(const std::string& path)
{
    const std::string bytes = ReadFileBytes(path);
    ByteReader in(bytes, true);
    Cache cache;
    const int32_t frames = in.Int();
    cache.points = in.Int();
    for (int32_t f = 0; f < frames; ++f)
        cache.times.push_back(in.Float());
    for (int32_t f = 0; f < frames; ++f)
        cache.samples.push_back(ReadPoints(in, cache.points));
    EXPECT_TRUE(in.AtEnd()) << "bytes after the last frame";
    return cache;
}

enum class KeyChoice { EveryThird, Listed, Optimized };

// One row of the parameter table. The name becomes the end of the test's name, so it must be
// unique and made of letters, digits or underscores.
struct CacheCase {
    const char* name;
    KeyChoice keys;
    TExportFormat format;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CacheCase; without it a failing case would be printed as raw bytes.
void PrintTo(const CacheCase& c, std::ostream* out)
{
    *out << c.name;
}

class PointCacheRoundTrip : public ::testing::TestWithParam<CacheCase> {
  protected:
    // Declared before app, which is constructed from it: members are initialised in this order and
    // destroyed in the reverse.
    RecordingHost host;
    TTarvo_Application app{host};
    fs::path dir = TestTempDir();
    // Must agree with the --frames 13 passed to MakeSample, since LoadSample builds the list of
    // file names from it.
    static constexpr int kFrames = 13;

    // Loads the base mesh, welds it, then converts the frames. The weld leaves base vertices that
    // no face uses, so cache points and base vertices are numbered differently, which the test
    // relies on.
    void LoadSample()
    {
        const std::string base =
            MakeSample((dir / "sample").string(), "--frames 13 --vertices 400");
        app.LoadBaseMesh(base);
        app.Weld(0.0001f);
        std::vector<std::string> frames;
        for (int i = 0; i < kFrames; ++i)
            frames.push_back((dir / "sample" / tarvo_test::SampleFrameName(i)).string());
        app.ConvertObjFrames(frames);
    }
    void ChooseKeys(KeyChoice choice)
    {
        // One flag for each loaded frame, so the frames must be loaded before keys are chosen.
        const std::vector<bool> all(app.Frames.size(), true);
        switch (choice) {
        case KeyChoice::EveryThird:
            // The answer is given to the host ahead of the command, which asks for its number
            // while it runs.
            host.AnswerPrompt(true, "3");
            TurnOnEveryNCommand(app, all);
            break;
        case KeyChoice::Listed: { // frame 0 off: the base mesh stands before the first key
            std::vector<bool> listed(app.Frames.size(), false);
            // Keys 4, 5 and 9 cover several situations at once: frames 0 to 3 before the first
            // key, two keys side by side, a gap from 5 to 9, and frames 10 to 12 after the last
            // key.
            listed[4] = listed[5] = listed[9] = true;
            // All frames go off first; otherwise the frames left on by the conversion would stay
            // keys beside the three listed.
            TurnOffSelectedCommand(app, all);
            TurnOnSelectedCommand(app, listed);
            break;
        }
        case KeyChoice::Optimized:
            AutoOptimizeCommand(app, 60);
            break;
        }
    }
};

// Every sample equals the preview's frame at the same number, times the unit scale; the MDD's
// times are frame / fps; the OBJ beside the cache is the base mesh over the cache's points.
TEST_P(PointCacheRoundTrip, EverySampleIsTheDrawnFrame)
{
    LoadSample();
    ChooseKeys(GetParam().keys);
    // Both values differ from 1, so an export that left out the frame rate or the unit scale would
    // fail the comparisons below.
    const TModernExportOptions options{24.0f, 2.5f};
    const bool mdd = GetParam().format == TExportFormat::Mdd;
    // The folder is made here because the export does not create it; SmallCacheTest checks that a
    // missing one is an error.
    fs::create_directories(dir / "out");
    const std::string path = (dir / "out" / (mdd ? "walk.mdd" : "walk.pc2")).string();
    const std::vector<std::string> written = ExportAnimation(app, path, GetParam().format, options);
    const std::string stem = (dir / "out" / "walk").string();
    // The order counts as well: the cache first, then the mesh, then its material library.
    EXPECT_EQ(written, (std::vector<std::string>{path, stem + ".obj", stem + ".mtl"}));

    const Cache cache = mdd ? ReadMdd(path) : ReadPc2(path);
    const TVorMeshObject& base = *app.BaseObject();
    // Maps cache points to base vertices: point i of the cache is vertex points[i] of the base
    // mesh.
    const std::vector<int32_t> points = UsedVertices(base);
    // If the weld left no vertex unused, both numberings would be the same and the renumbering
    // would go untested.
    ASSERT_LT(points.size(), static_cast<std::size_t>(base.Vertices.Count())) << "no weld";
    ASSERT_EQ(cache.points, static_cast<int32_t>(points.size()));
    ASSERT_EQ(cache.samples.size(), static_cast<std::size_t>(kFrames));
    std::vector<Vec3> drawn;
    for (int32_t f = 0; f < kFrames; ++f) {
        if (mdd) {
            // Compared exactly, so the exporter has to divide in float as here; multiplying by a
            // rounded 1 / 24 could differ in the last bit. Frame 12 stands at 0.5 seconds.
            EXPECT_EQ(cache.times[f], static_cast<float>(f) / 24.0f) << "frame " << f;
        }
        DrawnFrameVertices(app, f, points, 2.5f, drawn);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Vec3 a = cache.samples[f][i];
            // Exact equality, since export and preview must come to the same floats. ASSERT ends
            // the test at the first difference instead of reporting thousands of points.
            ASSERT_TRUE(a.x == drawn[i].x && a.y == drawn[i].y && a.z == drawn[i].z)
                << "frame " << f << ", point " << i;
        }
    }

    TVorMesh mesh;
    ASSERT_TRUE(mesh.LoadObjFull(stem + ".obj"));
    ASSERT_EQ(mesh.Objects.size(), 1u);
    const TVorMeshObject& read = *mesh.Objects.front();
    ASSERT_EQ(read.Vertices.Count(), cache.points);
    ASSERT_EQ(read.Faces.Count(), base.Faces.Count());
    ASSERT_EQ(read.Maps.Count(), base.Maps.Count());
    for (int32_t i = 0; i < read.Vertices.Count(); ++i) {
        const Vec3 p = *read.Vertices.At(i);
        // The OBJ holds decimal text, so a difference of a few units in the last place is allowed
        // here. Sample 0 can stand for the base mesh because the sample's frame 0 has its shape.
        EXPECT_FLOAT_EQ(p.x, cache.samples[0][i].x);
        EXPECT_FLOAT_EQ(p.y, cache.samples[0][i].y);
        EXPECT_FLOAT_EQ(p.z, cache.samples[0][i].z);
    }
    for (int32_t f = 0; f < base.Faces.Count(); ++f) {
        const TVorFace& a = *read.Faces.At(f);
        const TVorFace& b = *base.Faces.At(f);
        for (int k = 0; k < 3; ++k) {
            // Faces in the OBJ count cache points, so points[] leads back to the base vertex: if
            // points began 0, 2, 5, index 1 in the file would mean base vertex 2. Texture vertices
            // are not renumbered and compare directly.
            EXPECT_EQ(points[a.VertexIndex[k]], b.VertexIndex[k]) << "face " << f;
            EXPECT_EQ(a.TexVertexIndex[k], b.TexVertexIndex[k]) << "face " << f;
        }
        EXPECT_EQ(a.MaterialIndex, b.MaterialIndex) << "face " << f;
    }
    // The library is named without a folder, so the OBJ finds it beside itself wherever the pair
    // is moved.
    EXPECT_EQ(mesh.MaterialLibrary, "walk.mtl");
    ASSERT_TRUE(LoadMtl(mesh.Materials, stem + ".mtl"));
    ASSERT_EQ(mesh.Materials.Count(), app.Model->Materials.Count());
    for (int32_t m = 0; m < mesh.Materials.Count(); ++m) {
        const TVorMaterial& a = *mesh.Materials.At(m);
        const TVorMaterial& b = *app.Model->Materials.At(m);
        EXPECT_EQ(a.Name, b.Name);
        EXPECT_EQ(a.Diffuse.x, b.Diffuse.x);
        EXPECT_EQ(a.Ambient.y, b.Ambient.y);
        EXPECT_EQ(a.Specular.z, b.Specular.z);
        EXPECT_EQ(a.Shininess, b.Shininess);
        EXPECT_EQ(a.Dissolve, b.Dissolve);
        EXPECT_EQ(a.TextureMap, b.TextureMap);
        // The bump map by its name on disk, not the one renamed for 3D Studio MAX.
        EXPECT_EQ(a.BumpMap, b.BumpMapFile.empty() ? b.BumpMap : b.BumpMapFile);
    }
}

// Each of the three key choices runs with both formats, six cases in all; the function at the end
// takes the test's name from the row.
INSTANTIATE_TEST_SUITE_P(
    KeyChoices, PointCacheRoundTrip,
    ::testing::Values(CacheCase{"Pc2EveryThird", KeyChoice::EveryThird, TExportFormat::Pc2},
                      CacheCase{"Pc2Listed", KeyChoice::Listed, TExportFormat::Pc2},
                      CacheCase{"Pc2Optimized", KeyChoice::Optimized, TExportFormat::Pc2},
                      CacheCase{"MddEveryThird", KeyChoice::EveryThird, TExportFormat::Mdd},
                      CacheCase{"MddListed", KeyChoice::Listed, TExportFormat::Mdd},
                      CacheCase{"MddOptimized", KeyChoice::Optimized, TExportFormat::Mdd}),
    [](const auto& test) { return std::string(test.param.name); });

// A sequence keeps its files' numbers: file n is sample n (the tools that play caches map
// sample k to frame k), the samples before the first file are the base mesh, and the MDD's
// times are n / fps. Files 1..30 counted from 1, and 0..29 counted from 0.
struct NumberingCase {
    const char* name;
    // Serves both as the number of the first file loaded and as the application's first frame.
    int firstFile;
    TExportFormat format;
};

class PointCacheNumbering : public ::testing::TestWithParam<NumberingCase> {};

TEST_P(PointCacheNumbering, EachFileIsTheSampleOfItsNumber)
{
    const NumberingCase& c = GetParam();
    RecordingHost host;
    TTarvo_Application app{host};
    const fs::path dir = TestTempDir();
    // The sample has 31 frames, numbered 0 to 30, so that thirty files exist whether the count
    // starts at 0 or at 1.
    app.LoadBaseMesh(MakeSample((dir / "sample").string(), "--frames 31 --vertices 300"));
    std::vector<std::string> files;
    for (int n = c.firstFile; n < c.firstFile + 30; ++n)
        files.push_back((dir / "sample" / tarvo_test::SampleFrameName(n)).string());
    app.FirstFrame = c.firstFile; // as --first-frame auto or the window's question sets it
    app.ConvertObjFrames(files);
    // All thirty frames go off first, so the keys are the ones TurnOnEveryN picks and the frames
    // between them have to be blended.
    TurnOffSelectedCommand(app, std::vector<bool>(30, true));
    app.TurnOnEveryN(5);
    const bool mdd = c.format == TExportFormat::Mdd;
    const std::string path = (dir / (mdd ? "walk.mdd" : "walk.pc2")).string();
    ExportAnimation(app, path, c.format, {24.0f, 1.0f});
    const Cache cache = mdd ? ReadMdd(path) : ReadPc2(path);
    const std::vector<int32_t> points = UsedVertices(*app.BaseObject());
    // The count runs from sample 0 through the last file's number: 31 samples for files 1 to 30,
    // 30 samples for files 0 to 29.
    ASSERT_EQ(cache.samples.size(), static_cast<std::size_t>(c.firstFile + 30));
    std::vector<Vec3> drawn;
    for (int n = 0; n < c.firstFile + 30; ++n) {
        if (mdd) {
            EXPECT_EQ(cache.times[n], static_cast<float>(n) / 24.0f) << "sample " << n;
        }
        if (n < c.firstFile) {
            // The vector is reused from one sample to the next, so it is emptied before the base
            // positions are appended. They need no scaling, as this export uses a unit scale of 1.
            drawn.clear();
            for (const int32_t v : points)
                drawn.push_back(*app.BaseObject()->Vertices.At(v));
        } else {
            // The preview counts frames by their place in the list, not by file number: with files
            // from 1, sample 30 is frame 29.
            DrawnFrameVertices(app, n - c.firstFile, points, 1.0f, drawn);
        }
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Vec3 a = cache.samples[n][i];
            ASSERT_TRUE(a.x == drawn[i].x && a.y == drawn[i].y && a.z == drawn[i].z)
                << "sample " << n << ", point " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, PointCacheNumbering,
                         ::testing::Values(NumberingCase{"Pc2FromOne", 1, TExportFormat::Pc2},
                                           NumberingCase{"MddFromOne", 1, TExportFormat::Mdd},
                                           NumberingCase{"Pc2FromZero", 0, TExportFormat::Pc2},
                                           NumberingCase{"MddFromZero", 0, TExportFormat::Mdd}),
                         [](const auto& test) { return std::string(test.param.name); });

// The mesh beside the cache shades smooth as the preview does, and names its maps by the
// files on disk: relative below the library's folder, absolute elsewhere, a bump map renamed
// for 3D Studio MAX by its own name.
TEST(PointCacheMeshTest, SmoothFacesAndMapsByTheirFilesOnDisk)
{
    RecordingHost host;
    TTarvo_Application app{host};
    const fs::path dir = TestTempDir();
    // Three places for a map: beside the inputs, below the export's folder, and in a folder
    // belonging to neither. They decide between a relative and an absolute name in the library.
    fs::create_directories(dir / "in" / "maps");
    fs::create_directories(dir / "elsewhere");
    fs::create_directories(dir / "out" / "tex");
    WriteFileBytes((dir / "in" / "maps" / "skin.png").string(), "png");
    WriteFileBytes((dir / "in" / "skin.bum").string(), "bump");
    WriteFileBytes((dir / "out" / "tex" / "cloth.png").string(), "png");
    WriteFileBytes((dir / "elsewhere" / "hair.png").string(), "png");
    WriteFileBytes((dir / "in" / "quad.mtl").string(),
                   "newmtl skin\nmap_Kd maps/skin.png\nmap_Bump skin.bum\n"
                   "newmtl cloth\nmap_Kd " +
                       (dir / "out" / "tex" / "cloth.png").string() + "\nnewmtl hair\nmap_Kd " +
                       (dir / "elsewhere" / "hair.png").string() +
                       "\nnewmtl gone\nmap_Kd missing.png\n");
    WriteFileBytes((dir / "in" / "quad_0.obj").string(),
                   "mtllib quad.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvt 1 0\n"
                   "vt 0 1\nvt 1 1\nusemtl skin\nf 1/1 2/2 4/4\nf 1/1 4/4 3/3\n");
    app.LoadBaseMesh((dir / "in" / "quad_0.obj").string());
    // Loading has already changed the name in the model. No skin.BMP is written in this test, so
    // the library has to go back to skin.bum, the file that exists.
    ASSERT_EQ(app.Model->Materials.At(0)->BumpMap, "skin.BMP");
    ExportAnimation(app, (dir / "out" / "quad.pc2").string(), TExportFormat::Pc2, {});
    const std::string mtl = ReadFileBytes((dir / "out" / "quad.mtl").string());
    // The exporter writes resolved paths, so the expected ones are resolved too; a temporary
    // folder reached through a link would otherwise not match.
    const std::string skin = fs::weakly_canonical(dir / "in" / "maps" / "skin.png").string();
    const std::string bump = fs::weakly_canonical(dir / "in" / "skin.bum").string();
    const std::string hair = fs::weakly_canonical(dir / "elsewhere" / "hair.png").string();
    // The line breaks at both ends make the search match whole lines, and the joined text also
    // fixes that map_Bump directly follows map_Kd.
    EXPECT_NE(mtl.find("\nmap_Kd " + skin + "\nmap_Bump " + bump + "\n"), std::string::npos) << mtl;
    EXPECT_NE(mtl.find("\nmap_Kd tex/cloth.png\n"), std::string::npos) << mtl;
    EXPECT_NE(mtl.find("\nmap_Kd " + hair + "\n"), std::string::npos) << mtl;
    // A map that is found nowhere keeps the name its material gave it.
    EXPECT_NE(mtl.find("\nmap_Kd missing.png\n"), std::string::npos) << mtl;
    const std::string obj = ReadFileBytes((dir / "out" / "quad.obj").string());
    // One smoothing group is set ahead of the first material, so it holds for the faces that
    // follow.
    EXPECT_NE(obj.find("\ns 1\nusemtl skin\nf "), std::string::npos) << obj;
}

// Textures in a folder whose name holds a space, beside the export's folder: the cache's
// library names them relatively (MTL readers end a name at a blank); a bump map renamed for
// 3D Studio MAX is named as renamed once that file is there.
TEST(PointCacheMapNames, RelativeAroundBlanksAndTheRenamedBumpMap)
{
    RecordingHost host;
    TTarvo_Application app{host};
    const fs::path root = TestTempDir() / "Poser Exports";
    fs::create_directories(root / "in");
    fs::create_directories(root / "out");
    WriteFileBytes((root / "in" / "skin.png").string(), "png");
    WriteFileBytes((root / "in" / "skin.bum").string(), "bump");
    // Unlike in the test above, the renamed file exists beside the .bum, so the library is
    // expected to name this one.
    WriteFileBytes((root / "in" / "skin.BMP").string(), "bmp");
    WriteFileBytes((root / "in" / "quad.mtl").string(),
                   "newmtl skin\nmap_Kd skin.png\nmap_Bump skin.bum\n");
    WriteFileBytes(
        (root / "in" / "quad_0.obj").string(),
        "mtllib quad.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nusemtl skin\nf 1/1 2/1 3/1\n");
    app.LoadBaseMesh((root / "in" / "quad_0.obj").string());
    ExportAnimation(app, (root / "out" / "quad.pc2").string(), TExportFormat::Pc2, {});
    const std::string mtl = ReadFileBytes((root / "out" / "quad.mtl").string());
    // An absolute path would contain the blank of the root folder's name; going up from out and
    // down into in avoids it.
    EXPECT_NE(mtl.find("\nmap_Kd ../in/skin.png\nmap_Bump ../in/skin.BMP\n"), std::string::npos)
        << mtl;
}

// The help tells the user to rename skin.bum to skin.bmp; a case-sensitive file system holds
// that apart from the skin.BMP the script names. Each renaming, and none, as the cache names it.
TEST(PointCacheMapNames, TheBumpMapAsTheUserRenamedIt)
{
    struct Case {
        const char* renamedTo; // nullptr: the .bum is left as it is
        // The name expected after map_Bump. It has no folder, because the cache is exported into
        // the folder that holds the maps.
        const char* named;
    };
    for (const Case& c :
         {Case{nullptr, "skin.bum"}, Case{"skin.bmp", "skin.bmp"}, Case{"skin.BMP", "skin.BMP"}}) {
        RecordingHost host;
        TTarvo_Application app{host};
        const fs::path root = TestTempDir() / "take";
        // Each case starts from an empty folder, or the skin.bmp of the second case could still be
        // found in the third.
        fs::remove_all(root);
        fs::create_directories(root);
        WriteFileBytes((root / "skin.bum").string(), "bump");
        if (c.renamedTo != nullptr) WriteFileBytes((root / c.renamedTo).string(), "bmp");
        WriteFileBytes((root / "quad.mtl").string(), "newmtl skin\nmap_Bump skin.bum\n");
        WriteFileBytes((root / "quad_0.obj").string(),
                       "mtllib quad.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl skin\nf 1 2 3\n");
        app.LoadBaseMesh((root / "quad_0.obj").string());
        ExportAnimation(app, (root / "cache.mdd").string(), TExportFormat::Mdd, {});
        const std::string mtl = ReadFileBytes((root / "cache.mtl").string());
        EXPECT_NE(mtl.find("\nmap_Bump " + std::string(c.named) + "\n"), std::string::npos)
            << (c.renamedTo ? c.renamedTo : "not renamed") << "\n"
            << mtl;
    }
}

// Frames large enough that each is sampled and written on its own, with several threads:
// every sample still lands in its place. A strip of 25,000 vertices, frames 0..5, frame 2 off.
TEST(LargeFrameCacheTest, EverySampleInPlace)
{
    RecordingHost host;
    TTarvo_Application app{host};
    const fs::path dir = TestTempDir();
    constexpr int32_t kVertices = 25000;
    TVorMeshObject& base = *app.Model->AddObject("strip");
    base.Vertices.SetCount(kVertices);
    // A grid 250 vertices wide: vertex 1007 lies at x = 7, y = 4.
    for (int32_t i = 0; i < kVertices; ++i)
        *base.Vertices.At(i) = {float(i % 250), float(i / 250), 0.0f};
    base.Faces.SetCount(kVertices - 2);
    // Each face takes three vertices in a row, so the 24,998 faces use all 25,000 vertices and no
    // point drops out of the cache.
    for (int32_t f = 0; f < kVertices - 2; ++f)
        *base.Faces.At(f) = TVorFace{{f, f + 1, f + 2}, {-1, -1, -1}, 0};
    for (int n = 0; n < 6; ++n) {
        auto frame = std::make_unique<TVorMesh>();
        frame->FrameNumber = n;
        frame->KeyFrame = n == 2 ? 0 : 1;
        TVorMeshObject& object = *frame->AddObject("frame");
        object.Vertices.SetCount(kVertices);
        // The height depends on both frame and vertex, so swapped samples or shifted blocks would
        // show. Frame 3 gives vertex 5 the height 0.5 * (15 % 7) = 0.5; frame 0 is flat.
        for (int32_t i = 0; i < kVertices; ++i)
            *object.Vertices.At(i) = {float(i % 250), float(i / 250), 0.5f * float(n * i % 7)};
        // Added in rising order, so a frame's place in the list is also its number.
        app.Frames.push_back(std::move(frame));
    }
    const std::vector<int32_t> points = UsedVertices(base);
    for (const TExportFormat format : {TExportFormat::Pc2, TExportFormat::Mdd}) {
        const bool mdd = format == TExportFormat::Mdd;
        const std::string path = (dir / (mdd ? "strip.mdd" : "strip.pc2")).string();
        ExportAnimation(app, path, format, {25.0f, 0.5f});
        const Cache cache = mdd ? ReadMdd(path) : ReadPc2(path);
        ASSERT_EQ(cache.samples.size(), 6u);
        std::vector<Vec3> drawn;
        for (int32_t f = 0; f < 6; ++f) {
            DrawnFrameVertices(app, f, points, 0.5f, drawn);
            for (std::size_t i = 0; i < points.size(); ++i) {
                const Vec3 a = cache.samples[f][i];
                ASSERT_TRUE(a.x == drawn[i].x && a.y == drawn[i].y && a.z == drawn[i].z)
                    << path << ", frame " << f << ", point " << i;
            }
        }
    }
}

// A quad without texture vertices, frames 0..3 with frame 2 missing and frame 1 off.
class SmallCacheTest : public ::testing::Test {
  protected:
    RecordingHost host;
    TTarvo_Application app{host};
    fs::path dir = TestTempDir();

    // Returns the full path, so that a file can be written inside the call that loads it.
    std::string Write(const std::string& name, const std::string& text)
    {
        WriteFileBytes((dir / name).string(), text);
        return (dir / name).string();
    }
    // The height of each frame equals its number, which makes blended values easy to foresee. The
    // conversion takes the frame numbers from the file names, so 1 and 3 leave frame 2 missing.
    void LoadQuad()
    {
        const char* quad = "mtllib quad.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
                           "usemtl red\nf 1 2 4\nf 1 4 3\n";
        Write("quad.mtl", "newmtl red\nKd 1 0 0\nd 0.25\nmap_Kd tex ture.png\n");
        app.LoadBaseMesh(Write("quad_0.obj", quad));
        app.ConvertObjFrames({Write("quad_1.obj", "v 0 0 1\nv 1 0 1\nv 0 1 1\nv 1 1 1\n"),
                              Write("quad_3.obj", "v 0 0 3\nv 1 0 3\nv 0 1 3\nv 1 1 3\n")});
        app.TurnFrameOff(1);
    }
};

TEST_F(SmallCacheTest, WithoutTextureVerticesAndWithAMissingFrame)
{
    LoadQuad();
    const std::string path = (dir / "out.pc2").string();
    ExportAnimation(app, path, TExportFormat::Pc2, {});
    const Cache cache = ReadPc2(path);
    ASSERT_EQ(cache.points, 4);
    ASSERT_EQ(cache.samples.size(), 4u);
    // Frame 0 is the base, frames 1 and 2 blend from it to frame 3 (frame 1 is off).
    EXPECT_EQ(cache.samples[0][3].z, 0.0f);
    // Blended heights are compared with a small tolerance, as thirds are not exact in float: frame
    // 2 lies two thirds of the way from 0 to 3, at 2. The base and the key frame must match
    // exactly.
    EXPECT_FLOAT_EQ(cache.samples[1][3].z, 1.0f);
    EXPECT_FLOAT_EQ(cache.samples[2][3].z, 2.0f);
    EXPECT_EQ(cache.samples[3][3].z, 3.0f);

    const std::string obj = ReadFileBytes((dir / "out.obj").string());
    // The order of the faces is part of the expectation: the second face of quad_0.obj is written
    // first.
    EXPECT_NE(obj.find("\nusemtl red\nf 1 4 3\nf 1 2 4\n"), std::string::npos) << obj;
    EXPECT_EQ(obj.find("vt"), std::string::npos) << obj;
    // The whole library is compared. Ka, Ks and Ns are not in quad.mtl and come out as zeros, and
    // the blank in the map's name is kept.
    EXPECT_EQ(ReadFileBytes((dir / "out.mtl").string()),
              "# Tarvo " TARVO_VERSION_STRING "\n\nnewmtl red\nKa 0 0 0\nKd 1 0 0\nKs 0 0 0\n"
              "Ns 0\nd 0.25\nmap_Kd tex ture.png\n");
}

// A map path with a line break would start a line of its own in the library.
TEST_F(SmallCacheTest, ControlCharactersInNamesAndPathsAreDropped)
{
    LoadQuad();
    // Set in the model directly, because a line break in an MTL file would end the line before it
    // reached the name. With both control characters dropped, the rest joins into a single map_Kd
    // line.
    app.Model->Materials.At(0)->TextureMap = "a\nmap_Kd /etc/passwd\r.png";
    app.Model->Materials.At(0)->Name = "red\tone";
    ExportAnimation(app, (dir / "out.mdd").string(), TExportFormat::Mdd, {});
    const std::string mtl = ReadFileBytes((dir / "out.mtl").string());
    EXPECT_NE(mtl.find("\nnewmtl redone\n"), std::string::npos) << mtl;
    EXPECT_NE(mtl.find("\nmap_Kd amap_Kd /etc/passwd.png\n"), std::string::npos) << mtl;
    // The OBJ must shorten the name in the same way as the library, or its usemtl would refer to a
    // material that is not there.
    EXPECT_NE(ReadFileBytes((dir / "out.obj").string()).find("\nusemtl redone\n"),
              std::string::npos);
}

// No files left under temporary names in dir.
void ExpectNoTemporaries(const fs::path& dir)
{
    // Looks at the entries of dir itself, not into its subfolders.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(SmallCacheTest, AMissingFolderIsNamedAndEarlierFilesStay)
{
    LoadQuad();
    const std::string earlier = (dir / "walk.pc2").string();
    ExportAnimation(app, earlier, TExportFormat::Pc2, {});
    const std::string bytes = ReadFileBytes(earlier);
    const std::string missing = (dir / "none" / "walk.pc2").string();
    try {
        ExportAnimation(app, missing, TExportFormat::Pc2, {});
        // Reached only when the export returns without throwing, so a missing error fails the
        // test.
        ADD_FAILURE() << "no error";
    } catch (const TVorError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot create the file " + missing + ": No such file or directory");
    }
    EXPECT_EQ(ReadFileBytes(earlier), bytes);
    // The refused export must not have made the folder itself.
    EXPECT_FALSE(fs::exists(dir / "none"));
}

// A key frame that lost vertices fails once the header is written: the files of the earlier
// export under the same names keep their bytes, and no temporary is left.
TEST_F(SmallCacheTest, AFailureWhileWritingLeavesTheEarlierExport)
{
    LoadQuad();
    const std::string path = (dir / "walk.mdd").string();
    ExportAnimation(app, path, TExportFormat::Mdd, {});
    const std::string cache = ReadFileBytes(path);
    const std::string obj = ReadFileBytes((dir / "walk.obj").string());
    // Vertices 2 and 3 of the only key frame are gone. Sample 0 already needs that key for its
    // blend, so the message names vertex 2, the first one missing, and frame 0, the one being
    // written.
    app.Frame(3)->Objects.front()->Vertices.SetCount(2);
    try {
        ExportAnimation(app, path, TExportFormat::Mdd, {});
        ADD_FAILURE() << "no error";
    } catch (const TVorError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot write the file " + path + ": The vertex 2 is missing in frame 0");
    }
    EXPECT_EQ(ReadFileBytes(path), cache);
    EXPECT_EQ(ReadFileBytes((dir / "walk.obj").string()), obj);
    ExpectNoTemporaries(dir);
}

// An export whose files would replace one of the project's inputs is refused before any file
// is written, naming the input: each format's side files included, and the texture its
// library names (here through a link).
TEST_F(SmallCacheTest, NamingAnInputIsRefusedBeforeWriting)
{
    LoadQuad();
    const std::string texture = Write("tex ture.png", "a texture");
    // Writing to this name would go through the link and replace the texture, though the two names
    // have nothing in common.
    fs::create_symlink(texture, dir / "quad_tex.glb");
    // Both names are relative to the test's folder; input is the project file that the message has
    // to name.
    struct Case {
        std::string output;
        TExportFormat format;
        std::string input;
    };
    // The first three clash through a side file, such as quad.mtl beside quad.pc2. The others
    // clash through the output itself: by a detour in the path, by the very same name, and by the
    // link.
    const std::vector<Case> cases = {
        {"quad.pc2", TExportFormat::Pc2, "quad.mtl"},
        {"quad_0.mdd", TExportFormat::Mdd, "quad_0.obj"},
        {"quad_3.pc2", TExportFormat::Pc2, "quad_3.obj"},
        {"sub/../quad_1.dat", TExportFormat::Glb, "quad_1.dat"},
        {"quad_0.obj", TExportFormat::MaxScript, "quad_0.obj"},
        {"quad_tex.glb", TExportFormat::Glb, "tex ture.png"},
    };
    // Made before the first listing, so that the detour through sub resolves and the folder does
    // not count as a new file.
    fs::create_directories(dir / "sub");
    for (const Case& c : cases) {
        const auto before = fs::directory_iterator(dir);
        std::vector<std::string> names;
        for (const auto& entry : before)
            names.push_back(entry.path().filename().string());
        try {
            ExportAnimation(app, (dir / c.output).string(), c.format, {});
            ADD_FAILURE() << c.output << ": no error";
        } catch (const TVorError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "The export would overwrite " + (dir / c.input).string() +
                          ", one of the project's own files; choose another name or folder");
        }
        std::vector<std::string> after;
        for (const auto& entry : fs::directory_iterator(dir))
            after.push_back(entry.path().filename().string());
        // A directory is listed in no fixed order, so both lists are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, names) << c.output;
    }
    // The listings compare names alone; this shows that nothing was written through the link.
    EXPECT_EQ(ReadFileBytes(texture), "a texture");
}

} // namespace
