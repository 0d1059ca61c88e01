// Hostile and unlucky inputs to the mesh import and the frame loads: each ends with the exact
// message that says which file, where and why (or loads as it should), without hanging, in
// well under a second and without allocating what a damaged count claims.
#include "base/VorError.h"
#include "mesh/MtlReader.h"
#include "mesh/VorMesh.h"
#include "support/ProjectFixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace project_test;
namespace fs = std::filesystem;

// A vertex data file: the count, then the given floats (a count may claim more than follow).
std::string DatBytes(int32_t count, std::initializer_list<float> values)
{
    std::string bytes(reinterpret_cast<const char*>(&count), sizeof count);
    for (const float v : values)
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    return bytes;
}

long PeakKilobytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

enum class Load { Base, ObjFrame, DatFrame };

struct HostileCase {
    const char* name;
    Load load;
    const char* file; // the file the load is given, in the test's folder
    // Makes the file (and what it needs) in the folder.
    std::function<void(const fs::path& dir)> make;
    // The exact error, PATH standing for the file's full path; "" when the load succeeds.
    std::string message;
};

void Replace(std::string& text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
        text.replace(at, from.size(), to), at += to.size();
}

void WriteAt(const fs::path& path, const std::string& bytes)
{
    tarvo_test::WriteFileBytes(path.string(), bytes);
}

void MakeFifo(const fs::path& path)
{
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

// A file of size bytes that holds bytes at its start and nothing (a hole) after.
void MakeSparse(const fs::path& path, const std::string& bytes, uint64_t size)
{
    WriteAt(path, bytes);
    fs::resize_file(path, size);
}

const std::string kQuadFaces = "f 1 2 4\nf 1 4 3\n";
const std::string kFifoReason = "Is a FIFO (named pipe), not a regular file";

const HostileCase kCases[] = {
    // Numbers that are no finite float32, as OBJ text and as vertex data.
    {"obj frame nan", Load::ObjFrame, "walk_1.obj",
     [](const fs::path& d) { WriteAt(d / "walk_1.obj", "v nan 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"); },
     "The OBJ file PATH has a vertex coordinate that is not a finite number at line 1: v nan 0 0"},
    {"obj frame inf on line 3", Load::ObjFrame, "walk_1.obj",
     [](const fs::path& d) {
         WriteAt(d / "walk_1.obj", "# take 2\nv 0 0 0\nv 1 -inf 0\nv 0 1 0\nv 1 1 0\n");
     },
     "The OBJ file PATH has a vertex coordinate that is not a finite number at line 3: v 1 -inf 0"},
    {"obj frame past float32", Load::ObjFrame, "walk_1.obj",
     [](const fs::path& d) {
         WriteAt(d / "walk_1.obj", "v 0 0 0\nv 1e39 0 0\nv 0 1 0\nv 1 1 0\n");
     },
     "The OBJ file PATH has a vertex coordinate that is not a finite number at line 2: v 1e39 0 0"},
    {"obj base nan", Load::Base, "base.obj",
     [](const fs::path& d) {
         WriteAt(d / "base.obj", "v 0 0 0\r\nv 1 0 0\r\nv 0 NaN 0\r\nv 1 1 0\r\n" + kQuadFaces);
     },
     "The OBJ file PATH has a vertex coordinate that is not a finite number at line 3: v 0 NaN 0"},
    {"dat frame nan", Load::DatFrame, "walk_1.dat",
     [](const fs::path& d) {
         WriteAt(d / "walk_1.dat", DatBytes(4, {0, 0, 0, std::nanf(""), 0, 0, 0, 1, 0, 1, 1, 0}));
     },
     "The vertex data file PATH holds a vertex that is not a finite number: vertex 2 of 4 is nan "
     "0 0"},
    {"dat frame inf", Load::DatFrame, "walk_1.dat",
     [](const fs::path& d) {
         const float inf = std::numeric_limits<float>::infinity();
         WriteAt(d / "walk_1.dat", DatBytes(4, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, -inf}));
     },
     "The vertex data file PATH holds a vertex that is not a finite number: vertex 4 of 4 is 1 1 "
     "-inf"},
    // Counts that claim what the file cannot hold, or what the base mesh does not have.
    {"dat claiming 2^31-1 vertices", Load::DatFrame, "walk_1.dat",
     [](const fs::path& d) {
         WriteAt(d / "walk_1.dat", DatBytes(INT32_MAX, {0, 0, 0}));
     },
     "The selected morph(s) do not match the base mesh: PATH has 2147483647 vertices, the base "
     "mesh 4"},
    {"sparse 25.7 GB dat claiming 2^31-1 vertices", Load::DatFrame, "walk_1.dat",
     [](const fs::path& d) {
         MakeSparse(d / "walk_1.dat", DatBytes(INT32_MAX, {}), 4 + uint64_t{INT32_MAX} * 12);
     },
     "The selected morph(s) do not match the base mesh: PATH has 2147483647 vertices, the base "
     "mesh 4"},
    {"obj frame one vertex short", Load::ObjFrame, "walk_1.obj",
     [](const fs::path& d) { WriteAt(d / "walk_1.obj", QuadFrameObj(0, 3)); },
     "The selected morph(s) do not match the base mesh: PATH has 3 vertices, the base mesh 4"},
    {"obj frame without vertices", Load::ObjFrame, "walk_1.obj",
     [](const fs::path& d) { WriteAt(d / "walk_1.obj", "# nothing\n"); },
     "PATH: This OBJ file has no vertices!"},
    // Things that are no regular file: opened without blocking and refused as what they are.
    {"fifo as an obj frame", Load::ObjFrame, "walk_1.obj",
     [](const fs::path& d) { MakeFifo(d / "walk_1.obj"); },
     "Cannot read the file PATH: " + kFifoReason},
    {"fifo as a dat frame", Load::DatFrame, "walk_1.dat",
     [](const fs::path& d) { MakeFifo(d / "walk_1.dat"); },
     "Cannot read the file PATH: " + kFifoReason},
    {"fifo as the base mesh", Load::Base, "base.obj",
     [](const fs::path& d) { MakeFifo(d / "base.obj"); },
     "There is no mesh loaded or it is invalid: Cannot read the file PATH: " + kFifoReason},
    {"folder as an obj frame", Load::ObjFrame, "walk_1.obj",
     [](const fs::path& d) { fs::create_directory(d / "walk_1.obj"); },
     "Cannot read the file PATH: Is a directory"},
    {"device as an obj frame", Load::ObjFrame, "walk_1.obj",
     [](const fs::path& d) { fs::create_symlink("/dev/zero", d / "walk_1.obj"); },
     "Cannot read the file PATH: Is a device, not a regular file"},
    {"folder as a dat frame", Load::DatFrame, "walk_1.dat",
     [](const fs::path& d) { fs::create_directory(d / "walk_1.dat"); },
     "Cannot read the file PATH: Is a directory"},
    // A material library far past any real one: refused before it is read.
    {"sparse 6 GB material library", Load::Base, "base.obj",
     [](const fs::path& d) {
         WriteAt(d / "base.obj", "mtllib base.mtl\n" + QuadFrameObj(0) + kQuadFaces);
         MakeSparse(d / "base.mtl", "newmtl skin\n", uint64_t{6} << 30);
     },
     "The file " + std::string("DIR/base.mtl") +
         " is too large to read: 6442450944 bytes, more "
         "than 67108864"},
    // Byte-order marks and a library that is a FIFO load as they should.
    {"byte-order mark before the first v", Load::Base, "base.obj",
     [](const fs::path& d) {
         WriteAt(d / "base.obj", "\xEF\xBB\xBF" + QuadFrameObj(0) + kQuadFaces);
     },
     ""},
    {"byte-order mark before mtllib and newmtl", Load::Base, "base.obj",
     [](const fs::path& d) {
         WriteAt(d / "base.obj",
                 "\xEF\xBB\xBFmtllib base.mtl\n" + QuadFrameObj(0) + "usemtl skin\n" + kQuadFaces);
         WriteAt(d / "base.mtl", "\xEF\xBB\xBFnewmtl skin\nKd 0.5 0.25 0.125\n");
     },
     ""},
    {"fifo as the material library", Load::Base, "base.obj",
     [](const fs::path& d) {
         WriteAt(d / "base.obj", "mtllib base.mtl\n" + QuadFrameObj(0) + kQuadFaces);
         MakeFifo(d / "base.mtl");
     },
     ""},
    {"byte-order mark before an obj frame's first v", Load::ObjFrame, "walk_1.obj",
     [](const fs::path& d) { WriteAt(d / "walk_1.obj", "\xEF\xBB\xBF" + QuadFrameObj(2)); }, ""},
};

class HostileInput : public ProjectTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileInput, EndsWithItsMessageQuicklyAndSmall)
{
    const HostileCase& c = GetParam();
    if (c.load != Load::Base) LoadQuad();
    c.make(dir);
    const std::string path = PathOf(c.file);
    std::string expected = c.message;
    Replace(expected, "PATH", path);
    Replace(expected, "DIR", dir.string());

    const long peakBefore = PeakKilobytes();
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    try {
        switch (c.load) {
        case Load::Base:
            app.LoadBaseMesh(path);
            break;
        case Load::ObjFrame:
            app.ConvertObjFrames({path});
            break;
        case Load::DatFrame:
            app.LoadDatFrames({path});
            break;
        }
    } catch (const std::exception& e) {
        error = e.what();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(error, expected);
    // Generous bounds: a shared machine and the sanitizer builds are slow, but a read of what a
    // count or a size claims (gigabytes) would be far past them.
    EXPECT_LT(seconds, 5.0);
    EXPECT_LT(PeakKilobytes() - peakBefore, 256L * 1024);

    if (!expected.empty()) return;
    // The loads that succeed read every vertex, and the byte-order mark hid none of them.
    ASSERT_FALSE(app.Model->Objects.empty());
    EXPECT_EQ(app.BaseObject()->Vertices.Count(), 4);
    if (c.load == Load::ObjFrame) {
        ASSERT_NE(app.Frame(1), nullptr);
        EXPECT_EQ(app.Frame(1)->Objects[0]->Vertices.At(0)->x, 2.0f);
    }
    const int32_t skin = app.Model->Materials.IndexOf("skin");
    if (std::string(c.name).find("mtllib") != std::string::npos) {
        ASSERT_GE(skin, 0);
        EXPECT_EQ(app.Model->Materials.At(skin)->Diffuse.y, 0.25f);
        EXPECT_EQ(app.Model->MaterialLibrary, "base.mtl");
    }
}

std::string CaseName(const ::testing::TestParamInfo<HostileCase>& info)
{
    std::string name;
    for (const char c : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(HostileInputs, HostileInput, ::testing::ValuesIn(kCases), CaseName);

// A take copied over its OBJ file with the older take's times kept (cp -p, an archive, a sync
// tool): its modification time is older than the data file, but its status change is not, so
// the OBJ file is converted again instead of the old take being loaded.
TEST_F(ProjectTest, AnObjCopiedWithItsOldTimesIsConvertedAgain)
{
    LoadQuad();
    const std::string frame = Frame("walk_5.obj", 9.0f);
    fs::create_directory(dir / "older");
    const std::string olderTake = Write("older/walk_5.obj", QuadFrameObj(2.0f));
    // The older take was made an hour ago; this take's data file a minute ago.
    fs::last_write_time(olderTake, fs::file_time_type::clock::now() - std::chrono::hours(1));
    app.ConvertObjFrames({frame});
    fs::last_write_time(PathOf("walk_5.dat"),
                        fs::file_time_type::clock::now() - std::chrono::minutes(1));
    EXPECT_FLOAT_EQ(app.Frame(5)->Objects[0]->Vertices.At(0)->x, 9.0f);

    ASSERT_EQ(std::system(("cp -p " + tarvo_test::ShellQuote(olderTake) + " " +
                           tarvo_test::ShellQuote(frame))
                              .c_str()),
              0);
    ASSERT_LT(fs::last_write_time(frame), fs::last_write_time(PathOf("walk_5.dat")));
    app.ConvertObjFrames({frame});
    EXPECT_EQ(app.Frame(5)->FileName, "walk_5.obj");
    EXPECT_FLOAT_EQ(app.Frame(5)->Objects[0]->Vertices.At(0)->x, 2.0f);
    TVorMeshObject written;
    written.LoadVertices(PathOf("walk_5.dat"));
    EXPECT_FLOAT_EQ(written.Vertices.At(0)->x, 2.0f);
}

} // namespace
