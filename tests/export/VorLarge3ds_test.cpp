// The transport writer: data-object chunking, the index split, the script lines, and what the
// .3ds file holds when lib3ds reads it back.
#include "ScriptReplay.h"
#include "base/VorError.h"
#include "export/max/VorLarge3ds.h"
#include "support/FaultSupport.h"
#include "support/SampleFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Standard error into a pipe while it lives: a file (gtest's capture) would fall under the
// file-size limit that stands in for a full disk.
class StderrPipe {
  public:
    StderrPipe()
    {
        if (::pipe(ends_) != 0) throw std::runtime_error("no pipe");
        saved_ = ::dup(2);
        ::dup2(ends_[1], 2);
    }
    ~StderrPipe()
    {
        Restore();
        ::close(ends_[0]);
    }
    // What was written (at most the pipe's buffer).
    std::string Text()
    {
        Restore();
        std::string text;
        char block[4096];
        for (ssize_t n; (n = ::read(ends_[0], block, sizeof block)) > 0;)
            text.append(block, static_cast<std::size_t>(n));
        return text;
    }

  private:
    void Restore()
    {
        if (saved_ < 0) return;
        ::dup2(saved_, 2);
        ::close(saved_);
        ::close(ends_[1]);
        saved_ = -1;
    }
    int ends_[2] = {-1, -1};
    int saved_ = -1;
};

using tarvo_test::ReadFileBytes;
using tarvo_test::TestTempDir;
using tarvo_test::WriteFileBytes;

// An object of v vertices (vertex i at (i, 2i, -i)) and f faces (face j uses j, j+1, j+2 mod v).
void Fill(TVorMeshObject& o, int32_t v, int32_t f)
{
    o.Vertices.SetCount(v);
    for (int32_t i = 0; i < v; ++i)
        *o.Vertices.At(i) = Vec3{float(i), float(2 * i), float(-i)};
    o.Faces.SetCount(f);
    for (int32_t j = 0; j < f; ++j) {
        TVorFace& face = *o.Faces.At(j);
        for (int c = 0; c < 3; ++c)
            face.VertexIndex[c] = (j + c) % v;
        face.MaterialIndex = 0;
    }
}

std::vector<std::string> LinesOf(const std::string& text)
{
    return replay::SplitLinesCrLf(text);
}

TEST(VorLarge3ds, ChunkCount)
{
    EXPECT_EQ(ChunkCount(0), 1);
    EXPECT_EQ(ChunkCount(1000), 1);
    EXPECT_EQ(ChunkCount(65534), 1);
    EXPECT_EQ(ChunkCount(65535), 2);
    EXPECT_EQ(ChunkCount(65536), 2);
    EXPECT_EQ(ChunkCount(131070), 3);
}

TEST(VorLarge3ds, LinesOfOneObjectInOrder)
{
    const auto dir = TestTempDir();
    TVorMesh mesh;
    TVorMeshObject& o = *mesh.AddObject("BaseMesh");
    Fill(o, 1000, 2000);
    TScriptFile script;
    TVorLarge3ds writer;
    writer.Begin((dir / "walk").string(), &script);
    writer.WriteObject(o, 100.0f, true);
    writer.Finish();
    const std::vector<std::string> expected = {
        "importfile \"walk_0.3ds\" #noprompt",
        "hide objects",
        "BaseMesh = mesh name:\"BaseMesh\" vertices:#() faces:#() materialids:#()",
        "hide BaseMesh",
        "SetNumVerts $BaseMesh 0",
        "attach $BaseMesh $Data1",
        "SetNumFaces $BaseMesh 2000",
        "ReconstructFaces $BaseMesh $Data2 1 2000",
        "delete $Data2",
        "addmodifier BaseMesh (smooth autosmooth:true smoothinggroups:1 Threshold:180)",
        "scale BaseMesh [100.000000,100.000000,100.000000]",
        "rotate BaseMesh (angleaxis 90 [1,0,0])",
        "collapsestack BaseMesh",
        "max tool zoomextents all",
        "unhide objects",
    };
    EXPECT_EQ(LinesOf(script.Text()), expected);
    EXPECT_EQ(writer.DataFilePath, (dir / "walk_0.3ds").string());
    EXPECT_TRUE(std::filesystem::exists(dir / "walk_0.3ds"));
}

TEST(VorLarge3ds, BigObjectSplitsIntoChunksAndRoundTrips)
{
    const auto dir = TestTempDir();
    TVorMesh mesh;
    TVorMeshObject& o = *mesh.AddObject("BaseMesh");
    Fill(o, 70001, 100000);
    o.Faces.At(5)->VertexIndex[1] = 70000; // travels as 4465 and 1.0
    TVorMeshObject& morph = *mesh.AddObject("Morph_3");
    Fill(morph, 65535, 0); // a multiple of 65535 ends with an empty vertex data object
    TScriptFile script;
    TVorLarge3ds writer;
    writer.Begin((dir / "big").string(), &script);
    writer.PutKeyFrameSettings(12);
    writer.WriteObject(o, 1.0f, false);
    writer.WriteVertexObject(morph, 1.0f, true);
    writer.Finish();

    const std::string& text = script.Text();
    EXPECT_NE(text.find("ReconstructFaces $BaseMesh $Data3 1 65535\r\n"), std::string::npos);
    EXPECT_NE(text.find("ReconstructFaces $BaseMesh $Data4 65536 100000\r\n"), std::string::npos);
    EXPECT_NE(text.find("attach $Morph_3 $Data5\r\nattach $Morph_3 $Data6\r\n"), std::string::npos);
    EXPECT_EQ(text.find("addmodifier Morph_3"), std::string::npos);

    // The data file as the package sees it: names, counts and hidden flags in put order.
    replay::Scene file;
    replay::ImportFile(file, (dir / "big_0.3ds").string());
    std::vector<std::tuple<std::string, uint32_t, uint32_t, bool>> objects;
    for (const auto& d : file.DataObjects)
        objects.emplace_back(d.Name, d.Vertices, d.Faces, d.Hidden);
    const std::vector<std::tuple<std::string, uint32_t, uint32_t, bool>> expected = {
        {"Data1", 65535, 0, false},    {"Data2", 4466, 0, false},  {"Data3", 65535, 65535, true},
        {"Data4", 65535, 65535, true}, {"Data5", 65535, 0, false}, {"Data6", 0, 0, false}};
    EXPECT_EQ(objects, expected);
    // Key-frame settings survive the save, and every node belongs to a data object.
    EXPECT_EQ(file.FileFrames, 12);
    EXPECT_EQ(file.FileCurrentFrame, 0);
    EXPECT_EQ(file.FileSegmentFrom, 0);
    EXPECT_EQ(file.FileSegmentTo, 12);
    for (const auto& node : file.NodeNames)
        EXPECT_TRUE(file.Objects.count(node)) << node;
    EXPECT_EQ(file.NodeNames.size(), 6u);

    // The split of index 70000 in the data file itself.
    const replay::SceneObject& data3 = file.Objects.at("Data3");
    EXPECT_EQ(data3.Faces[5][1], 4465 + 1);
    EXPECT_EQ(data3.Vertices[5][1], 1.0f);
    // Unused faces of the last face data object are (0, 0, 0).
    EXPECT_EQ(file.Objects.at("Data4").Faces[65534], (std::array<int64_t, 3>{1, 1, 1}));

    // Replaying the script rebuilds both objects exactly.
    replay::Scene scene = replay::Replay(text, dir.string());
    const replay::SceneObject& base = scene.Objects.at("BaseMesh");
    ASSERT_EQ(base.Vertices.size(), 70001u);
    ASSERT_EQ(base.Faces.size(), 100000u);
    for (int32_t i = 0; i < o.Vertices.Count(); ++i) {
        const Vec3& v = *o.Vertices.At(i);
        ASSERT_EQ(base.Vertices[i], (std::array<float, 3>{v.x, v.y, v.z})) << i;
    }
    for (int32_t j = 0; j < o.Faces.Count(); ++j) {
        const TVorFace& f = *o.Faces.At(j);
        ASSERT_EQ(base.Faces[j], (std::array<int64_t, 3>{f.VertexIndex[0] + 1, f.VertexIndex[1] + 1,
                                                         f.VertexIndex[2] + 1}))
            << j;
    }
    EXPECT_EQ(scene.Objects.at("Morph_3").Vertices.size(), 65535u);
    EXPECT_EQ(scene.Objects.count("Data3") + scene.Objects.count("Data4"), 0u);
}

TEST(VorLarge3ds, WithoutScriptOnlyTheDataFileIsMade)
{
    const auto dir = TestTempDir();
    TVorMesh mesh;
    TVorMeshObject& o = *mesh.AddObject("BaseMesh");
    Fill(o, 3, 1);
    TVorLarge3ds writer;
    writer.Begin((dir / "solo").string(), nullptr);
    writer.WriteObject(o, 1.0f, false);
    writer.Finish();
    replay::Scene file;
    replay::ImportFile(file, (dir / "solo_0.3ds").string());
    EXPECT_EQ(file.DataObjects.size(), 2u);
}

TEST(VorLarge3ds, FailingSaveReportsTheStepAndKeepsTheEarlierDataFile)
{
    struct Case {
        const char* what;
        std::string message;
    };
    // "<data>" stands for the data file's path.
    for (const Case& c :
         {Case{"directory", "3DS Exception: Error opening file: <data>: it is a folder, not a "
                            "regular file\n"},
          Case{"full disk", "3DS Exception: Error saving file: Cannot write the file <data>: File "
                            "too large\n"}}) {
        const auto dir = TestTempDir() / c.what;
        std::filesystem::create_directories(dir);
        const auto data = dir / "walk_0.3ds";
        const bool fullDisk = std::string(c.what) == "full disk";
        if (fullDisk)
            WriteFileBytes(data.string(), "the earlier export");
        else
            std::filesystem::create_directory(data);
        TVorMesh mesh;
        TVorMeshObject& o = *mesh.AddObject("BaseMesh");
        Fill(o, 3, 1);
        TScriptFile script;
        TVorLarge3ds writer;
        writer.Begin((dir / "walk").string(), &script);
        writer.WriteObject(o, 1.0f, false);
        std::string message = c.message;
        message.replace(message.find("<data>"), 6, data.string());
        // On standard error: standard output is for a command's answer alone.
        testing::internal::CaptureStdout();
        StderrPipe err;
        try {
            // Writes past 64 bytes fail as on a full disk.
            tarvo_test::FileSizeLimit limit(fullDisk ? 64 : RLIM_INFINITY);
            writer.Finish();
            ADD_FAILURE() << "no exception for " << c.what;
        } catch (const TVorError& e) {
            EXPECT_EQ(e.what(), message);
        }
        EXPECT_EQ(err.Text(), message);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // The script keeps what was written; the closing lines never came.
        EXPECT_NE(script.Text().find("collapsestack BaseMesh"), std::string::npos);
        EXPECT_EQ(script.Text().find("unhide objects"), std::string::npos);
        if (fullDisk) {
            EXPECT_EQ(ReadFileBytes(data.string()), "the earlier export");
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                                std::filesystem::directory_iterator()),
                  1)
            << "a temporary left";
    }
}

} // namespace
