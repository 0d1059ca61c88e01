// tarvo-batch convert, run as a user runs it, against the same commands run in process.
#include "support/ProjectFixture.h"

#include "project/WindowCommands.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

using namespace project_test;

namespace {

// What one run of the program left behind. status stays -1 unless the command ended by a normal
// exit, so it matches neither 0, 1 nor 2, the codes the tests expect; out and err hold the whole
// of each stream.
struct BatchRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Each test writes meshes into dir, starts the real program there through the shell and judges it
// by exit status, by fragments of its two streams and by the files it leaves. Where the program
// must agree with the library, the test also runs the window's commands on a TTarvo_Application in
// process and compares. The statuses keep one rule: 2 for a command line that can be refused as
// given, 1 for input that fails once files and frames are looked at.
class ConvertCommandTest : public ProjectTest {
  protected:
    const std::string binary = std::string(TARVO_BINARY_DIR) + "/run/tarvo-batch";

    // A fatal assertion in SetUp keeps the test body from running, so a missing program gives this
    // one message instead of a string of failed runs.
    void SetUp() override
    {
        // project_tests depends on tarvo-batch: a missing program is a broken build.
        ASSERT_TRUE(std::filesystem::exists(binary)) << binary << " is not built";
    }

    // Runs tarvo-batch convert with the arguments (each quoted) in the test's directory.
    BatchRun Convert(const std::vector<std::string>& args) { return Batch("convert", args); }

    // Builds one shell line, runs it to its end and collects the results. The subcommand goes in
    // unquoted, so it must be a plain word; paths and arguments are quoted, which lets folders
    // with spaces and names with quotes through unchanged.
    BatchRun Batch(const std::string& subcommand, const std::vector<std::string>& args)
    {
        // The cd happens in the child shell, so relative outputs such as walk.ms land in dir while
        // the test process keeps its own current directory. The && keeps the program from running
        // at all if the cd fails.
        std::string command = "cd " + tarvo_test::ShellQuote(dir.string()) + " && " +
                              tarvo_test::ShellQuote(binary) + " " + subcommand;
        for (const std::string& arg : args) {
            command += ' ';
            command += tarvo_test::ShellQuote(arg);
        }
        // These names are relative, so they are created in dir after the cd, and each run
        // overwrites those of the run before. A test that lists dir has to leave them out.
        command += " >out.txt 2>err.txt";
        BatchRun run;
        const int raw = std::system(command.c_str());
        // std::system returns a wait status, not the exit code: an exit with 2 has to be unpacked
        // to be compared with 2. A command that could not be started fails WIFEXITED too and gives
        // -1.
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        // std::system waits for the command, so both files are complete by now. They are read
        // before returning because the next run replaces them.
        run.out = tarvo_test::ReadFileBytes(PathOf("out.txt"));
        run.err = tarvo_test::ReadFileBytes(PathOf("err.txt"));
        return run;
    }

    // Gives the paths of frames 0 to frames - 1 in order and creates nothing; MakeSample has to
    // have written at least that many into dir before they are used.
    std::vector<std::string> SampleFrames(int frames)
    {
        std::vector<std::string> files;
        for (int i = 0; i < frames; ++i)
            files.push_back(PathOf(tarvo_test::SampleFrameName(i)));
        return files;
    }

    // The JSON fields the list box and the optimizer decide, from the project object itself.
    // Built with += only: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string.
    static std::string ExpectedFields(const TTarvo_Application& app)
    {
        // The text is searched for as one piece, so the order of the fields, the two-space indent
        // and the line breaks must match the program's JSON exactly. A change to that layout has
        // to be made here as well.
        std::string text = "\"frames\": ";
        text += std::to_string(app.Frames.size());
        text += ",\n  \"rows\": [";
        const auto rows = FrameListRows(app);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The separator goes before every row but the first, so two rows become "0    [ON]",
            // "1    [OFF]" with no comma at the end. Rows are put in without JSON escaping, which
            // suits labels of this form.
            text += i ? ", \"" : "\"";
            text += rows[i];
            text += "\"";
        }
        text += "],\n  \"reduction\": ";
        text += std::to_string(app.ReductionPercent());
        text += ",\n  \"key_frames\": [";
        // Taken from the same object as the rows and the reduction, so the three fields describe
        // one state of app.
        const auto keys = KeyFrameIndices(app);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (i) text += ", ";
            text += std::to_string(keys[i]);
        }
        text += "]";
        return text;
    }
};

// Covers both ways of choosing key frames on a welded sample, first by a fixed step and then by
// the optimizer. The first run also leaves the data files that the second half reads, so the two
// halves cannot change places.
TEST_F(ConvertCommandTest, DryRunReportsRowsReductionAndKeyFrames)
{
    const std::string base = MakeSample(dir.string(), "--vertices 3000 --frames 30");
    const std::vector<std::string> frames = SampleFrames(30);
    std::vector<std::string> args{base};
    args.insert(args.end(), frames.begin(), frames.end());

    // --every 3: all selected, so every third frame on and the others off.
    std::vector<std::string> every = args;
    // With 30 frames and a step of 3 the frames 0, 3, ... 27 stay on, which is 10 keys. The other
    // 20 are dropped, and 20 of 30 is 66.7 percent, reported as 67.
    every.insert(every.end(), {"--weld", "0.0001", "--every", "3", "--dry-run", "--json"});
    const BatchRun run = Convert(every);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"welded\": true"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"reduction\": 67"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"key_frames\": [0, 3, 6, 9, 12, 15, 18, 21, 24, 27]"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"1    [OFF]\", \"2    [OFF]\", \"3    [ON]\""), std::string::npos);
    // A dry run names no outputs in its JSON, since it exports nothing.
    EXPECT_EQ(run.out.find("outputs"), std::string::npos);
    EXPECT_NE(run.err.find("converted to small DAT files"), std::string::npos);
    // A dry run holds back the export, not the conversion: the data files are still written beside
    // the OBJ frames, and the script is not.
    EXPECT_TRUE(std::filesystem::exists(PathOf("walk_29.dat")));
    EXPECT_FALSE(std::filesystem::exists(PathOf("walk.ms")));

    // --optimize 65, now from the vertex data files: the same decisions as the commands run
    // in process on the same files.
    LoadQuad();
    // The host gets each answer before the call that may ask for it: the confirmation before the
    // new base mesh is loaded over the quad, the weld distance before WeldCommand. The distance is
    // the same 0.0001 that --weld passes, since another weld could change what the optimizer
    // measures.
    host.AnswerConfirm(true);
    app.LoadBaseMesh(base);
    host.AnswerPrompt(true, "0.0001");
    WeldCommand(app);
    std::vector<std::string> datFrames;
    // Dropping the last three characters keeps the dot, so walk_29.obj becomes walk_29. and then
    // walk_29.dat.
    for (const std::string& frame : frames)
        datFrames.push_back(frame.substr(0, frame.size() - 3) + "dat");
    app.LoadDatFrames(datFrames);
    // The same target as --optimize 65 below. app then holds the decisions that ExpectedFields
    // writes out for the comparison.
    AutoOptimizeCommand(app, 65);
    std::vector<std::string> optimize{base};
    optimize.insert(optimize.end(), datFrames.begin(), datFrames.end());
    optimize.insert(optimize.end(),
                    {"--weld", "0.0001", "--optimize", "65", "--dry-run", "--json"});
    const BatchRun optimized = Convert(optimize);
    ASSERT_EQ(optimized.status, 0) << optimized.err;
    EXPECT_NE(optimized.out.find(ExpectedFields(app)), std::string::npos)
        << optimized.out << "\nexpected\n"
        << ExpectedFields(app);
    // Guards the comparison above: if neither side had dropped a frame, the two texts could agree
    // without showing that the optimizer did anything.
    EXPECT_GT(app.ReductionPercent(), 0);
    // The frames were given as data files, so there was nothing to convert and the notice must be
    // absent.
    EXPECT_EQ(optimized.err.find("converted to small DAT files"), std::string::npos);
}

// The frame number in the file name picks the row, and the keys may come in any order. Files 1, 3
// and 4 give five rows, 0 to 4: rows 0 and 2 are empty, 1 and 3 are on because --keys names them,
// and 4 is loaded but off.
TEST_F(ConvertCommandTest, KeysAndFrameNumbering)
{
    const std::string base = Write("quad_0.obj", kQuadObj);
    const BatchRun run = Convert({base, Frame("walk_1.obj", 1), Frame("walk_3.obj", 3),
                                  Frame("walk_4.obj", 4), "--keys", "3,1", "--dry-run", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"rows\": [\"0    [Empty]\", \"1    [ON]\", \"2    [Empty]\", "
                           "\"3    [ON]\", \"4    [OFF]\"]"),
              std::string::npos)
        << run.out;
    // These figures belong to the base mesh alone: the quad has 4 vertices and 2 faces however
    // many frames are loaded. welded is false because no --weld was given.
    EXPECT_NE(run.out.find("\"vertices\": 4,\n  \"faces\": 2,\n  \"texture_vertices\": 4,\n  "
                           "\"materials\": 2,\n  \"welded\": false"),
              std::string::npos)
        << run.out;

    // Frame 2 is a well-formed key, and that it has no file shows when it is looked up among the
    // loaded frames, hence status 1 and not 2.
    const BatchRun missing = Convert({base, Frame("walk_1.obj", 1), "--keys", "2", "--dry-run"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("frame 2 is not loaded"), std::string::npos) << missing.err;
}

TEST_F(ConvertCommandTest, ErrorsAndUsageErrors)
{
    const std::string base = Write("quad_0.obj", kQuadObj);
    const std::string frame = Frame("walk_1.obj", 1);
    // One command line, the exit status it must give and a fragment that must appear on standard
    // error. The fragment also labels a failed status check.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // Several paths, such as walk_2.dat and walk_2.txt, are never created: their refusal with
    // status 2 must come from the names alone, before a missing file could be noticed. The bad.obj
    // row is written while the table is built; it has one vertex and a face 1 2 3, so the first
    // index out of range is 2, on the second line of the file.
    const std::vector<Case> cases = {
        {{}, 2, "the base mesh is missing"},
        {{base, frame, PathOf("walk_2.dat")}, 2, "mix .obj and .dat"},
        {{base, PathOf("walk_2.txt")}, 2, "neither an .obj nor a .dat"},
        {{base, "--optimize", "101"}, 2, "from 0 to 100"},
        {{base, "--every", "2", "--keys", "1"}, 2, "exclude each other"},
        {{base, "--frobnicate"}, 2, "unknown option"},
        {{base, "--scale"}, 2, "--scale needs a value"},
        {{base, "-o", PathOf("walk.fbx")},
         2,
         "has no format's extension (.ms, .glb, .gltf, .pc2, .mdd); add one or give --format"},
        {{base, "--format", "obj"}, 2, "--format needs one of ms, glb, gltf, pc2, mdd, not 'obj'"},
        {{base, "--fps", "0"}, 2, "--fps: the frames per second must be a number above 0, not '0'"},
        {{base, "--unit-scale", "inf"},
         2,
         "--unit-scale: the unit scale must be a number above 0, not 'inf'"},
        {{base, PathOf("walk_7.obj"), "--dry-run"},
         1,
         PathOf("walk_7.obj") + ": No such file or directory"},
        // Values out of range are usage errors, found before any file is read.
        {{base, frame, "--every", "0", "--dry-run"},
         2,
         "--every needs a whole number from 1, not '0'"},
        {{base, "--scale", "0.5", "--dry-run"},
         2,
         "--scale needs a whole number from 1, not '0.5'"},
        {{PathOf("none.obj"), "--dry-run"}, 1, "There is no mesh loaded or it is invalid"},
        {{Write("bad.obj", "v 0 0 0\nf 1 2 3\n"), "--dry-run"},
         1,
         "The base mesh contains a face with an invalid vertex 2 (line 2 of " + PathOf("bad.obj") +
             ")"},
    };
    for (const Case& c : cases) {
        const BatchRun run = Convert(c.args);
        // EXPECT and not ASSERT, so one failing row does not hide the rows after it.
        EXPECT_EQ(run.status, c.status) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Errors go to standard error alone; a script that reads standard output must not receive
        // half a result.
        EXPECT_TRUE(run.out.empty());
    }
}

// Without -o the script is named after the base mesh, in the current directory.
TEST_F(ConvertCommandTest, DefaultOutputIsNamedAfterTheBaseMesh)
{
    // The template is placed under dir because the program runs with dir as its current directory
    // and looks for Data from there.
    std::filesystem::create_directories(dir / "Data");
    Write("Data/Data01", "template library\n");
    std::filesystem::create_directories(dir / "anim");
    // The base mesh lies in a subfolder on purpose: walk.ms must turn up in dir, not beside the
    // mesh in anim.
    const std::string base = Write("anim/walk_0.obj", kQuadObj);
    // No frame file is given, so this also shows that a base mesh alone can be exported. The
    // double quotes in the name have to pass through the shell and the export without stopping the
    // run.
    const BatchRun run = Convert({base, "--name", "Walk \"A\"", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The script and the material library take the stem without the frame number, walk, while the
    // mesh file carries frame number 0, as walk_0.3ds.
    EXPECT_NE(run.out.find("\"outputs\": [\"walk.ms\", \"walk_0.3ds\", \"walk.mat\"]"),
              std::string::npos)
        << run.out;
    EXPECT_TRUE(std::filesystem::exists(PathOf("walk.ms")));
}

// The default output takes the stem the frame numbering leaves, so a suite's walk1.obj ...
// gives walk.pc2 (not walk1.pc2, whose mesh would be walk1.obj, the input itself); --json
// says which fps and first frame the export used.
TEST_F(ConvertCommandTest, DefaultOutputOfASuitesNumberingAndTheTimingUsed)
{
    std::filesystem::create_directories(dir / "anim");
    const std::string base = Write("anim/walk1.obj", kQuadObj);
    const std::string second = Frame("anim/walk2.obj", 0.5f);
    // Extra arguments for one export, the file it must create and the two JSON fragments it must
    // report. The fragments end in a comma so that 24 cannot match the start of 240, nor 0 or 1
    // the start of a longer value.
    struct Row {
        std::vector<std::string> extra;
        const char* output;
        const char* fps;
        const char* firstFrame;
    };
    // The first row gives no timing and so pins the defaults, 24 frames per second and first frame
    // 0. The second row's auto takes the lowest number among the files, which is 1 for walk1 and
    // walk2.
    const Row rows[] = {
        {{"--format", "pc2"}, "walk.pc2", "\"fps\": 24,", "\"first_frame\": 0,"},
        {{"--format", "glb", "--fps", "30", "--first-frame", "auto"},
         "walk.glb",
         "\"fps\": 30,",
         "\"first_frame\": 1,"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.output);
        // The first mesh is given twice, once as the base mesh and once as frame 1, because the
        // base argument is not counted among the frames.
        std::vector<std::string> args = {base, base, second, "--json"};
        args.insert(args.end(), row.extra.begin(), row.extra.end());
        const BatchRun run = Convert(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(std::filesystem::exists(PathOf(row.output))) << run.out;
        EXPECT_NE(run.out.find(row.fps), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(row.firstFrame), std::string::npos) << run.out;
    }
}

// A sequence numbered from 1, counted from 1, exports the same bytes as the same sequence
// numbered from 0.
TEST_F(ConvertCommandTest, FirstFrameGivesTheExportOfASequenceFromZero)
{
    std::filesystem::create_directories(dir / "Data");
    Write("Data/Data01", "template library\n");
    std::filesystem::create_directories(dir / "one");
    std::filesystem::create_directories(dir / "zero");
    const std::string base = Write("quad_0.obj", kQuadObj);
    // Both sequences hold the same five shapes, moved by 0.1 per step; only the numbers differ.
    // Shape 0 is walk1.obj in one folder and walk0.obj in the other, so a difference in the
    // exports can come only from the numbering.
    std::vector<std::string> fromOne, fromZero;
    for (int i = 0; i < 5; ++i) {
        fromOne.push_back(Frame("one/walk" + std::to_string(i + 1) + ".obj", 0.1f * float(i)));
        fromZero.push_back(Frame("zero/walk" + std::to_string(i) + ".obj", 0.1f * float(i)));
    }
    std::vector<std::string> argsOne = {base}, argsZero = {base}, argsAuto = {base};
    argsOne.insert(argsOne.end(), fromOne.begin(), fromOne.end());
    argsAuto.insert(argsAuto.end(), fromOne.begin(), fromOne.end());
    argsZero.insert(argsZero.end(), fromZero.begin(), fromZero.end());
    // --every 2 makes the count matter: counted from 1, the files 1, 3 and 5 fall on rows 0, 2 and
    // 4, the same rows that files 0, 2 and 4 take in the other folder.
    argsOne.insert(argsOne.end(), {"--first-frame", "1", "--every", "2", "-o", "one/out.ms"});
    argsAuto.insert(argsAuto.end(),
                    {"--first-frame", "auto", "--every", "2", "-o", "one/auto.ms", "--json"});
    argsZero.insert(argsZero.end(), {"--every", "2", "-o", "zero/out.ms"});
    const BatchRun one = Convert(argsOne);
    // A build without the exporter reports this with status 1. The test is then skipped, as there
    // are no files to compare; another failure still reaches the assertion below.
    if (one.status == 1 && one.err.find("Export is not available yet") != std::string::npos)
        GTEST_SKIP() << "the export is not built yet";
    ASSERT_EQ(one.status, 0) << one.err;
    const BatchRun autoRun = Convert(argsAuto);
    ASSERT_EQ(autoRun.status, 0) << autoRun.err;
    EXPECT_NE(autoRun.out.find("\"first_frame\": 1"), std::string::npos) << autoRun.out;
    ASSERT_EQ(Convert(argsZero).status, 0);
    // Both exports use the stem out in folders of their own, so a file name written into the
    // script is the same on both sides and the bytes can be compared whole.
    for (const char* file : {"out.ms", "out_0.3ds", "out.mat"}) {
        SCOPED_TRACE(file);
        const std::string zero = tarvo_test::ReadFileBytes(PathOf(std::string("zero/") + file));
        EXPECT_EQ(tarvo_test::ReadFileBytes(PathOf(std::string("one/") + file)), zero);
    }
    // The auto run uses another stem to leave the explicit run's files alone. Its mesh must still
    // equal theirs, as auto has to arrive at the same first frame, 1.
    EXPECT_EQ(tarvo_test::ReadFileBytes(PathOf("one/auto_0.3ds")),
              tarvo_test::ReadFileBytes(PathOf("one/out_0.3ds")));

    // Without the first frame the same files leave row 0 empty; below it a file is refused.
    argsOne[argsOne.size() - 5] = "2";
    // The entry just changed, fifth from the end, is the value after --first-frame. Counting now
    // starts at 2, so walk1.obj would fall on row -1 and is refused.
    const BatchRun below = Convert(argsOne);
    EXPECT_EQ(below.status, 1);
    // Read from its data file by now, and named by the file given.
    EXPECT_NE(below.err.find("The frame number 1 of the file " + PathOf("one/walk1.obj") +
                             " is below the first frame 2"),
              std::string::npos)
        << below.err;
    // The -1 is taken as the option's value although it starts with a dash, and is refused as a
    // number before the base mesh matters.
    const BatchRun usage = Convert({base, "--first-frame", "-1"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("--first-frame needs a frame number or auto"), std::string::npos);
}

// Two files on one frame number: one line each on standard error, listed in the JSON.
TEST_F(ConvertCommandTest, ReplacedFilesAreReported)
{
    // walk_1, walk_01 and walk_001 all read as frame 1, and the last one given keeps the place.
    // Each arrival pushes out the one before, so there are two notices: walk_1 gives way to
    // walk_01, then walk_01 to walk_001.
    const std::string base = Write("quad_0.obj", kQuadObj);
    const BatchRun run =
        Convert({base, Frame("walk_0.obj", 0), Frame("walk_1.obj", 1), Frame("walk_01.obj", 2),
                 Frame("walk_001.obj", 3), "--dry-run", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("tarvo-batch: " + PathOf("walk_1.obj") + " was replaced by " +
                           PathOf("walk_01.obj") + " (both are frame 1)\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("tarvo-batch: " + PathOf("walk_01.obj") + " was replaced by " +
                           PathOf("walk_001.obj") + " (both are frame 1)\n"),
              std::string::npos)
        << run.err;
    // Lists the files that lost their place, in the order they lost it; walk_001.obj, which stays
    // loaded, is not among them.
    EXPECT_NE(run.out.find("\"replaced\": [\"" + PathOf("walk_1.obj") + "\", \"" +
                           PathOf("walk_01.obj") + "\"]"),
              std::string::npos)
        << run.out;
}

// check reads a whole sequence and reports each kind of fault, writing nothing.
TEST_F(ConvertCommandTest, CheckReportsEveryFaultOfASequence)
{
    const std::string base = Write("quad_0.obj", kQuadObj);
    std::vector<std::string> frames;
    // Number 3 is left out to make a gap between loaded frames. The shapes move by 0.01 per
    // number, which gives the small movements that the jump at frame 8 has to stand out from.
    for (int i : {0, 1, 2, 4, 5})
        frames.push_back(Frame("walk_" + std::to_string(i) + ".obj", 0.01f * float(i)));
    frames.push_back(Frame("walk_02.obj", 0.02f)); // the same number as walk_2
    // Three vertices against the base mesh's four: the file reads well but cannot be a frame of
    // this mesh.
    frames.push_back(Write("walk_6.obj", QuadFrameObj(0.06f, 3)));
    frames.push_back(Write("walk_7.obj", "# nothing\n"));
    // walk_1.dat of an earlier take, older than walk_1.obj.
    TVorMesh earlier;
    // walk_1.obj is written with an offset of 5 just long enough to save its vertices as data,
    // then written again with 0.01. If check read the data file, frame 1 would show a movement
    // near 5, so its reported 0.01 proves which file was read.
    earlier.LoadObj(Frame("walk_1.obj", 5.0f), true);
    earlier.Objects.front()->SaveVertices(PathOf("walk_1.dat"));
    Frame("walk_1.obj", 0.01f);
    // The times are set a full second apart because two writes this close together may get the
    // same time stamp on some file systems, and the data file would then not count as older.
    std::filesystem::last_write_time(PathOf("walk_1.obj"),
                                     std::filesystem::last_write_time(PathOf("walk_1.dat")) +
                                         std::chrono::seconds(1));
    // walk_8: vertex order shuffled, the corners swapped diagonally.
    frames.push_back(Write("walk_8.obj", "v 1.08 1 0\nv 0.08 1 0\nv 1.08 0 0\nv 0.08 0 0\n"));
    // A FIFO and a folder under frame names (said as what they are, without a hang); a data
    // file claiming 2^31 - 1 vertices (counted, never read) is checked in a list of its kind.
    ASSERT_EQ(::mkfifo(PathOf("walk_9.obj").c_str(), 0600), 0);
    frames.push_back(PathOf("walk_9.obj"));
    std::filesystem::create_directory(PathOf("walk_10.obj"));
    frames.push_back(PathOf("walk_10.obj"));
    const int32_t claimed = INT32_MAX;
    // The file is just these four bytes, the vertex count that opens a data file, with no vertices
    // after it. Reserving memory for the claimed count before checking it would ask for many
    // gigabytes.
    const std::string claiming =
        Write("walk_11.dat", std::string(reinterpret_cast<const char*>(&claimed), 4));
    // Taken after the last file is made and before the first run, so that a later difference is
    // the program's doing.
    std::vector<std::string> before;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        before.push_back(entry.path().filename().string());
    // directory_iterator gives entries in no fixed order, so both lists are sorted before they are
    // compared.
    std::sort(before.begin(), before.end());

    std::vector<std::string> args = {base};
    args.insert(args.end(), frames.begin(), frames.end());
    const BatchRun text = Batch("check", args);
    EXPECT_EQ(text.status, 1) << text.err; // walk_6, walk_7, walk_9 to walk_11 would not load
    // The plain literals are wrapped in std::string because the loop's braced list needs elements
    // of one type; a bare literal among the sums would not compile.
    for (const std::string& line : {
             "frame 0: " + PathOf("walk_0.obj") + "\n",
             std::string("gap: frame 3 is missing\n"),
             std::string("note: All frames must be present for auto optimize. Frame 3 is "
                         "missing.\n"),
             "same number: " + PathOf("walk_2.obj") + " and " + PathOf("walk_02.obj") +
                 " are both frame 2; the load keeps " + PathOf("walk_02.obj") + "\n",
             "vertex count: " + PathOf("walk_6.obj") + " has 3 vertices, the base mesh 4\n",
             "stale: " + PathOf("walk_1.dat") + " is older than " + PathOf("walk_1.obj") +
                 "; the load converts the OBJ file again\n",
             "cannot read: " + PathOf("walk_7.obj") + ": This OBJ file has no vertices!\n",
             "cannot read: " + PathOf("walk_9.obj") +
                 ": Is a FIFO (named pipe), not a regular file\n",
             "cannot read: " + PathOf("walk_10.obj") + ": Is a directory\n",
             "largest jump: frame 8 (" + PathOf("walk_8.obj") + "), ",
             std::string("some frames would not load\n"),
         })
        EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
    // This file has its own run because a list that mixes .obj and .dat is refused with status 2
    // before a single count is checked.
    const BatchRun hostile = Batch("check", {base, claiming});
    EXPECT_EQ(hostile.status, 1);
    EXPECT_NE(hostile.out.find("vertex count: " + claiming +
                               " has 2147483647 vertices, the base mesh 4\n"),
              std::string::npos)
        << hostile.out;
    // The stale data file is not what frame 1 is read from: its movement is the new take's.
    EXPECT_NE(text.out.find("frame 1: " + PathOf("walk_1.obj") + ", largest movement 0.01"),
              std::string::npos)
        << text.out;

    args.push_back("--json");
    const BatchRun json = Batch("check", args);
    EXPECT_EQ(json.status, 1);
    // The same faults as fields for programs to read. A gap is a pair of first and last missing
    // number, so the single missing frame 3 is [3, 3].
    for (const std::string& field : {
             std::string("\"gaps\": [[3, 3]]"),
             "\"same_number\": [{\"frame\": 2, \"files\": [\"" + PathOf("walk_2.obj") + "\", \"" +
                 PathOf("walk_02.obj") + "\"], \"kept\": \"" + PathOf("walk_02.obj") + "\"}]",
             "\"vertex_count\": [{\"path\": \"" + PathOf("walk_6.obj") +
                 "\", \"count\": 3, \"expected\": 4}]",
             "\"stale\": [{\"dat\": \"" + PathOf("walk_1.dat") + "\", \"obj\": \"" +
                 PathOf("walk_1.obj") + "\"}]",
             "\"largest_movement\": {\"frame\": 8, \"path\": \"" + PathOf("walk_8.obj") + "\"",
             std::string("\"ok\": false"),
         })
        EXPECT_NE(json.out.find(field), std::string::npos) << field << "\n" << json.out;

    std::vector<std::string> after;
    // The two stream files come from the test's own redirection, not from the program, so they are
    // left out here and taken out of before.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename() != "out.txt" && entry.path().filename() != "err.txt")
            after.push_back(entry.path().filename().string());
    std::sort(after.begin(), after.end());
    before.erase(
        std::remove_if(before.begin(), before.end(),
                       [](const std::string& n) { return n == "out.txt" || n == "err.txt"; }),
        before.end());
    EXPECT_EQ(after, before); // nothing written

    // A sound sequence, counted from its first frame: every frame would load.
    const BatchRun sound = Batch("check", {base, Frame("take.0001.obj", 0),
                                           Frame("take.0002.obj", 0.1f), "--first-frame", "auto"});
    EXPECT_EQ(sound.status, 0) << sound.out;
    EXPECT_NE(sound.out.find("first frame: 1\nframe 0: " + PathOf("take.0001.obj")),
              std::string::npos)
        << sound.out;
    EXPECT_NE(sound.out.find("every frame would load\n"), std::string::npos);
}

// Files that start above frame 0: check, like convert --optimize, names the first missing
// frame and the way to count from the first file.
TEST_F(ConvertCommandTest, FilesStartingAboveZeroGetTheRemedy)
{
    // quad_0.obj is the base mesh and does not fill frame 0 in spite of its number; with files 1
    // to 3 that row stays empty.
    const std::string base = Write("quad_0.obj", kQuadObj);
    const std::vector<std::string> frames{Frame("take.0001.obj", 0), Frame("take.0002.obj", 0.1f),
                                          Frame("take.0003.obj", 0.2f)};
    // One text for both programs' messages, so check and convert cannot drift apart in what they
    // advise.
    const std::string remedy = "All frames must be present for auto optimize. Frame 0 is missing: "
                               "the files start at frame 1. To count from frame 1, give "
                               "--first-frame auto.";
    std::vector<std::string> args{base};
    args.insert(args.end(), frames.begin(), frames.end());
    const BatchRun check = Batch("check", args);
    EXPECT_NE(check.out.find("gap: frame 0 is missing\nnote: " + remedy + "\n"), std::string::npos)
        << check.out;

    // args grows from step to step: the check above ran without these options, and the last run
    // below adds the remedy to this same command line.
    args.insert(args.end(), {"--optimize", "65", "--dry-run"});
    const BatchRun convert = Convert(args);
    EXPECT_NE(convert.status, 0);
    EXPECT_NE(convert.err.find(remedy), std::string::npos) << convert.err;

    // Counted from the first file, nothing is missing.
    args.insert(args.end(), {"--first-frame", "auto"});
    // Counted from 1 the files fill rows 0 to 2, and the optimizer, which needs every row from 0
    // on, can run.
    EXPECT_EQ(Convert(args).status, 0);
}

} // namespace

// Every list gets one answer: the window's Load, check and convert all take it, or all refuse
// it with the same words.
TEST_F(ConvertCommandTest, WindowCheckAndConvertAgreeOnEveryFrameKind)
{
    const std::string base = Write("quad_0.obj", kQuadObj);
    const std::string obj1 = Frame("walk_1.obj", 1), obj2 = Frame("walk_2.obj", 2);
    {
        // Makes run_1.dat and run_2.dat through the library, from OBJ files of another name than
        // the walk frames. The scope ends the converter before the cases start.
        TTarvo_Application converter(host);
        converter.LoadBaseMesh(base);
        converter.ConvertObjFrames({Frame("run_1.obj", 1), Frame("run_2.obj", 2)});
    }
    const std::string dat1 = PathOf("run_1.dat"), dat2 = PathOf("run_2.dat");
    // Written with a capital extension to show that .OBJ counts as the same kind as .obj.
    const std::string upper = Frame("walk_3.OBJ", 3);
    const std::string cache = PathOf("take.pc2");
    // The cache has to be a real one, since the case that gives it alone must load in all three
    // places.
    ASSERT_EQ(Convert({base, obj1, obj2, "-o", cache, "--quiet"}).status, 0);
    struct Case {
        std::vector<std::string> frames;
        std::string refusal; // "" when the list loads
    };
    // Mixed lists come in both orders, so the answer cannot depend on which kind is given first.
    // walk_2.txt is never written: it has to be refused by its extension.
    const std::vector<Case> cases = {
        {{obj1, obj2}, ""},
        {{dat1, dat2}, ""},
        {{obj1, upper}, ""},
        {{obj1, dat2}, "the frames mix .obj and .dat files; pick one kind"},
        {{dat1, obj2, dat2}, "the frames mix .obj and .dat files; pick one kind"},
        {{obj1, PathOf("walk_2.txt")},
         "the frame " + PathOf("walk_2.txt") +
             " is neither an .obj nor a .dat file nor a point cache (.pc2, .mdd)"},
        {{cache}, ""},
        {{obj1, cache},
         "the point cache " + cache + " holds a whole take; give it as the only frame file"},
        {{dat1, cache},
         "the point cache " + cache + " holds a whole take; give it as the only frame file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames.back());
        std::vector<std::string> args{base};
        args.insert(args.end(), c.frames.begin(), c.frames.end());
        const BatchRun check = Batch("check", args);
        args.push_back("--dry-run");
        const BatchRun convert = Convert(args);

        // A new window for each case, so Frames starts empty and the check after a refusal cannot
        // be misled by an earlier list.
        TTarvo_Application window(host);
        window.LoadBaseMesh(base);
        std::string windowError;
        // The window's command reports a refusal by throwing, the programs by status 2 and a line
        // on standard error; keeping the text lets the two be compared.
        try {
            LoadFramesCommand(window, c.frames);
        } catch (const std::exception& e) {
            windowError = e.what();
        }
        if (c.refusal.empty()) {
            EXPECT_EQ(check.status, 0) << check.out << check.err;
            EXPECT_EQ(convert.status, 0) << convert.err;
            EXPECT_EQ(windowError, "");
            continue;
        }
        EXPECT_EQ(check.status, 2);
        EXPECT_EQ(convert.status, 2);
        EXPECT_NE(check.err.find("tarvo-batch check: " + c.refusal + "\n"), std::string::npos)
            << check.err;
        EXPECT_NE(convert.err.find("tarvo-batch convert: " + c.refusal + "\n"), std::string::npos)
            << convert.err;
        // The window shows the sentence with a capital letter, the programs after a prefix ending
        // in a colon. Each refusal here starts with "the", so replacing the first letter is
        // enough; a refusal with another first word would need more than this.
        std::string capital = c.refusal;
        capital.front() = 'T';
        EXPECT_EQ(windowError, capital);
        EXPECT_TRUE(window.Frames.empty()); // refused before anything is read or asked
    }
}

// A cache written by Tarvo comes back bit for bit through an every-frame export to its format,
// and its key frames at --optimize 65 are those of the OBJ files it was made from.
TEST_F(ConvertCommandTest, CachesComeBackBitForBitWithTheSameKeyFrames)
{
    const std::string base = MakeSample(dir.string(), "--vertices 3000 --frames 30");
    std::vector<std::string> take{base};
    for (const std::string& frame : SampleFrames(30))
        take.push_back(frame);
    // Cuts out the text from the field's name up to its closing bracket, which leaves the frame
    // numbers in it. A missing field gives an empty string.
    const auto keys = [](const BatchRun& run) {
        const std::size_t at = run.out.find("\"key_frames\"");
        return at == std::string::npos ? std::string()
                                       : run.out.substr(at, run.out.find(']', at) - at);
    };
    std::vector<std::string> optimize = take;
    optimize.insert(optimize.end(), {"--optimize", "65", "--dry-run", "--json", "--quiet"});
    const BatchRun objKeys = Convert(optimize);
    ASSERT_EQ(objKeys.status, 0) << objKeys.err;
    // Without this, two runs that both lack the field would compare equal further down.
    ASSERT_NE(keys(objKeys), "");
    for (const char* format : {"pc2", "mdd"}) {
        SCOPED_TRACE(format);
        std::vector<std::string> args = take;
        // The stem take also names the mesh that the export writes beside the cache, take.obj,
        // which the next run uses as its base.
        const std::string cache = PathOf(std::string("take.") + format);
        args.insert(args.end(), {"-o", cache, "--quiet"});
        ASSERT_EQ(Convert(args).status, 0);
        // Read back on the mesh the export wrote beside the cache.
        const BatchRun back =
            Convert({PathOf("take.obj"), cache, "-o", PathOf(std::string("back.") + format)});
        ASSERT_EQ(back.status, 0) << back.err;
        // This run is given no --quiet, so a conversion notice would appear here if there were
        // one.
        EXPECT_EQ(back.err.find("DAT"), std::string::npos) << back.err; // nothing converted
        EXPECT_EQ(tarvo_test::ReadFileBytes(PathOf(std::string("back.") + format)),
                  tarvo_test::ReadFileBytes(cache));
        const BatchRun cacheKeys =
            Convert({base, cache, "--optimize", "65", "--dry-run", "--json", "--quiet"});
        ASSERT_EQ(cacheKeys.status, 0) << cacheKeys.err;
        // Here the cache is played on the original base mesh, so the frames' source is the one
        // thing that differs from the OBJ run.
        EXPECT_EQ(keys(cacheKeys), keys(objKeys));
        EXPECT_FALSE(std::filesystem::exists(PathOf("take.dat")));
    }
}

// Blender's MDD (Z-up, timed from 0) on the OBJ of its first frame plays as a glTF, and check
// says the same turn.
TEST_F(ConvertCommandTest, BlenderMddConvertsToGlbTurned)
{
    const std::filesystem::path data =
        std::filesystem::path(TARVO_SOURCE_DIR) / "tests" / "project" / "data" / "blender";
    // Copied into dir first, so that what the runs write stays out of the source tree.
    for (const char* name : {"body1.obj", "body.mdd"})
        std::filesystem::copy_file(data / name, dir / name);
    const BatchRun run = Convert({PathOf("body1.obj"), PathOf("body.mdd"), "--first-frame", "auto",
                                  "-o", PathOf("body.glb"), "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Z-up"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("\"frames\": 6"), std::string::npos) << run.out;
    EXPECT_TRUE(std::filesystem::exists(PathOf("body.glb")));
    // check reports the turn as a JSON field, where convert mentions Z-up on standard error.
    const BatchRun check = Batch("check", {PathOf("body1.obj"), PathOf("body.mdd"), "--json"});
    ASSERT_EQ(check.status, 0) << check.err << check.out;
    EXPECT_NE(check.out.find("\"turned\": true"), std::string::npos) << check.out;
}

// A folder given alone is its one take: the same bytes as naming its files; a folder of two
// takes is refused naming both.
TEST_F(ConvertCommandTest, AFolderAloneIsItsTake)
{
    // The space in the name makes this a test of a path the shell would split if it were not
    // quoted.
    std::filesystem::create_directories(dir / "Poser Exports");
    const std::string folder = PathOf("Poser Exports");
    MakeSample(folder, "--vertices 500 --frames 12");
    // The output is placed outside the folder, so that the folder's contents remain the take alone
    // for the runs that follow.
    const BatchRun whole = Convert({folder, "-o", PathOf("folder.glb"), "--optimize", "65"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    // walk_0.obj comes first as the base mesh and again as frame 0 in the loop, which spells out
    // what the folder run has to work out by itself.
    std::vector<std::string> named{folder + "/walk_0.obj"};
    for (int i = 0; i < 12; ++i)
        named.push_back(folder + "/" + tarvo_test::SampleFrameName(i));
    named.insert(named.end(), {"-o", PathOf("named.glb"), "--optimize", "65"});
    ASSERT_EQ(Convert(named).status, 0);
    EXPECT_EQ(tarvo_test::ReadFileBytes(PathOf("folder.glb")),
              tarvo_test::ReadFileBytes(PathOf("named.glb")));
    // The conversions have left data files beside the OBJ files by now, and the folder must still
    // count as one take.
    const BatchRun check = Batch("check", {folder});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("every frame would load"), std::string::npos);

    // A single file under another stem is enough to make a second take. The program does not
    // choose between them, and it has to look into the folder to find out, hence status 1.
    Write("Poser Exports/run_1.obj", QuadFrameObj(0));
    const BatchRun two = Convert({folder, "--dry-run"});
    EXPECT_EQ(two.status, 1);
    EXPECT_NE(two.err.find("tarvo-batch: The folder " + folder +
                           " holds 2 takes: run (1 file), walk (12 files)"),
              std::string::npos)
        << two.err;
}
