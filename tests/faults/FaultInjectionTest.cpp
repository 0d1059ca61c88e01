// Failures from outside: folders that refuse files, full disks, damaged or cut files, a library
// that is a folder, a face naming a vertex past the end. Each must end with its message, no
// crash, and nothing that was there before lost.
#include "base/VorError.h"
#include "project/TTarvo_Application.h"
#include "support/FaultSupport.h"
#include "support/RecordingHost.h"
#include "support/SampleFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tarvo_test::FileSizeLimit;
using tarvo_test::ReadFileBytes;
using tarvo_test::ReadOnlyFolder;
using tarvo_test::TestTempDir;
using tarvo_test::TmpfsMount;
using tarvo_test::WriteFileBytes;

const std::string kProgramData = std::string(TARVO_SOURCE_DIR) + "/data";

// Every file name in dir, sorted.
std::vector<std::string> FilesIn(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const TVorError& e) {
        return e.what();
    }
    return "(no error)";
}

struct Sample {
    fs::path dir;
    std::string base;
    std::string Frame(int n) const { return (dir / tarvo_test::SampleFrameName(n)).string(); }
};

Sample MakeSmallSample(const fs::path& dir, int frames = 4)
{
    return {dir, MakeSample(dir.string(), "--vertices 40 --frames " + std::to_string(frames))};
}

// A test name part from a case name: letters and digits, words joined in camel case.
template <typename Case> std::string CaseName(const testing::TestParamInfo<Case>& param)
{
    std::string name;
    bool upper = true;
    for (const char* p = param.param.name; *p; ++p) {
        const char c = *p;
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}

std::string DatOf(const std::string& obj)
{
    return obj.substr(0, obj.size() - 4) + ".dat";
}

// Frames 1 and 3 are fine, frame 2 fails in the way the case prepares; frame 1 stays stored,
// frame 3 is never read, and no vertex data file of frame 2 appears unless the case says so.
struct FrameFault {
    // A read-only folder and a damaged data file are no failures: the fault table's rows.
    enum class Way { FileSizeLimit, FullTmpfs, CutObj, DatIsFolder };
    const char* name;
    Way way;
};
const FrameFault kFrameFaults[] = {
    {"file size limit", FrameFault::Way::FileSizeLimit},
    {"full tmpfs", FrameFault::Way::FullTmpfs},
    {"obj cut mid-line", FrameFault::Way::CutObj},
    {"dat is a folder", FrameFault::Way::DatIsFolder},
};
// Test names show the case by its name.
void PrintTo(const FrameFault& c, std::ostream* out)
{
    *out << c.name;
}
class AFailingFrame : public testing::TestWithParam<FrameFault> {};

TEST_P(AFailingFrame, KeepsTheFramesBeforeIt)
{
    using Way = FrameFault::Way;
    {
        const FrameFault& c = GetParam();
        const fs::path root = TestTempDir() / std::to_string(int(c.way));
        const Sample sample = MakeSmallSample(root / "sample");
        RecordingHost host;
        TTarvo_Application app(host);
        app.LoadBaseMesh(sample.base);
        // Frame 1 converted beforehand: later it is read from its data file, not written.
        app.ConvertObjFrames({sample.Frame(1)});
        const std::string goodDat = ReadFileBytes(DatOf(sample.Frame(1)));

        const fs::path other = root / "other";
        fs::create_directories(other);
        std::string frame2 = (other / "walk_2.obj").string();
        fs::copy_file(sample.Frame(2), frame2);
        std::string expected;
        std::unique_ptr<FileSizeLimit> limit;
        std::unique_ptr<TmpfsMount> tmpfs;
        bool datExpected = false;
        switch (c.way) {
        case Way::FileSizeLimit:
            limit = std::make_unique<FileSizeLimit>(100);
            ASSERT_TRUE(limit->Active());
            expected = "Cannot write the vertex data file " + DatOf(frame2) + ": File too large";
            break;
        case Way::FullTmpfs: {
            fs::remove_all(other);
            tmpfs = std::make_unique<TmpfsMount>(other, "size=256k");
            if (!tmpfs->Mounted()) {
                GTEST_SKIP() << "tmpfs cannot be mounted here";
            }
            fs::copy_file(sample.Frame(2), frame2);
            tarvo_test::FillUp(other);
            expected =
                "Cannot write the vertex data file " + DatOf(frame2) + ": No space left on device";
            break;
        }
        case Way::CutObj: {
            const std::string text = ReadFileBytes(frame2);
            const std::size_t middle = text.find("\nv ", text.size() / 4);
            WriteFileBytes(frame2, text.substr(0, middle + 4)); // ends in "v " + one digit
            expected = "The selected morph(s) do not match the base mesh: " + frame2 + " has ";
            datExpected = true; // written before the count is compared
            break;
        }
        case Way::DatIsFolder:
            fs::create_directory(DatOf(frame2));
            // Not a data file, so the OBJ file is converted, and the result cannot take its place.
            expected = "Cannot replace the vertex data file " + DatOf(frame2) + ": Is a directory";
            break;
        }
        const std::vector<std::string> before = FilesIn(other);
        const std::string message = ErrorOf([&] {
            app.ConvertObjFrames({sample.Frame(1), frame2, sample.Frame(3)});
        });
        limit.reset();
        // Where the text goes on with a count or the system's reason, its start is fixed.
        if (c.way == Way::CutObj)
            EXPECT_TRUE(message.starts_with(expected)) << message;
        else
            EXPECT_EQ(message, expected);
        ASSERT_GE(app.Frames.size(), 2u);
        EXPECT_NE(app.Frame(1), nullptr);
        EXPECT_EQ(app.Frames.size(), 2u) << "frame 2 or 3 stored";
        EXPECT_EQ(ReadFileBytes(DatOf(sample.Frame(1))), goodDat);
        EXPECT_FALSE(fs::exists(DatOf(sample.Frame(3))));
        std::vector<std::string> after = FilesIn(other);
        if (!datExpected) {
            EXPECT_EQ(after, before) << "a file left behind";
        } else {
            EXPECT_TRUE(fs::is_regular_file(DatOf(frame2)));
        }
    }
}
INSTANTIATE_TEST_SUITE_P(FrameFaults, AFailingFrame, testing::ValuesIn(kFrameFaults),
                         CaseName<FrameFault>);

// A vertex data file cut at every length loads only whole: every shorter cut is refused with
// a message naming the file, and the frame stored before it stays.
TEST(FrameFaults, VertexDataFileCutAtEveryLength)
{
    const fs::path dir = TestTempDir();
    const Sample sample = MakeSmallSample(dir / "sample", 3);
    RecordingHost host;
    TTarvo_Application app(host);
    app.LoadBaseMesh(sample.base);
    app.ConvertObjFrames({sample.Frame(1), sample.Frame(2)});
    const std::string full = ReadFileBytes(DatOf(sample.Frame(2)));
    ASSERT_EQ(full.size(), 4u + 12u * uint32_t(app.BaseObject()->Vertices.Count()));
    const std::string cut = (dir / "cut_2.dat").string();
    for (std::size_t length = 0; length <= full.size(); ++length) {
        SCOPED_TRACE(length);
        app.ClearFrames();
        WriteFileBytes(cut, full.substr(0, length));
        const std::string message = ErrorOf([&] {
            app.LoadDatFrames({DatOf(sample.Frame(1)), cut});
        });
        ASSERT_NE(app.Frame(1), nullptr);
        if (length == full.size()) {
            EXPECT_EQ(message, "(no error)");
            ASSERT_NE(app.Frame(2), nullptr);
            EXPECT_EQ(app.Frame(2)->Objects.front()->Vertices.Count(),
                      app.BaseObject()->Vertices.Count());
        } else {
            EXPECT_NE(message.find(cut), std::string::npos) << message;
            EXPECT_EQ(app.Frame(2), nullptr);
        }
    }
}

// Saving over a good vertex data file on a disk that fills up leaves the good file whole and
// no temporary file beside it.
struct DiskFault {
    const char* name;
    bool tmpfs; // a full tmpfs, else a file size limit
};
const DiskFault kDiskFaults[] = {{"file size limit", false}, {"full tmpfs", true}};
// Test names show the case by its name.
void PrintTo(const DiskFault& c, std::ostream* out)
{
    *out << c.name;
}
class AGoodVertexDataFile : public testing::TestWithParam<DiskFault> {};

TEST_P(AGoodVertexDataFile, IsNeverReplacedByADamagedOne)
{
    const fs::path dir = TestTempDir();
    TVorMeshObject good;
    good.Vertices.SetCount(3);
    *good.Vertices.At(1) = {1, 2, 3};
    TVorMeshObject bigger;
    bigger.Vertices.SetCount(5000);

    struct Target {
        fs::path dir;
        std::unique_ptr<TmpfsMount> mount;
    };
    Target t{dir / "target", nullptr};
    if (GetParam().tmpfs) t.mount = std::make_unique<TmpfsMount>(t.dir, "size=32k");
    {
        fs::create_directories(t.dir);
        if (t.mount && !t.mount->Mounted()) GTEST_SKIP() << "tmpfs cannot be mounted here";
        const std::string path = (t.dir / "walk_1.dat").string();
        good.SaveVertices(path);
        const std::string before = ReadFileBytes(path);
        std::string message;
        {
            FileSizeLimit limit(t.mount ? RLIM_INFINITY : 1000);
            message = ErrorOf([&] { bigger.SaveVertices(path); });
        }
        EXPECT_TRUE(message.starts_with("Cannot write the vertex data file " + path)) << message;
        EXPECT_EQ(ReadFileBytes(path), before);
        EXPECT_EQ(FilesIn(t.dir), std::vector<std::string>{"walk_1.dat"});
    }
}
INSTANTIATE_TEST_SUITE_P(FrameFaults, AGoodVertexDataFile, testing::ValuesIn(kDiskFaults),
                         CaseName<DiskFault>);

// A small project ready to export: the generated sample with two frames, welded.
void LoadProject(TTarvo_Application& app, const Sample& sample)
{
    app.StartDirectory = kProgramData;
    app.LoadBaseMesh(sample.base);
    app.Weld(0.0001f);
    app.ConvertObjFrames({sample.Frame(1), sample.Frame(2)});
}

// The export into a folder that refuses files, onto a full disk, or onto /dev/full: the message
// of the step that failed, and on disk only what that step leaves.
struct ExportFault {
    enum class Way { ReadOnly, SizeLimitLibrary, FullTmpfs, LibraryDevFull, ScriptDevFull };
    const char* name;
    Way way;
    std::string message; // "<dir>" stands for the export folder
    std::vector<std::string> left;
    int progress = 1; // how far the bar came; it is back at rest after the failure
};
using Way = ExportFault::Way;
const ExportFault kExportFaults[] = {
    {"read-only folder", Way::ReadOnly, "Cannot open the file <dir>/walk.mat: <read-only>", {}},
    {"library past the size limit",
     Way::SizeLimitLibrary,
     "Cannot write the file <dir>/walk.mat: File too large",
     {}},
    {"library on a full tmpfs",
     Way::FullTmpfs,
     "Cannot write the file <dir>/walk.mat: No space left on device",
     {"filler"}},
    // A link at an output name is replaced by the new file, never written through.
    // Both succeed: the bar runs to its end (the base and three key frames).
    {"library on /dev/full",
     Way::LibraryDevFull,
     "(no error)",
     {"walk.mat", "walk.ms", "walk_0.3ds"},
     4},
    {"script on /dev/full",
     Way::ScriptDevFull,
     "(no error)",
     {"walk.mat", "walk.ms", "walk_0.3ds"},
     4},
};
// Test names show the case by its name.
void PrintTo(const ExportFault& c, std::ostream* out)
{
    *out << c.name;
}
class FailedExport : public testing::TestWithParam<ExportFault> {};

TEST_P(FailedExport, LeavesWhatItShould)
{
    const std::string library = ReadFileBytes(kProgramData + "/Data/Data01");
    {
        const ExportFault& c = GetParam();
        const fs::path root = TestTempDir() / std::to_string(int(c.way));
        const Sample sample = MakeSmallSample(root / "sample", 3);
        const fs::path out = root / "out";
        fs::create_directories(out);
        RecordingHost host;
        TTarvo_Application app(host);
        LoadProject(app, sample);

        std::unique_ptr<ReadOnlyFolder> readOnly;
        std::unique_ptr<TmpfsMount> tmpfs;
        rlim_t limit = RLIM_INFINITY;
        switch (c.way) {
        case Way::ReadOnly:
            readOnly = std::make_unique<ReadOnlyFolder>(out);
            if (!readOnly->Ready()) {
                GTEST_SKIP() << "no read-only folder can be made here";
            }
            break;
        case Way::SizeLimitLibrary:
            limit = library.size() / 2;
            break;
        case Way::FullTmpfs:
            fs::remove_all(out);
            tmpfs = std::make_unique<TmpfsMount>(out, "size=64k");
            if (!tmpfs->Mounted()) {
                GTEST_SKIP() << "tmpfs cannot be mounted here";
            }
            tarvo_test::FillUp(out);
            break;
        case Way::LibraryDevFull:
            fs::create_symlink("/dev/full", out / "walk.mat");
            break;
        case Way::ScriptDevFull:
            fs::create_symlink("/dev/full", out / "walk.ms");
            break;
        }
        std::string message;
        {
            FileSizeLimit sizeLimit(limit);
            message = ErrorOf([&] { app.ExportTransport((out / "walk.ms").string()); });
        }
        std::string expected = c.message;
        if (auto at = expected.find("<dir>"); at != std::string::npos)
            expected.replace(at, 5, out.string());
        // Root is stopped by a read-only mount, anybody else by the folder's permissions.
        if (auto at = expected.find("<read-only>"); at != std::string::npos)
            expected.replace(at, 11,
                             ::geteuid() == 0 ? "Read-only file system" : "Permission denied");
        EXPECT_EQ(message, expected);
        for (const char* name : {"walk.mat", "walk.ms", "walk_0.3ds"})
            EXPECT_FALSE(fs::is_symlink(out / name)) << name << " written through";
        const std::vector<int> steps = host.ProgressSteps();
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(*std::max_element(steps.begin(), steps.end()), c.progress);
        EXPECT_EQ(host.ProgressPosition(), 0);
        EXPECT_EQ(FilesIn(out), c.left);
        // The frames survive a failed export, ready for another try.
        EXPECT_NE(app.Frame(1), nullptr);
        EXPECT_NE(app.Frame(2), nullptr);
    }
}
INSTANTIATE_TEST_SUITE_P(ExportFaults, FailedExport, testing::ValuesIn(kExportFaults),
                         CaseName<ExportFault>);

// A library name that is a folder: the base mesh loads with the default materials that its
// "usemtl" lines made.
TEST(BaseMeshFaults, MaterialLibraryThatIsAFolder)
{
    const fs::path dir = TestTempDir();
    WriteFileBytes((dir / "walk_0.obj").string(),
                   "mtllib walk.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl skin\nf 1 2 3\n");
    fs::create_directory(dir / "walk.mtl");
    RecordingHost host;
    TTarvo_Application app(host);
    app.LoadBaseMesh((dir / "walk_0.obj").string());
    EXPECT_EQ(app.BaseMeshLoaded, 1);
    ASSERT_EQ(app.Model->Materials.Count(), 1);
    EXPECT_EQ(app.Model->Materials.At(0)->Name, "skin");
    // The materials go on without the library, and the user is told why.
    const auto messages = host.Texts(RecordingHost::Kind::Message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "The material library " + (dir / "walk.mtl").string() + " named by " +
                               (dir / "walk_0.obj").string() +
                               " cannot be read (Is a directory): its materials have no colours "
                               "and no textures");
}

// 200,000 vertices and one face naming vertex 200,001: the validation's message, no mesh left
// loaded (so no command runs on it), and a later good mesh loads normally.
TEST(BaseMeshFaults, FaceNamingTheVertexPastTheEnd)
{
    const fs::path dir = TestTempDir();
    std::string text;
    text.reserve(200000 * 12);
    for (int i = 0; i < 200000; ++i)
        text += "v " + std::to_string(i % 977) + " " + std::to_string(i / 977) + " 0\n";
    text += "f 1 2 3\nf 199999 200000 200001\nf 4 5 6\n";
    const std::string path = (dir / "big_0.obj").string();
    WriteFileBytes(path, text);
    RecordingHost host;
    TTarvo_Application app(host);
    EXPECT_EQ(ErrorOf([&] { app.LoadBaseMesh(path); }),
              "The base mesh contains a face with an invalid vertex 200001 (line 200002 of " +
                  path + ")");
    EXPECT_EQ(app.BaseMeshLoaded, 0);
    EXPECT_EQ(ErrorOf([&] { app.RequireMesh(); }), "There is no mesh loaded or it is invalid");

    const Sample sample = MakeSmallSample(dir / "sample", 2);
    app.LoadBaseMesh(sample.base);
    EXPECT_EQ(app.BaseMeshLoaded, 1);
}

} // namespace
