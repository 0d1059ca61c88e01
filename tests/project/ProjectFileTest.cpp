// The project file: written and read back the same, relative paths, unknown members passed
// over, every damaged, foreign or newer document refused with a message naming what is wrong,
// and the inputs that changed since the save named.
#include "project/ProjectFile.h"
#include "base/JsonReader.h"
#include "base/VorError.h"
#include "support/SampleFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Binary mode writes the bytes as given, with no newline translation. The stream is a temporary
// that closes at the end of the statement, so the file is complete before the caller's next step.
// An existing file is replaced, but a missing folder is not created, so callers make it first.
void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Only builds paths under dir and creates nothing on disk. Scale and Fps differ from the defaults
// of 100 and 24, so a member lost on the way through the file shows up as a default. The quotes in
// Name need escaping in JSON.
TProjectFile Sample(const fs::path& dir)
{
    TProjectFile project;
    project.BaseMesh = (dir / "take" / "walk_0.obj").string();
    project.Welds = {0.0001f};
    project.Name = "Walker \"2\"";
    project.Scale = 250;
    for (int i = 0; i < 4; ++i)
        project.Frames.push_back((dir / "take" / ("walk_" + std::to_string(i) + ".obj")).string());
    project.FirstFrame = 0;
    // 3 is the last of the four frames 0 to 3; a key outside the list is refused on reading.
    project.KeyFrames = std::vector<int32_t>{0, 3};
    project.KeyMode = "max-deviation";
    project.Slider = 80;
    project.MaxKeys = 7;
    project.MaxDeviationPercent = 0.5;
    // Has no exact binary form and is compared with EXPECT_EQ, so the decimals written must lead
    // back to the very same float.
    project.Fps = 29.97f;
    project.Format = "glb";
    project.Compact = true;
    project.CompactBits = 12;
    project.SolvedWeights = true;
    project.MaxActive = 3;
    project.Output = (dir / "out" / "walk.glb").string();
    project.PreserveColors = false;
    project.MotionBlur = true;
    project.View = {{"ZPos_ScrollBar", 700}, {"UseColors_cb", 0}};
    return project;
}

TEST(ProjectFile, SavedAndReadBackTheSameWithPathsRelativeToItsFolder)
{
    const fs::path root = tarvo_test::TestTempDir();
    const fs::path dir = root / "first";
    fs::create_directories(dir / "take");
    const TProjectFile project = Sample(dir);
    // The inputs must exist before the save, or ChangedInputs would later name them as missing.
    // The base mesh is also frame 0, so writing it again below leaves the same bytes.
    for (const std::string& frame : project.Frames)
        WriteText(frame, "v 0 0 0\n");
    WriteText(project.BaseMesh, "v 0 0 0\n");
    const fs::path path = dir / "walk.tarvo";
    SaveProjectFile(project, path.string());

    std::ifstream in(path);
    // The empty braces are the end-of-stream iterator; reading this way keeps all whitespace,
    // which the searches below depend on.
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("\"base_mesh\": \"take/walk_0.obj\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"output\": \"out/walk.glb\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"tarvo_project\": 1"), std::string::npos);

    const TProjectFile back = ReadProjectFile(path.string());
    EXPECT_EQ(back.BaseMesh, project.BaseMesh);
    EXPECT_EQ(back.Welds, project.Welds);
    EXPECT_EQ(back.Name, project.Name);
    EXPECT_EQ(back.Scale, 250);
    EXPECT_EQ(back.Frames, project.Frames);
    EXPECT_EQ(back.KeyFrames, project.KeyFrames);
    EXPECT_EQ(back.KeyMode, "max-deviation");
    EXPECT_EQ(back.Slider, 80);
    EXPECT_EQ(back.MaxKeys, 7);
    EXPECT_FLOAT_EQ(static_cast<float>(back.MaxDeviationPercent), 0.5f);
    EXPECT_EQ(back.Fps, 29.97f);
    EXPECT_EQ(back.Format, "glb");
    EXPECT_TRUE(back.Compact);
    EXPECT_EQ(back.CompactBits, 12);
    EXPECT_TRUE(back.SolvedWeights);
    EXPECT_EQ(back.MaxActive, 3);
    EXPECT_EQ(back.Output, project.Output);
    EXPECT_FALSE(back.PreserveColors);
    EXPECT_EQ(back.View, project.View);
    EXPECT_TRUE(ChangedInputs(back).empty());

    // Moved with its folder, it still finds its files.
    const fs::path moved = root / "moved";
    // The project and its inputs move together and the old folder is gone, so a path stored in
    // full would now point at nothing.
    fs::rename(dir, moved);
    const TProjectFile there = ReadProjectFile((moved / "walk.tarvo").string());
    EXPECT_EQ(fs::path(there.BaseMesh), moved / "take" / "walk_0.obj");
    EXPECT_TRUE(ChangedInputs(there).empty());

    // A frame changed, another gone: both named.
    WriteText(moved / "take" / "walk_1.obj", "v 1 1 1\nv 2 2 2\n");
    fs::remove(moved / "take" / "walk_2.obj");
    // ChangedInputs looks at the disk when called, so a project read before the edits still sees
    // them. walk_1.obj grew from 8 to 16 bytes, so it differs in size as well as content. Names
    // come without their folder, in frame order.
    EXPECT_EQ(ChangedInputs(there),
              (std::vector<std::string>{"walk_1.obj (changed)", "walk_2.obj (missing)"}));
}

// A file name is bytes: one written in a Windows code page (no UTF-8) must come back as the
// very name on the disk, not as its Latin-1 reading, or the reopened project misses its frames.
TEST(ProjectFile, FileNamesThatAreNotUtf8ComeBackAsTheirBytes)
{
    const fs::path dir = tarvo_test::TestTempDir();
    TProjectFile project;
    project.BaseMesh = (dir / "Gr\xFCn" / "walk_0.obj").string();
    project.Frames = {project.BaseMesh, (dir / "Gr\xFCn" / "walk_\x92.obj").string()};
    // Mixes a lone E9 byte, which is not valid UTF-8, with C3 A9, which is. Treating the whole
    // string as one encoding or the other would damage one of the two.
    project.Name = "Caf\xE9 \xC3\xA9";
    fs::create_directories(dir / "Gr\xFCn");
    // The first frame is the base mesh, so this loop writes that too.
    for (const std::string& frame : project.Frames)
        WriteText(frame, "v 0 0 0\n");
    const fs::path path = dir / "take.tarvo";
    SaveProjectFile(project, path.string());

    const TProjectFile back = ReadProjectFile(path.string());
    EXPECT_EQ(back.BaseMesh, project.BaseMesh);
    EXPECT_EQ(back.Frames, project.Frames);
    EXPECT_EQ(back.Name, project.Name);
    // A name that came back re-encoded would match no file and be listed as missing.
    EXPECT_TRUE(ChangedInputs(back).empty());
}

TEST(ProjectFile, UnknownMembersArePassedOverAndAbsentOnesKeepTheirDefaults)
{
    // Unknown members are tried both at the top level, with nested values to skip, and inside the
    // known "export" object, where "format" must still be read.
    const TProjectFile project = ParseProjectFile(
        R"({"tarvo_project": 1, "base_mesh": "a.obj", "weights": {"x": [1, 2]},
            "export": {"format": "pc2", "later": true}})",
        "/work/p");
    EXPECT_EQ(project.BaseMesh, "/work/p/a.obj");
    EXPECT_EQ(project.Format, "pc2");
    EXPECT_EQ(project.Fps, 24.0f);
    EXPECT_EQ(project.Scale, 100);
    // No key list at all is distinct from a list that is present.
    EXPECT_FALSE(project.KeyFrames);
    EXPECT_TRUE(project.Frames.empty());
}

TEST(ProjectFile, DamagedForeignAndNewerDocumentsAreRefused)
{
    // Messages are compared whole and name no file, since the parser gets only text. Version 1e300
    // fits no integer type, yet must still be reported as newer. In the key frame case the list
    // has one frame, so key 0 passes and key 1 is refused.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "not a Tarvo project (not JSON: line 1: the document ends where a value should be)"},
        {"{\"tarvo_project\": 1,\n\"base_mesh\": \"a.obj\"",
         "not a Tarvo project (not JSON: line 2: "
         "expected ',' or '}' in an object)"},
        {"[1, 2]", "not a Tarvo project (not a JSON object)"},
        {"{\"asset\": {\"version\": \"2.0\"}}",
         "not a Tarvo project (no \"tarvo_project\" version)"},
        {"{\"tarvo_project\": 2, \"base_mesh\": \"a.obj\"}",
         "saved by a newer Tarvo (project version 2; this one reads 1)"},
        {"{\"tarvo_project\": 1e300, \"base_mesh\": \"a.obj\"}",
         "saved by a newer Tarvo (project version 1e+300; this one reads 1)"},
        {"{\"tarvo_project\": 1}", "not a Tarvo project (no \"base_mesh\")"},
        {"{\"tarvo_project\": 1, \"base_mesh\": \"a.obj\", \"scale\": \"big\"}",
         "not a Tarvo project (\"scale\" is not a number)"},
        {"{\"tarvo_project\": 1, \"base_mesh\": \"a.obj\", \"scale\": 0}",
         "not a Tarvo project (\"scale\" is out of range)"},
        {"{\"tarvo_project\": 1, \"base_mesh\": \"a.obj\", \"frames\": [\"b.obj\"], "
         "\"key_frames\": [0, 1]}",
         "not a Tarvo project (a key frame that is no frame of the list)"},
        {"{\"tarvo_project\": 1, \"base_mesh\": \"a.obj\", \"frames\": [3]}",
         "not a Tarvo project (a frame that is not a file name)"},
    };
    for (const auto& c : cases) {
        try {
            ParseProjectFile(c.text, "/p");
            // Does not throw, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const TVorError& error) {
            EXPECT_EQ(std::string(error.what()), c.message) << c.text;
        }
    }
    // Read from a file, the message names it.
    const fs::path path = tarvo_test::TestTempDir() / "scene.tarvo";
    WriteText(path, "glTF binary");
    try {
        ReadProjectFile(path.string());
        ADD_FAILURE();
    } catch (const TVorError& error) {
        EXPECT_EQ(std::string(error.what()), "The project " + path.string() +
                                                 " is not a Tarvo project (not JSON: line 1: "
                                                 "unexpected character 'g')");
    }
    // Overwrites the same file. The text after the path now begins with "was" instead of "is", so
    // the sentence reads correctly for both kinds of refusal.
    WriteText(path, R"({"tarvo_project": 9, "base_mesh": "a.obj"})");
    EXPECT_THROW(
        {
            try {
                ReadProjectFile(path.string());
            } catch (const TVorError& error) {
                EXPECT_EQ(std::string(error.what()),
                          "The project " + path.string() +
                              " was saved by a newer Tarvo (project version 9; this one reads 1)");
                // Passes the exception on after its text is checked; without this EXPECT_THROW
                // would see nothing thrown and fail.
                throw;
            }
        },
        TVorError);
}

TEST(JsonReader, ValuesEscapesAndLimits)
{
    // In a raw string the backslashes reach the parser untouched. The pair d83d de00 joins into
    // the single code point 1F600, four bytes in UTF-8.
    const TJsonValue v = ParseJson(
        R"( {"a": [1, -2.5e3, true, false, null], "s": "q\"\\\/\n\u00e9\ud83d\ude00", "a": 2} )");
    ASSERT_TRUE(v.IsObject());
    EXPECT_EQ(v.Find("a")->Number(), 2.0); // the last of a name
    // Members keeps both entries named "a" in document order, so index 0 is still the array that
    // Find passes over.
    EXPECT_EQ(v.Members()[0].second.Items()[1].Number(), -2500.0);
    EXPECT_EQ(v.Find("s")->String(), "q\"\\/\n\xc3\xa9\xf0\x9f\x98\x80");
    // Some of these are less plain: a high surrogate without its partner, a real tab character
    // inside a string, and 1e999, which is beyond the range of a double.
    const char* refused[] = {"[1,]",  "{\"a\" 1}", "01x", "\"\\ud800\"", "\"a\tb\"",
                             "1e999", "[1] 2",     "-",   "\"\\x\""};
    for (const char* text : refused)
        EXPECT_THROW(ParseJson(text), TVorError) << text;
    // Both texts are well formed and differ only in depth, so the nesting limit lies somewhere
    // from 60 to 99 levels.
    EXPECT_THROW(ParseJson(std::string(100, '[') + std::string(100, ']')), TVorError);
    EXPECT_NO_THROW(ParseJson(std::string(60, '[') + std::string(60, ']')));
}

} // namespace
