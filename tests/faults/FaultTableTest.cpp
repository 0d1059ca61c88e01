// The faults of a hostile take, one row each: what the program does with it, said exactly.
// Reading: polygons of any corner count, indented lines, a material library that cannot be
// read, a library of millions of materials, a frames folder that takes no data files, a
// damaged data file beside its OBJ file. (The export's rows: tests/faults/ExportFaultTest.cpp
// and tests/export/TextureImages_test.cpp.)
#include "support/FaultSupport.h"
#include "support/RecordingHost.h"
#include "support/SampleFiles.h"
#include "support/TempDir.h"

#include "base/VorError.h"
#include "mesh/MtlReader.h"
#include "mesh/VorMesh.h"
#include "project/TTarvo_Application.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

constexpr const char* kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

// The triangles of the base mesh read from text as the mesh import reads it.
int32_t TrianglesOf(const std::string& text)
{
    TempDir dir;
    const std::string path = dir.Write("take.obj", text);
    TVorMesh mesh;
    EXPECT_TRUE(mesh.LoadObj(path, false));
    return mesh.Objects.empty() ? -1 : mesh.Objects.front()->Faces.Count();
}

TEST(FaultTable, PolygonOfTwoHundredCornersIsFannedWhole)
{
    std::string text;
    std::string face = "f";
    for (int i = 1; i <= 200; ++i) {
        // piece by piece: GCC 12 warns falsely on " " + string
        text.append("v ").append(std::to_string(i)).append(" ").append(std::to_string(i % 7));
        text.append(" 0\n");
        face.append(" ").append(std::to_string(i)).append("/").append(std::to_string(i));
    }
    text.append("vt 0 0\n").append(face).append("\n");
    EXPECT_EQ(TrianglesOf(text), 198);
}

TEST(FaultTable, IndentedLinesAreRead)
{
    EXPECT_EQ(TrianglesOf(std::string(" v 0 0 0\n\tv 1 0 0\n  \tv 0 1 0\n") +
                          "f 1 2 3\n  f 3 2 1\n\tf 1 3 2\n"),
              3);
}

TEST(FaultTable, AMaterialLibraryThatCannotBeReadIsNamedWithItsReason)
{
    TempDir dir;
    const std::string fifo = dir.File("pipe.mtl");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* library;
        std::string reason;
    } rows[] = {
        {"missing.mtl", "No such file or directory"},
        {"pipe.mtl", "Is a FIFO (named pipe), not a regular file"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.library);
        std::string text = "mtllib ";
        text.append(row.library).append("\nusemtl skin\n").append(kTriangle).append("f 1 2 3\n");
        const std::string obj = dir.Write("walk.obj", text);
        RecordingHost host;
        TTarvo_Application app(host);
        app.LoadBaseMesh(obj);
        const auto messages = host.Of(RecordingHost::Kind::Message);
        ASSERT_EQ(messages.size(), 1u);
        std::string expected = "The material library ";
        expected.append(dir.File(row.library)).append(" named by ").append(obj);
        expected.append(" cannot be read (").append(row.reason);
        expected.append("): its materials have no colours and no textures");
        EXPECT_EQ(messages[0].text, expected);
        EXPECT_EQ(app.Model->Materials.Count(), 1);
    }
}

// A library at the size limit, of over two million materials, reads in linear time.
TEST(FaultTable, MaterialLibraryOfMillionsOfMaterialsReadsInSeconds)
{
    std::string text;
    text.reserve(kMaxMtlBytes);
    for (int i = 0; text.size() + 40 < kMaxMtlBytes; ++i)
        text.append("newmtl m").append(std::to_string(i)).append("\nKd 0.5 0.5 0.5\n");
    const auto start = std::chrono::steady_clock::now();
    TVorMaterialList materials;
    ReadMtlText(materials, text);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(materials.Count(), 2'000'000);
    std::string last = "m";
    last += std::to_string(materials.Count() - 1);
    EXPECT_EQ(materials.At(materials.Count() - 1)->Name, last);
    EXPECT_LT(seconds, 30.0) << "quadratic again?";
}

namespace fs = std::filesystem;

// Every file of dir with its bytes.
std::map<std::string, std::string> FilesOf(const fs::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
        files[entry.path().filename().string()] = tarvo_test::ReadFileBytes(entry.path().string());
    return files;
}

struct Take {
    fs::path dir;
    std::string base;
    std::vector<std::string> objs;
    std::string Dat(std::size_t i) const
    {
        return (dir / fs::path(objs[i]).stem()).string() + ".dat";
    }
};

Take MakeTake(const fs::path& dir)
{
    Take take{dir, tarvo_test::MakeSample(dir.string(), "--vertices 30 --frames 4"), {}};
    for (int f = 1; fs::exists(dir / tarvo_test::SampleFrameName(f)); ++f)
        take.objs.push_back((dir / tarvo_test::SampleFrameName(f)).string());
    return take;
}

// The frames of a folder that takes no new files are read from their OBJ files, no data file
// kept, with one note; the folder's files stay as they were.
TEST(FaultTable, AReadOnlyFramesFolderIsReadWithoutDataFiles)
{
    TempDir dir;
    const Take take = MakeTake(dir.Path() / "take");
    tarvo_test::ReadOnlyFolder readOnly(take.dir);
    if (!readOnly.Ready()) GTEST_SKIP() << "no read-only folder can be made here";
    const auto before = FilesOf(take.dir);
    RecordingHost host;
    TTarvo_Application app(host);
    app.LoadBaseMesh(take.base);
    host.Events.clear(); // the base mesh's own notes
    app.ConvertObjFrames(take.objs);
    for (std::size_t f = 1; f <= take.objs.size(); ++f)
        EXPECT_NE(app.Frame(static_cast<int32_t>(f)), nullptr) << f;
    EXPECT_EQ(host.Texts(RecordingHost::Kind::Message),
              std::vector<std::string>{"The folder " + take.dir.string() +
                                       " takes no new files: its frames were read from their OBJ "
                                       "files without keeping data files (.dat)"});
    EXPECT_EQ(host.Count(RecordingHost::Kind::Note), 0u) << "no word of data files written";
    EXPECT_TRUE(FilesOf(take.dir) == before);
}

// A data file cut short beside its OBJ file: the frame is converted again from the OBJ file
// (with a note naming both), whether the OBJ files or the data files were picked; the data
// file is whole again. Without its OBJ file it is refused as damaged.
TEST(FaultTable, ADamagedDataFileBesideItsObjIsConvertedAgain)
{
    TempDir dir;
    const Take take = MakeTake(dir.Path() / "take");
    {
        RecordingHost host;
        TTarvo_Application app(host);
        app.LoadBaseMesh(take.base);
        app.ConvertObjFrames(take.objs);
    }
    const std::string dat = take.Dat(1);
    const std::string good = tarvo_test::ReadFileBytes(dat);
    for (const bool pickDats : {false, true}) {
        SCOPED_TRACE(pickDats ? "data files picked" : "OBJ files picked");
        tarvo_test::WriteFileBytes(dat, good.substr(0, good.size() - 7)); // newer than its OBJ
        RecordingHost host;
        TTarvo_Application app(host);
        app.LoadBaseMesh(take.base);
        host.Events.clear(); // the base mesh's own notes
        if (pickDats)
            app.LoadDatFrames({take.Dat(0), dat, take.Dat(2)});
        else
            app.ConvertObjFrames(take.objs);
        ASSERT_GE(take.objs.size(), 3u);
        EXPECT_NE(app.Frame(2), nullptr);
        EXPECT_NE(app.Frame(3), nullptr);
        const auto messages = host.Texts(RecordingHost::Kind::Message);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].starts_with("The data file " + dat +
                                            " cannot be used (The vertex "
                                            "data file " +
                                            dat + " is damaged"))
            << messages[0];
        EXPECT_TRUE(messages[0].ends_with("); the frame is converted again from " + take.objs[1]))
            << messages[0];
        EXPECT_EQ(tarvo_test::ReadFileBytes(dat), good);
    }
    // No OBJ file to convert again: refused.
    tarvo_test::WriteFileBytes(dat, good.substr(0, good.size() - 7));
    fs::remove(take.objs[1]);
    RecordingHost host;
    TTarvo_Application app(host);
    app.LoadBaseMesh(take.base);
    try {
        app.LoadDatFrames({dat});
        ADD_FAILURE() << "a damaged data file was read";
    } catch (const TVorError& error) {
        EXPECT_TRUE(
            std::string(error.what()).starts_with("The vertex data file " + dat + " is damaged"))
            << error.what();
    }
}

} // namespace
