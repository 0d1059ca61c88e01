// Frame loading: numbering from file names, the vertex data files, the failure paths.
#include "support/ProjectFixture.h"

#include "base/VorError.h"
#include "project/DrawnFrame.h"
#include "project/FrameFiles.h"
#include "project/FrameRead.h"
#include "project/WindowCommands.h"

#include <chrono>

#include <fcntl.h>
#include <sys/stat.h>

using namespace project_test;

namespace {

constexpr const char* kConverted =
    "The OBJ files that you selected have been converted to small DAT files. You may discard "
    "the OBJ files, leaving only one (for your base mesh) when you see fit.";

TEST_F(ProjectTest, FrameNumbersAndNamesComeFromTheFileName)
{
    struct Case {
        const char* file;
        int number;
        const char* frameName;
    };
    const Case cases[] = {
        {"My_Figure_0012.obj", 12, "Figure_0012"},
        {"shot.obj", 0, "Figure_shot"},
        {"12.obj", 12, "Figure_12"},
        {"walk_7b.obj", 7, "Figure_7b"},
        {"walk_+3.obj", 3, "Figure_+3"},
        {"walk12.obj", 12, "Figure_12"},
        {"walk.0013.obj", 13, "Figure_0013"},
        {"walk_000001.obj", 1, "Figure_000001"},
    };
    LoadQuad();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        app.ConvertObjFrames({Frame(c.file, 0.5f)});
        const TVorMesh* frame = app.Frame(c.number);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->FrameNumber, c.number);
        EXPECT_EQ(frame->FileName, c.file);
        EXPECT_EQ(frame->FrameName, c.frameName);
        EXPECT_EQ(frame->Objects.front()->Name, c.frameName);
        EXPECT_EQ(frame->KeyFrame, 1);
    }

    // A vertex data file picked directly: 0005.dat is frame 5.
    const std::string dat = PathOf("0005.dat");
    app.Frame(12)->Objects.front()->SaveVertices(dat);
    app.SetName("Walk");
    app.LoadDatFrames({dat});
    ASSERT_NE(app.Frame(5), nullptr);
    EXPECT_EQ(app.Frame(5)->FrameName, "Walk_0005");
    EXPECT_EQ(app.Frame(5)->FileName, "0005.dat");
}

// The names that posing programs and today's 3D suites give the frames of an animation.
TEST(FrameFileNameTest, NumberAndNumberTextOfEachNamingForm)
{
    struct Case {
        const char* path;
        int64_t number;
        const char* numberText;
    };
    const Case cases[] = {
        // A number after the last underscore, read as before.
        {"walk_12.obj", 12, "12"},
        {"/a/My_Figure_0012.obj", 12, "0012"},
        {"12.obj", 12, "12"},
        {"0005.dat", 5, "0005"},
        {"walk_7b.obj", 7, "7b"},
        {"walk_+3.obj", 3, "+3"},
        {"walk_-3.obj", -3, "-3"},
        {"walk_ 4.obj", 4, " 4"},
        {"take_2.v1.obj", 2, "2.v1"},
        // No number there: the digits at the end of the name.
        {"walk12.obj", 12, "12"},
        {"walk.0012.obj", 12, "0012"},
        {"walk_000001.obj", 1, "000001"},
        {"Walk_v0012.obj", 12, "0012"},
        {"dir_9/walk30.OBJ", 30, "30"},
        {"walk.1001.obj", 1001, "1001"},
        // No digits at all: frame 0, the text kept.
        {"shot.obj", 0, "shot"},
        {"walk_.obj", 0, ""},
        {"walk_-.obj", 0, "-"},
        {"walk12", 0, ""}, // no extension: the name part is empty
        {"walk_99999999999999999999.obj", int64_t{1} << 40, "99999999999999999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const FrameFileName name = ParseFrameFileName(c.path);
        EXPECT_GE(name.number, c.number); // saturated numbers only need to be out of range
        EXPECT_LE(name.number, c.number < (int64_t{1} << 40) ? c.number : INT64_MAX);
        EXPECT_EQ(name.numberText, c.numberText);
    }
}

// A suite's walk1.obj ... walk30.obj are thirty frames, not one frame 0 read thirty times.
TEST_F(ProjectTest, FramesNumberedWithoutUnderscoreLoadAtTheirNumbers)
{
    LoadQuad();
    std::vector<std::string> files;
    for (int i = 1; i <= 30; ++i)
        files.push_back(Frame("walk" + std::to_string(i) + ".obj", float(i)));
    app.ConvertObjFrames(files);
    ASSERT_EQ(app.Frames.size(), 31u);
    EXPECT_EQ(app.Frame(0), nullptr);
    for (int i = 1; i <= 30; ++i) {
        ASSERT_NE(app.Frame(i), nullptr) << i;
        EXPECT_FLOAT_EQ(app.Frame(i)->Objects[0]->Vertices.At(0)->x, float(i));
    }
    EXPECT_TRUE(app.ReplacedFrames.empty());
}

TEST_F(ProjectTest, StoredFrameSharesTheBaseTopologyAndGetsNormalsOnlyWhenDrawn)
{
    LoadQuad();
    app.ConvertObjFrames({Frame("walk_2.obj", 3.0f)});
    ASSERT_EQ(app.Frames.size(), 3u);
    EXPECT_EQ(app.Frames[0], nullptr);
    EXPECT_EQ(app.Frames[1], nullptr);
    EXPECT_EQ(FrameListRows(app),
              (std::vector<std::string>{"0    [Empty]", "1    [Empty]", "2    [ON]"}));

    const TVorMesh& frame = *app.Frame(2);
    ASSERT_EQ(frame.Objects.size(), 1u);
    const TVorMeshObject& object = *frame.Objects[0];
    EXPECT_EQ(object.Vertices.Count(), 4);
    EXPECT_FLOAT_EQ(object.Vertices.At(1)->x, 4.0f);
    EXPECT_EQ(object.Faces.Count(), 0);
    EXPECT_EQ(object.Maps.Count(), 0);
    EXPECT_EQ(object.VertexFaces, nullptr);
    EXPECT_FLOAT_EQ(object.BoundsMin.x, 3.0f);
    EXPECT_EQ(object.Normals, nullptr);
    EnsureDrawnNormals(app, 2);
    ASSERT_NE(object.Normals, nullptr);
    ASSERT_EQ(object.Normals->Count(), 4);
    // The quad's faces wind so that (p1 - p2) x (p0 - p1) points down z.
    for (int v = 0; v < 4; ++v)
        EXPECT_FLOAT_EQ(object.Normals->At(v)->z, -1.0f) << v;
    EXPECT_EQ(frame.FrameNumber, 2);
}

TEST_F(ProjectTest, ConversionStepsTheProgressBarAndEndsWithTheNote)
{
    LoadQuad();
    app.ConvertObjFrames({Frame("walk_0.obj", 0), Frame("walk_1.obj", 1), Frame("walk_2.obj", 2)});
    const auto ranges = host.Of(Kind::ProgressRange);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].first, 0);
    EXPECT_EQ(ranges[0].second, 3);
    EXPECT_EQ(host.ProgressSteps(), (std::vector<int>{0, 1, 2, 0}));
    EXPECT_EQ(host.Count(Kind::Repaint), 3u);
    const auto notes = host.Of(Kind::Note);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].caption, "Note...");
    EXPECT_EQ(notes[0].text, kConverted);
    EXPECT_EQ(host.Events.back().kind, Kind::Note);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::filesystem::exists(PathOf("walk_" + std::to_string(i) + ".dat")));

    // The same files as vertex data: no note.
    host.Clear();
    app.LoadDatFrames({PathOf("walk_0.dat"), PathOf("walk_1.dat")});
    EXPECT_EQ(host.ProgressSteps(), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(host.Count(Kind::Note), 0u);
    EXPECT_EQ(app.Frame(1)->FileName, "walk_1.dat");
}

TEST_F(ProjectTest, FramesWithTheSameNumberReplaceEachOther)
{
    LoadQuad();
    app.ConvertObjFrames({Frame("walk_1.obj", 1.0f), Frame("walk_01.obj", 5.0f)});
    ASSERT_EQ(app.Frames.size(), 2u);
    EXPECT_EQ(app.Frame(1)->FileName, "walk_01.obj");
    EXPECT_FLOAT_EQ(app.Frame(1)->Objects[0]->Vertices.At(0)->x, 5.0f);
    ASSERT_EQ(app.ReplacedFrames.size(), 1u);
    EXPECT_EQ(app.ReplacedFrames[0].Path, PathOf("walk_1.obj"));
    EXPECT_EQ(app.ReplacedFrames[0].By, PathOf("walk_01.obj"));
    EXPECT_EQ(app.ReplacedFrames[0].FrameNumber, 1);

    // A later load that stores frame 1 again replaces it knowingly: nothing to report.
    app.ConvertObjFrames({Frame("walk_1.obj", 2.0f)});
    EXPECT_TRUE(app.ReplacedFrames.empty());
}

// The window's Load says which files were replaced: one message box after the load, at most
// ten files listed, also when a later file fails.
TEST_F(ProjectTest, LoadCommandListsTheReplacedFiles)
{
    LoadQuad();
    std::vector<std::string> files;
    for (int i = 0; i < 12; ++i) {
        files.push_back(Frame("a_" + std::to_string(i) + ".obj", 0));
        files.push_back(
            Frame("b_" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".obj", 1));
    }
    LoadFramesCommand(app, files);
    const auto messages = host.Texts(Kind::Message);
    ASSERT_EQ(messages.size(), 1u);
    std::string expected = "Some of the picked files have the same frame number; the file read "
                           "last was kept. These files were replaced:";
    for (int i = 0; i < 10; ++i)
        expected += "\n" + PathOf("a_" + std::to_string(i) + ".obj") + " (frame " +
                    std::to_string(i) + ", replaced by " +
                    PathOf("b_" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".obj") +
                    ")";
    expected += "\nand 2 more";
    EXPECT_EQ(messages[0], expected);
    EXPECT_EQ(host.Events.back().kind, Kind::Message); // after the conversion note

    host.Clear();
    app.ClearFrames();
    const std::vector<std::string> failing = {Frame("c_0.obj", 0), Frame("c_00.obj", 1),
                                              Write("c_1.obj", QuadFrameObj(0, 3))};
    ExpectError([&] { LoadFramesCommand(app, failing); }, MismatchMessage(failing[2], 3, 4));
    ASSERT_EQ(host.Count(Kind::Message), 1u);
    EXPECT_NE(host.Texts(Kind::Message)[0].find(PathOf("c_0.obj") + " (frame 0"),
              std::string::npos);

    host.Clear();
    LoadFramesCommand(app, {Frame("c_5.obj", 0)});
    EXPECT_EQ(host.Count(Kind::Message), 0u);
}

// Frames counted from a first frame: the file numbered F is frame 0, a lower number is
// refused with the file's name, the largest number moves up with F.
TEST_F(ProjectTest, FramesAreCountedFromTheFirstFrame)
{
    LoadQuad();
    app.FirstFrame = 1001;
    app.SetName("Walk");
    app.ConvertObjFrames({Frame("walk.1001.obj", 1.0f), Frame("walk.1003.obj", 3.0f)});
    ASSERT_EQ(app.Frames.size(), 3u);
    EXPECT_FLOAT_EQ(app.Frame(0)->Objects[0]->Vertices.At(0)->x, 1.0f);
    EXPECT_EQ(app.Frame(0)->FrameNumber, 0);
    EXPECT_EQ(app.Frame(0)->FrameName, "Walk_1001"); // the digits of the file name
    EXPECT_EQ(app.Frame(1), nullptr);
    EXPECT_EQ(app.Frame(2)->FrameNumber, 2);

    const std::string low = Frame("walk.1000.obj", 0);
    ExpectError([&] { app.ConvertObjFrames({low}); },
                "The frame number 1000 of the file " + low + " is below the first frame 1001");
    const std::string high = Frame("walk_1001002.obj", 0);
    ExpectError([&] { app.ConvertObjFrames({high}); },
                "The frame number 1001002 of the file " + high +
                    " is too large; frame numbers go up to 1001001");
    EXPECT_EQ(app.Frames.size(), 3u);
    EXPECT_EQ(FirstFrameLabelText(app), "First frame: 1001");
    app.FirstFrame = 0;
    EXPECT_EQ(FirstFrameLabelText(app), "");
}

// Before the first load the window asks whether to count from the lowest picked number.
TEST_F(ProjectTest, TheFirstLoadAsksForTheFirstFrame)
{
    const std::string question =
        "The files start at frame 1. Start at frame 1: file 1 becomes frame 0 of the animation. "
        "Keep the numbers: every file keeps its number and frame 0 stays empty, which Auto "
        "Optimize refuses.";
    LoadQuad();
    const std::vector<std::string> files = {Frame("walk3.obj", 3), Frame("walk1.obj", 1),
                                            Frame("walk2.obj", 2)};
    host.AnswerConfirm(false);
    LoadFramesCommand(app, files);
    ASSERT_EQ(host.Texts(Kind::Confirm), std::vector<std::string>{question});
    EXPECT_EQ(app.FirstFrame, 0);
    EXPECT_EQ(app.Frames.size(), 4u); // today's numbering: row 0 empty

    // Frames stored already: no question, the numbering stays.
    host.Clear();
    LoadFramesCommand(app, files);
    EXPECT_EQ(host.Count(Kind::Confirm), 0u);

    app.ClearFrames();
    host.Clear();
    host.AnswerConfirm(true);
    LoadFramesCommand(app, files);
    ASSERT_EQ(host.Texts(Kind::Confirm), std::vector<std::string>{question});
    EXPECT_EQ(host.Of(Kind::Confirm)[0].caption, "Confirm...");
    EXPECT_EQ(app.FirstFrame, 1);
    ASSERT_EQ(app.Frames.size(), 3u);
    EXPECT_FLOAT_EQ(app.Frame(0)->Objects[0]->Vertices.At(0)->x, 1.0f);

    // A sequence that starts at 0 asks nothing and counts from 0 again.
    app.ClearFrames();
    host.Clear();
    LoadFramesCommand(app, {Frame("walk0.obj", 0)});
    EXPECT_EQ(host.Count(Kind::Confirm), 0u);
    EXPECT_EQ(app.FirstFrame, 0);
}

// Moves a file's modification time to that of another file plus seconds, so tests of the
// data file's age never depend on the clock's resolution.
void SetModifiedRelativeTo(const std::string& path, const std::string& other, int seconds)
{
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(other) +
                                               std::chrono::seconds(seconds));
}

// The data file's modification time set to seconds after the OBJ file's status change (which
// is never before its modification): a data file as new as both times of its OBJ file.
void SetDataFileAfter(const std::string& dat, const std::string& obj, int seconds)
{
    struct stat info {};
    ASSERT_EQ(::stat(obj.c_str(), &info), 0);
    timespec times[2] = {info.st_ctim, info.st_ctim};
    times[0].tv_sec += seconds;
    times[1].tv_sec += seconds;
    ASSERT_EQ(::utimensat(AT_FDCWD, dat.c_str(), times, 0), 0);
}

TEST_F(ProjectTest, AVertexDataFileNoOlderThanItsObjIsUsedInsteadOfIt)
{
    LoadQuad();
    app.ConvertObjFrames({Frame("walk_5.obj", 9.0f)});
    // The OBJ file now holds something else entirely, but it is older (or as old) in both its
    // modification and its status change: the data file wins and the OBJ file is not read.
    for (const int age : {10, 0}) {
        SCOPED_TRACE(age);
        Write("walk_5.obj", "not an obj file\n");
        SetDataFileAfter(PathOf("walk_5.dat"), PathOf("walk_5.obj"), age);
        app.ConvertObjFrames({PathOf("walk_5.obj")});
        const TVorMesh& frame = *app.Frame(5);
        EXPECT_EQ(frame.FileName, "walk_5.dat");
        EXPECT_FLOAT_EQ(frame.Objects[0]->Vertices.At(0)->x, 9.0f);
    }
}

// A sequence exported again in place: the data files of the earlier take are older than the
// OBJ files and are replaced by the new take, which is what the frames then show.
TEST_F(ProjectTest, AnOlderVertexDataFileIsConvertedAgain)
{
    LoadQuad();
    app.ConvertObjFrames({Frame("walk_5.obj", 9.0f)});
    Frame("walk_5.obj", 2.0f);
    SetModifiedRelativeTo(PathOf("walk_5.obj"), PathOf("walk_5.dat"), 1);
    app.ConvertObjFrames({PathOf("walk_5.obj")});
    EXPECT_EQ(app.Frame(5)->FileName, "walk_5.obj");
    EXPECT_FLOAT_EQ(app.Frame(5)->Objects[0]->Vertices.At(0)->x, 2.0f);
    TVorMeshObject written;
    written.LoadVertices(PathOf("walk_5.dat"));
    EXPECT_FLOAT_EQ(written.Vertices.At(0)->x, 2.0f);

    // The data file is the frame's whole record once the OBJ file is discarded.
    std::filesystem::remove(PathOf("walk_5.obj"));
    app.LoadDatFrames({PathOf("walk_5.dat")});
    EXPECT_FLOAT_EQ(app.Frame(5)->Objects[0]->Vertices.At(0)->x, 2.0f);
}

TEST_F(ProjectTest, MismatchedFrameIsDroppedButLeavesItsDataFile)
{
    LoadQuad();
    const std::string path = Write("walk_3.obj", QuadFrameObj(0, 3));
    ExpectError([&] { app.ConvertObjFrames({path}); }, MismatchMessage(path, 3, 4));
    EXPECT_TRUE(app.Frames.empty());
    EXPECT_TRUE(std::filesystem::exists(PathOf("walk_3.dat")));
    EXPECT_EQ(host.Count(Kind::Note), 0u);
    EXPECT_EQ(host.ProgressSteps(), (std::vector<int>{0, 0})); // the bar goes back to rest

    // Picking it again fails the same way, now read from the data file, and the message still
    // names the file picked.
    Write("walk_3.obj", "garbage\n");
    SetDataFileAfter(PathOf("walk_3.dat"), path, 1);
    ExpectError([&] { app.ConvertObjFrames({path}); }, MismatchMessage(path, 3, 4));
    EXPECT_TRUE(app.Frames.empty());

    // Once the OBJ file is fixed it is newer than the refused frame's data file and loads.
    Frame("walk_3.obj", 4.0f);
    SetModifiedRelativeTo(path, PathOf("walk_3.dat"), 1);
    app.ConvertObjFrames({path});
    ASSERT_NE(app.Frame(3), nullptr);
    EXPECT_FLOAT_EQ(app.Frame(3)->Objects[0]->Vertices.At(0)->x, 4.0f);
}

TEST_F(ProjectTest, AMissingFileEndsTheLoopThere)
{
    LoadQuad();
    const std::string missing = PathOf("walk_1.obj");
    ExpectError(
        [&] {
            app.ConvertObjFrames({Frame("walk_0.obj", 0), missing, Frame("walk_2.obj", 2)});
        },
        "The file " + missing + " does not exist");
    EXPECT_EQ(app.Frames.size(), 1u);
    EXPECT_NE(app.Frame(0), nullptr);
    EXPECT_FALSE(std::filesystem::exists(PathOf("walk_2.dat")));
    EXPECT_EQ(host.Count(Kind::Note), 0u);
    EXPECT_EQ(host.ProgressSteps(), (std::vector<int>{0, 1, 0})); // back to rest after the error

    const std::string missingDat = PathOf("walk_9.dat");
    ExpectError([&] { app.LoadDatFrames({missingDat}); },
                "The file " + missingDat + " does not exist");
}

TEST_F(ProjectTest, FrameWithoutVerticesReportsTheReadersErrorAndWritesNoDataFile)
{
    LoadQuad();
    ExpectError([&] { app.ConvertObjFrames({Write("walk_4.obj", "# empty\n")}); },
                PathOf("walk_4.obj") + ": This OBJ file has no vertices!");
    EXPECT_FALSE(std::filesystem::exists(PathOf("walk_4.dat")));
    EXPECT_TRUE(app.Frames.empty());
}

// A frame number the list cannot hold, or a negative one, is refused with the file's name
// before anything is stored.
TEST_F(ProjectTest, FrameNumbersOutsideTheListAreRefused)
{
    LoadQuad();
    app.ConvertObjFrames({Frame("take_3.obj", 0)});
    struct Case {
        const char* file;
        const char* message; // followed by the path
    };
    const std::string tooLarge = " is too large; frame numbers go up to 1000000";
    const Case cases[] = {
        {"take_20261221.obj", "The frame number 20261221 of the file "},
        {"take_99999999999999999999.obj", "The frame number 99999999999999999999 of the file "},
        {"take_1000001.obj", "The frame number 1000001 of the file "},
        {"take_-3.obj", "The frame number -3 of the file "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = Frame(c.file, 0);
        const bool negative = std::string(c.file).find('-') != std::string::npos;
        ExpectError([&] { app.ConvertObjFrames({path}); },
                    c.message + path +
                        (negative ? " is negative; frame numbers start at 0" : tooLarge));
        EXPECT_EQ(app.Frames.size(), 4u);
    }
    // The largest number allowed is stored.
    app.ConvertObjFrames({Frame("take_1000000.obj", 0)});
    EXPECT_EQ(app.Frames.size(), 1000001u);
    EXPECT_NE(app.Frame(1000000), nullptr);
}

TEST_F(ProjectTest, DataFileNameReplacesOnlyTheFilesOwnExtension)
{
    LoadQuad();
    std::filesystem::create_directories(dir / "take.v2");
    app.ConvertObjFrames({Frame("take.v2/walk_1.obj", 0), Frame("take.v2/walk_2", 0)});
    EXPECT_TRUE(std::filesystem::exists(dir / "take.v2" / "walk_1.dat"));
    // Without an extension the data file is appended; the base name is empty, so frame 0.
    EXPECT_TRUE(std::filesystem::exists(dir / "take.v2" / "walk_2.dat"));
    EXPECT_EQ(app.Frames.size(), 2u);
    ASSERT_NE(app.Frame(0), nullptr);
    EXPECT_EQ(app.Frame(0)->FrameName, "Figure_");
}

TEST_F(ProjectTest, FramesLoadedBeforeAWeldKeepMatching)
{
    LoadQuad();
    app.ConvertObjFrames({Frame("walk_1.obj", 0)});
    app.Weld(2.0f);
    app.ConvertObjFrames({Frame("walk_2.obj", 1)});
    EXPECT_EQ(app.Frames.size(), 3u);
    EnsureDrawnNormals(app, 2);
    ASSERT_NE(app.Frame(2)->Objects[0]->Normals, nullptr);
    EXPECT_EQ(app.Frame(2)->Objects[0]->Normals->Count(), 4);
}

} // namespace

namespace {

TEST_F(ProjectTest, FrameWhoseDataFileCannotBeWrittenIsNotStored)
{
    LoadQuad();
    std::filesystem::create_directories(dir / "walk_1.dat"); // in the way of the data file
    const std::string path = Frame("walk_1.obj", 0);
    EXPECT_THROW(app.ConvertObjFrames({path}), TVorError);
    EXPECT_TRUE(app.Frames.empty());
    EXPECT_EQ(host.Count(Kind::Note), 0u);
}

TEST_F(ProjectTest, NamingAFrameWithoutObjectsFails)
{
    TVorMesh empty;
    ExpectError([&] { app.NameFrame("/x/walk_3.obj", empty); },
                "There are no Mesh Objects in /x/walk_3.obj");
    EXPECT_EQ(empty.FrameNumber, 0);
}

// The note says the OBJ files were converted only when one was: frames that all come from their
// current data files raise none.
TEST_F(ProjectTest, ConversionNoteOnlyWhenAFrameWasConverted)
{
    LoadQuad();
    const std::vector<std::string> files{Frame("walk_0.obj", 0), Frame("walk_1.obj", 1)};
    app.ConvertObjFrames(files);
    EXPECT_EQ(host.Texts(Kind::Note), std::vector<std::string>{kConverted});

    host.Clear();
    app.ConvertObjFrames(files);
    EXPECT_EQ(host.Count(Kind::Note), 0u);
    EXPECT_EQ(app.Frame(1)->FileName, "walk_1.dat");

    // One of them changed since: that one is converted, and the note is back.
    host.Clear();
    SetModifiedRelativeTo(Frame("walk_1.obj", 7), PathOf("walk_1.dat"), 1);
    app.ConvertObjFrames(files);
    EXPECT_EQ(host.Texts(Kind::Note), std::vector<std::string>{kConverted});
    EXPECT_FLOAT_EQ(app.Frame(1)->Objects[0]->Vertices.At(0)->x, 7.0f);
}

} // namespace
