// tarvo-batch as a user meets it at a terminal: the first line of every wrong invocation and
// its exit status, help texts from one table, the checks made before any work, --quiet, the
// progress bar (only on a terminal: run here under a pseudo-terminal) and the completion.
#include "base/TarvoVersion.h"
#include "support/SampleFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tarvo_test::Lines;
using tarvo_test::ReadFileBytes;
using tarvo_test::ShellQuote;
using tarvo_test::WriteFileBytes;

struct BatchRun {
    int status = -1;
    std::string out; // standard output, or everything the terminal showed under a pty
    std::string err;
};

constexpr const char* kTriangle = "mtllib tri.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

int StatusOf(int raw)
{
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::vector<char*> Argv(const std::vector<std::string>& args)
{
    static std::string program = TARVO_BATCH;
    std::vector<char*> argv{program.data()};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

class BatchCli : public ::testing::Test {
  protected:
    std::string dir = tarvo_test::TestTempDir().string();

    std::string PathOf(const std::string& name) const { return dir + "/" + name; }
    bool Exists(const std::string& name) const { return std::filesystem::exists(PathOf(name)); }
    void Write(const std::string& name, const std::string& text) const
    {
        WriteFileBytes(PathOf(name), text);
    }
    void WriteTriangleAnimation(int frames) const
    {
        Write("tri_0.obj", kTriangle);
        Write("tri.mtl", "newmtl skin\nKd 1 0 0\n");
        for (int i = 1; i <= frames; ++i)
            Write("tri_" + std::to_string(i) + ".obj",
                  "v 0 0 " + std::to_string(i) + "\nv 1 0 0\nv 0 1 0\n");
    }

    // Runs tarvo-batch in the test's directory, its output into files.
    BatchRun Batch(const std::vector<std::string>& args) const
    {
        const std::string out = PathOf("batch.out"), err = PathOf("batch.err");
        const pid_t child = fork();
        if (child == 0) {
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (o < 0 || e < 0 || chdir(dir.c_str()) != 0) _exit(127);
            dup2(o, STDOUT_FILENO);
            dup2(e, STDERR_FILENO);
            execv(TARVO_BATCH, Argv(args).data());
            _exit(127);
        }
        int raw = 0;
        waitpid(child, &raw, 0);
        return {StatusOf(raw), ReadFileBytes(out), ReadFileBytes(err)};
    }

    // Runs tarvo-batch on a pseudo-terminal: standard output and error are the terminal.
    BatchRun BatchOnTerminal(const std::vector<std::string>& args) const
    {
        int master = -1;
        winsize size{};
        size.ws_col = 100;
        size.ws_row = 30;
        const pid_t child = forkpty(&master, nullptr, nullptr, &size);
        if (child < 0) return {};
        if (child == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            execv(TARVO_BATCH, Argv(args).data());
            _exit(127);
        }
        BatchRun run;
        char buffer[4096];
        while (true) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) {
                run.out.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            break; // EIO once the child has gone and the terminal closed
        }
        close(master);
        int raw = 0;
        waitpid(child, &raw, 0);
        run.status = StatusOf(raw);
        return run;
    }
};

// Wrong invocations: the exact first line on standard error, the exit status, nothing on
// standard output.
TEST_F(BatchCli, WrongInvocationsSayWhatAndWhere)
{
    WriteTriangleAnimation(2);
    std::filesystem::create_directories(PathOf("folder"));
    ASSERT_EQ(::mkfifo(PathOf("pipe.obj").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(PathOf("pipe_1.obj").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(PathOf("pipe.ms").c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string first;
        std::string second = ""; // the next line, when it matters
    };
    const std::vector<Case> cases = {
        {{}, 2, "tarvo-batch: a command is missing"},
        {{"frobnicate"}, 2, "tarvo-batch: unknown command 'frobnicate'"},
        {{"help", "frobnicate"}, 2, "tarvo-batch: unknown command 'frobnicate'"},
        {{"help", "--options", "frobnicate"}, 2, "tarvo-batch: unknown command 'frobnicate'"},
        {{"info"}, 2, "tarvo-batch info: the base mesh is missing"},
        {{"info", "--bogus"}, 2, "tarvo-batch info: unknown option '--bogus'"},
        {{"info", "a.obj", "b.obj"}, 2, "tarvo-batch info: one base mesh only, not also b.obj"},
        {{"convert"}, 2, "tarvo-batch convert: the base mesh is missing"},
        {{"check", "tri_0.obj"}, 2, "tarvo-batch check: no frame files given"},
        {{"convert", "tri_0.obj", "--frobnicate"},
         2,
         "tarvo-batch convert: unknown option '--frobnicate'"},
        {{"convert", "tri_0.obj", "--scale"}, 2, "tarvo-batch convert: --scale needs a value"},
        {{"convert", "tri_0.obj", "--weld", "x"},
         2,
         "tarvo-batch convert: --weld needs a number from 0, not 'x'"},
        {{"convert", "tri_0.obj", "tri_1.obj", "tri_2.dat"},
         2,
         "tarvo-batch convert: the frames mix .obj and .dat files; pick one kind"},
        {{"convert", "tri_0.obj", "--every", "2", "--keys", "1"},
         2,
         "tarvo-batch convert: --every, --keys and --optimize exclude each other"},
        {{"convert", "tri_0.obj", "--fewest"},
         2,
         "tarvo-batch convert: --fewest needs --optimize POSITION"},
        {{"convert", "tri_0.obj", "--max-keys", "1"},
         2,
         "tarvo-batch convert: --max-keys needs at least 2 (the first and the last frame), not "
         "'1'"},
        {{"convert", "tri_0.obj", "--max-keys", "3", "--every", "2"},
         2,
         "tarvo-batch convert: --max-keys goes with --optimize alone, not with --every, --keys or "
         "--max-deviation"},
        {{"convert", "tri_0.obj", "--max-deviation", "much"},
         2,
         "tarvo-batch convert: --max-deviation needs a percentage of the figure's size from 0, "
         "e.g. 1.5%, not 'much'"},
        {{"convert", "tri_0.obj", "--max-deviation", "-1%"},
         2,
         "tarvo-batch convert: --max-deviation needs a percentage of the figure's size from 0, "
         "e.g. 1.5%, not '-1%'"},
        {{"convert", "tri_0.obj", "--max-deviation", "2%", "--optimize", "50"},
         2,
         "tarvo-batch convert: --max-deviation goes alone, not with --every, --keys or --optimize"},
        {{"info", "nothere.obj"}, 1, "tarvo-batch: nothere.obj: No such file or directory"},
        {{"info", "folder"}, 1, "tarvo-batch: folder: Is a directory"},
        // Opened without blocking: a FIFO is refused as what it is, never waited on.
        {{"info", "pipe.obj"},
         1,
         "tarvo-batch: pipe.obj: Is a FIFO (named pipe), not a regular file"},
        {{"convert", "tri_0.obj", "pipe_1.obj"},
         1,
         "tarvo-batch: pipe_1.obj: Is a FIFO (named pipe), not a regular file"},
        {{"convert", "nothere.obj", "tri_1.obj"},
         1,
         "tarvo-batch: nothere.obj: No such file or directory",
         "tarvo-batch: There is no mesh loaded or it is invalid: The file nothere.obj does not "
         "exist"},
        {{"convert", "tri_0.obj", "tri_1.obj", "tri_7.obj", "tri_8.obj"},
         1,
         "tarvo-batch: tri_7.obj: No such file or directory",
         "tarvo-batch: tri_8.obj: No such file or directory"},
        {{"convert", "tri_0.obj", "tri_1.obj", "-o", "out/walk.ms"},
         1,
         "tarvo-batch: out/walk.ms: the folder out does not exist"},
        {{"convert", "tri_0.obj", "tri_1.obj", "-o", "tri_0.obj/walk.ms"},
         1,
         "tarvo-batch: tri_0.obj/walk.ms: tri_0.obj is not a folder"},
        // Values out of range or of the wrong kind: usage errors before anything is read.
        {{"convert", "tri_0.obj", "tri_1.obj", "--scale", "0"},
         2,
         "tarvo-batch convert: --scale needs a whole number from 1, not '0'"},
        {{"convert", "tri_0.obj", "tri_1.obj", "--scale", "-3"},
         2,
         "tarvo-batch convert: --scale needs a whole number from 1, not '-3'"},
        {{"convert", "tri_0.obj", "tri_1.obj", "--scale", "2.5"},
         2,
         "tarvo-batch convert: --scale needs a whole number from 1, not '2.5'"},
        {{"convert", "tri_0.obj", "tri_1.obj", "--scale", "2147483600"},
         2,
         "tarvo-batch convert: --scale 2147483600 is too large (at most 2147483520)"},
        {{"convert", "tri_0.obj", "tri_1.obj", "--every", "0"},
         2,
         "tarvo-batch convert: --every needs a whole number from 1, not '0'"},
        {{"convert", "tri_0.obj", "tri_1.obj", "--max-keys", "99999999999999999999"},
         2,
         "tarvo-batch convert: --max-keys 99999999999999999999 is too large (at most "
         "2147483647)"},
        {{"convert", "tri_0.obj", "tri_1.obj", "--max-deviation", "1e40%"},
         2,
         "tarvo-batch convert: --max-deviation 1e40% is too large (at most 3.4028235e+38%)"},
        {{"convert", "tri_0.obj", "tri_1.obj", "--name", "a", "--name", "b"},
         2,
         "tarvo-batch convert: --name is given twice; give it once"},
        {{"convert", "tri_0.obj", "tri_1.obj", "--fps", "0", "-o", "t.glb"},
         2,
         "tarvo-batch convert: --fps: the frames per second must be a number above 0, not '0'"},
        // One rule for the output's name and format: no guessed format, no two formats.
        {{"convert", "tri_0.obj", "tri_1.obj", "-o", "tri_1.obj"},
         2,
         "tarvo-batch convert: the output tri_1.obj has no format's extension (.ms, .glb, .gltf, "
         ".pc2, .mdd); add one or give --format"},
        {{"convert", "tri_0.obj", "tri_1.obj", "-o", "anim"},
         2,
         "tarvo-batch convert: the output anim has no format's extension (.ms, .glb, .gltf, "
         ".pc2, .mdd); add one or give --format"},
        {{"convert", "tri_0.obj", "tri_1.obj", "-o", "/dev/null"},
         2,
         "tarvo-batch convert: the output /dev/null has no format's extension (.ms, .glb, .gltf, "
         ".pc2, .mdd); add one or give --format"},
        {{"convert", "tri_0.obj", "tri_1.obj", "-o", "x.glb", "--format", "pc2"},
         2,
         "tarvo-batch convert: the output x.glb names the glb format, not pc2 as --format says"},
        // Nothing is written into the system's folders, found before any frame is read.
        {{"convert", "tri_0.obj", "tri_1.obj", "-o", "/dev/null", "--format", "glb"},
         1,
         "tarvo-batch: Cannot write the file /dev/null.glb: it is in /dev, a folder of the "
         "system, not of files"},
        {{"convert", "tri_0.obj", "tri_1.obj", "-o", "/proc/anim.pc2"},
         1,
         "tarvo-batch: Cannot write the file /proc/anim.pc2: it is in /proc, a folder of the "
         "system, not of files"},
        {{"convert", "tri_0.obj", "tri_1.obj", "-o", "/dev/null.ms"},
         1,
         "tarvo-batch: Cannot write the file /dev/null.ms: it is in /dev, a folder of the system, "
         "not of files"},
        {{"convert", "tri_0.obj", "tri_1.obj", "-o", "pipe.ms"},
         1,
         "tarvo-batch: Cannot write the file pipe.ms: it is a FIFO, not a regular file"},
        // A point cache writes its mesh as NAME.obj and NAME.mtl beside it.
        {{"convert", "tri_0.obj", "tri_1.obj", "-o", "./tri_1.pc2"},
         1,
         "tarvo-batch: ./tri_1.obj: the output would replace the input tri_1.obj"},
        {{"convert", "tri_0.obj", "tri_1.obj", "-o", "tri.mdd"},
         1,
         "tarvo-batch: tri.mtl: the output would replace the input tri.mtl"},
        // The compact file is glTF, on a grid of 8 to 16 bits.
        {{"convert", "tri_0.obj", "tri_1.obj", "--compact", "-o", "walk.pc2"},
         2,
         "tarvo-batch convert: --compact writes glTF (glb or gltf), not pc2"},
        {{"convert", "tri_0.obj", "tri_1.obj", "--compact", "--compact-bits", "17", "-o", "w.glb"},
         2,
         "tarvo-batch convert: --compact-bits needs a whole number from 8 to 16, not 17"},
        {{"convert", "tri_0.obj", "tri_1.obj", "--compact-bits", "12", "-o", "w.glb"},
         2,
         "tarvo-batch convert: --compact-bits needs --compact"},
    };
    for (const Case& c : cases) {
        std::string invocation = "tarvo-batch";
        for (const std::string& arg : c.args)
            invocation += " " + arg;
        const BatchRun run = Batch(c.args);
        const std::vector<std::string> lines = Lines(run.err);
        EXPECT_EQ(run.status, c.status) << invocation << "\n" << run.err;
        ASSERT_FALSE(lines.empty()) << invocation;
        EXPECT_EQ(lines[0], c.first) << invocation;
        if (!c.second.empty()) {
            ASSERT_GE(lines.size(), 2u) << invocation;
            EXPECT_EQ(lines[1], c.second) << invocation;
        }
        // A usage error shows the usage; an error does not.
        EXPECT_EQ(run.err.find("Usage: tarvo-batch") != std::string::npos, c.status == 2)
            << invocation << "\n"
            << run.err;
        EXPECT_EQ(run.out, "") << invocation;
    }
    EXPECT_EQ(ReadFileBytes(PathOf("tri_0.obj")), kTriangle); // no output replaced an input
    EXPECT_EQ(ReadFileBytes(PathOf("tri.mtl")), "newmtl skin\nKd 1 0 0\n");
    EXPECT_FALSE(Exists("tri_1.dat")) << "a frame was read before a usage error";
    for (const char* file : {"/dev/null.glb", "/dev/null.ms", "/dev/null_0.3ds", "/dev/null.mat"})
        EXPECT_FALSE(std::filesystem::exists(file)) << file;
}

// The help page says what the program writes and answers: the report's columns as the CSV's
// first line has them, and the messages of its table for the values the program takes.
TEST_F(BatchCli, HelpPageNamesTheReportsColumnsAndTheValuesAsTheProgramTakesThem)
{
    WriteTriangleAnimation(2);
    const std::string page = ReadFileBytes(std::string(TARVO_SOURCE_DIR) + "/data/Help/index.html");
    const BatchRun csv =
        Batch({"convert", "tri_0.obj", "tri_1.obj", "tri_2.obj", "--dry-run", "--errors-csv", "-"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::string header = csv.out.substr(0, csv.out.find('\n'));
    EXPECT_EQ(header, "frame,key,error,worst_vertex");
    EXPECT_NE(page.find("<code>" + header + "</code>"), std::string::npos);

    struct Row {
        std::string value;   // --every N
        int status;          // as the program answers it
        std::string message; // the page's words for it, "" when accepted
    };
    for (const Row& row : {Row{"1", 0, ""}, Row{"0", 2, "--every needs a whole number from 1"}}) {
        const BatchRun run = Batch(
            {"convert", "tri_0.obj", "tri_1.obj", "tri_2.obj", "--dry-run", "--every", row.value});
        EXPECT_EQ(run.status, row.status) << row.value << ": " << run.err;
        if (!row.message.empty()) {
            EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
            EXPECT_NE(page.find("<code>" + row.message + "</code>"), std::string::npos);
        }
    }
    EXPECT_NE(page.find("Enter N of 1 or more: 1 turns every frame on"), std::string::npos);
}

// The checks before work name every problem at once, one line each, in the order of the work:
// the base mesh (and the project's own line for it), each frame missing or of the wrong kind,
// the output folder.
TEST_F(BatchCli, ChecksBeforeWorkReportEveryProblemAtOnce)
{
    WriteTriangleAnimation(2);
    std::filesystem::create_directories(PathOf("tri_3.obj"));
    const BatchRun run = Batch({"convert", "nothere.obj", "tri_1.obj", "tri_7.obj", "tri_3.obj",
                                "tri_2.obj", "-o", "out/walk.ms"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tarvo-batch: nothere.obj: No such file or directory\n"
                       "tarvo-batch: There is no mesh loaded or it is invalid: The file "
                       "nothere.obj does not exist\n"
                       "tarvo-batch: tri_7.obj: No such file or directory\n"
                       "tarvo-batch: tri_3.obj: Is a directory\n"
                       "tarvo-batch: out/walk.ms: the folder out does not exist\n");
    EXPECT_FALSE(Exists("tri_1.dat"));
}

// `help help` and `help --help` print the help command's own help, as the completion offers.
TEST_F(BatchCli, HelpHelpPrintsTheHelpOfHelp)
{
    for (const char* word : {"help", "--help", "-h"}) {
        const BatchRun run = Batch({"help", word});
        EXPECT_EQ(run.status, 0) << word;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(run.out.starts_with("tarvo-batch help - print the help of the program or of "
                                        "a command\n\nUsage: tarvo-batch help [COMMAND]\n"))
            << run.out;
        EXPECT_NE(run.out.find("\nExit status:\n  0  success\n"), std::string::npos);
    }
}

// Every key-frame search refuses a take whose files start at frame 1 with the remedy.
TEST_F(BatchCli, EveryKeyFrameSearchNamesTheRemedyForATakeFromFrame1)
{
    WriteTriangleAnimation(4);
    for (const std::vector<std::string>& mode : {std::vector<std::string>{"--optimize", "50"},
                                                 {"--optimize", "50", "--fewest"},
                                                 {"--max-keys", "3"},
                                                 {"--max-keys", "3", "--optimize", "50"},
                                                 {"--max-deviation", "1%"}}) {
        std::vector<std::string> args{"convert",   "tri_0.obj", "tri_1.obj", "tri_2.obj",
                                      "tri_3.obj", "tri_4.obj", "--dry-run", "--quiet"};
        args.insert(args.end(), mode.begin(), mode.end());
        const BatchRun run = Batch(args);
        SCOPED_TRACE(mode.front() + " " + mode.back());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "tarvo-batch: All frames must be present for auto optimize. Frame 0 "
                           "is missing: the files start at frame 1. To count from frame 1, give "
                           "--first-frame auto.\n");
        args.insert(args.end(), {"--first-frame", "auto"});
        EXPECT_EQ(Batch(args).status, 0);
    }
}

// What the JSON answer's warnings hold beside the lines on standard error: the question a
// MAXScript export of an unwelded mesh answers, a material library that is not there. The
// note on bump maps renamed to BMP comes with a MAXScript export alone.
TEST_F(BatchCli, WarningsOfEveryKindAreInTheAnswerAndTheBumpNoteOnlyWithTheMaxScript)
{
    Write("tri_0.obj", "mtllib gone.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl skin\nf 1 2 3\n");
    Write("tri_1.obj", "v 0 0 1\nv 1 0 0\nv 0 1 0\n");
    const std::string unwelded = "The mesh has not been welded. This may result in unsightly "
                                 "seams in the mesh. Do you wish to proceed? Ok";
    const std::string library = "The material library gone.mtl named by tri_0.obj cannot be "
                                "read (No such file or directory): its materials have no colours "
                                "and no textures";
    const BatchRun script = Batch({"convert", "tri_0.obj", "tri_1.obj", "-o", "t.ms", "--json"});
    ASSERT_EQ(script.status, 0) << script.err;
    EXPECT_NE(script.out.find("\"warnings\": [\"" + library + "\", \"" + unwelded + "\"]"),
              std::string::npos)
        << script.out;
    EXPECT_NE(script.err.find("tarvo-batch: " + library + "\n"), std::string::npos);
    const BatchRun glb = Batch({"convert", "tri_0.obj", "tri_1.obj", "-o", "t.glb", "--json"});
    ASSERT_EQ(glb.status, 0) << glb.err;
    EXPECT_NE(glb.out.find("\"warnings\": [\"" + library + "\"]"), std::string::npos) << glb.out;

    Write("tri.mtl", "newmtl skin\nKd 1 0 0\nmap_Bump skin.bum\n");
    Write("tri_0.obj", kTriangle);
    const std::string bump = "tarvo-batch: All bump map files have been given the extension BMP.";
    struct Row {
        std::vector<std::string> options;
        bool note;
    };
    for (const Row& row : {Row{{"-o", "t.ms"}, true}, Row{{"-o", "t.ms", "--dry-run"}, false},
                           Row{{"-o", "t.glb"}, false}, Row{{"-o", "t.pc2"}, false},
                           Row{{"-o", "t.ms", "--quiet"}, false}}) {
        std::vector<std::string> args{"convert", "tri_0.obj", "tri_1.obj"};
        args.insert(args.end(), row.options.begin(), row.options.end());
        const BatchRun run = Batch(args);
        SCOPED_TRACE(row.options.back());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find(bump) != std::string::npos, row.note) << run.err;
    }
}

// Frames are named as the user gave them, whether they were converted now or read from their
// data files: the same line in the first run and the next.
TEST_F(BatchCli, MessagesNameTheFilesGivenNotTheirDataFiles)
{
    WriteTriangleAnimation(2);
    Write("tri_01.obj", "v 0 0 9\nv 1 0 0\nv 0 1 0\n");
    const std::string line =
        "tarvo-batch: tri_01.obj was replaced by tri_1.obj (both are frame 1)\n";
    for (int run = 0; run < 2; ++run) {
        const BatchRun result =
            Batch({"convert", "tri_0.obj", "tri_01.obj", "tri_1.obj", "tri_2.obj", "--dry-run"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.err.find(line), std::string::npos) << "run " << run << ": " << result.err;
    }
    EXPECT_TRUE(Exists("tri_01.dat"));
    const BatchRun below = Batch(
        {"convert", "tri_0.obj", "tri_1.obj", "tri_2.obj", "--first-frame", "2", "--dry-run"});
    EXPECT_EQ(below.status, 1);
    EXPECT_NE(below.err.find("The frame number 1 of the file tri_1.obj is below the first "
                             "frame 2"),
              std::string::npos)
        << below.err;
}

// A folder that does not exist is found before any frame is read: no .dat beside the frames.
// The key frames of each mode, as --json reports them.
std::vector<int> KeyFramesOf(const std::string& json)
{
    const std::size_t at = json.find("\"key_frames\": [");
    if (at == std::string::npos) return {};
    std::vector<int> keys;
    std::istringstream in(json.substr(at + 15, json.find(']', at) - at - 15));
    for (std::string item; std::getline(in, item, ',');)
        keys.push_back(std::stoi(item));
    return keys;
}

// A vertex that moves on a parabola: no frame lies on the straight path between two others.
TEST_F(BatchCli, KeyModesChooseTheirKeyFrames)
{
    Write("tri_0.obj", kTriangle);
    Write("tri.mtl", "newmtl skin\nKd 1 0 0\n");
    std::vector<std::string> frames;
    for (int i = 0; i < 24; ++i) {
        const std::string name = "tri_" + std::to_string(i) + ".obj";
        if (i > 0) Write(name, "v 0 0 " + std::to_string(0.01 * i * i) + "\nv 1 0 0\nv 0 1 0\n");
        frames.push_back(name);
    }
    const auto keysOf = [&](std::vector<std::string> options) {
        std::vector<std::string> args{"convert", "tri_0.obj"}; // the base mesh, also frame 0
        args.insert(args.end(), frames.begin(), frames.end());
        options.insert(options.end(), {"--dry-run", "--json", "--quiet"});
        args.insert(args.end(), options.begin(), options.end());
        const BatchRun run = Batch(args);
        EXPECT_EQ(run.status, 0) << run.err;
        return KeyFramesOf(run.out);
    };
    const auto greedy = keysOf({"--optimize", "80"});
    const auto fewest = keysOf({"--optimize", "80", "--fewest"});
    ASSERT_FALSE(fewest.empty());
    EXPECT_LE(fewest.size(), greedy.size());
    EXPECT_EQ(fewest.front(), 0);
    EXPECT_EQ(fewest.back(), 23);
    EXPECT_EQ(keysOf({"--max-keys", "3"}).size(), 3u);
    // With the slide bar too, the fewer: the tolerance's own key frames when they fit.
    EXPECT_EQ(keysOf({"--max-keys", "23", "--optimize", "80"}), fewest);
    EXPECT_EQ(keysOf({"--max-deviation", "0%"}).size(), 24u);
    // The parabola strays 0.01 * 11.5^2 = 1.32 from its chord: 132 % of the height 1.
    EXPECT_EQ(keysOf({"--max-deviation", "133"}), (std::vector<int>{0, 23}));
    EXPECT_GT(keysOf({"--max-deviation", "131%"}).size(), 2u);
    // The worst vertex is reported beside the error.
    const BatchRun run = Batch({"convert", frames[0], frames[0], frames[1], frames[2], frames[3],
                                "--keys", "0,3", "--dry-run", "--json", "--quiet"});
    EXPECT_NE(run.out.find("\"worst_vertex\": [0, "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"largest_worst_vertex_frame\": "), std::string::npos) << run.out;
}

TEST_F(BatchCli, OutputFolderIsCheckedBeforeAnyFrameIsRead)
{
    WriteTriangleAnimation(3);
    const BatchRun run =
        Batch({"convert", "tri_0.obj", "tri_1.obj", "tri_2.obj", "tri_3.obj", "-o", "../out/t.ms"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tarvo-batch: ../out/t.ms: the folder ../out does not exist\n");
    for (const char* dat : {"tri_1.dat", "tri_2.dat", "tri_3.dat"})
        EXPECT_FALSE(Exists(dat)) << dat;

    // With the folder there, the same run converts the frames and writes the outputs.
    std::filesystem::create_directories(dir + "/../out");
    const BatchRun fixed =
        Batch({"convert", "tri_0.obj", "tri_1.obj", "tri_2.obj", "tri_3.obj", "-o", "../out/t.ms"});
    EXPECT_EQ(fixed.status, 0) << fixed.err;
    EXPECT_TRUE(Exists("tri_3.dat"));
    EXPECT_TRUE(Exists("../out/t.ms"));
    std::filesystem::remove_all(dir + "/../out");
}

TEST_F(BatchCli, ReplacedOutputsAreNamedAndQuietKeepsOnlyErrors)
{
    WriteTriangleAnimation(2);
    const std::vector<std::string> args{"convert",   "tri_0.obj", "tri_1.obj",
                                        "tri_2.obj", "-o",        "anim.ms"};
    const BatchRun first = Batch(args);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.err.find("converted to small DAT files"), std::string::npos) << first.err;
    EXPECT_EQ(first.err.find("replaced"), std::string::npos) << first.err;

    const BatchRun second = Batch(args);
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.err.find("\ntarvo-batch: replaced anim.ms, anim_0.3ds, anim.mat\n"),
              std::string::npos)
        << second.err;

    std::vector<std::string> quiet = args;
    quiet.push_back("--quiet");
    const BatchRun silent = Batch(quiet);
    EXPECT_EQ(silent.status, 0) << silent.err;
    EXPECT_EQ(silent.err, "");
    EXPECT_EQ(silent.out, "");
    EXPECT_EQ(BatchOnTerminal(quiet).out, ""); // not even a progress bar on a terminal

    quiet.push_back("tri_9.obj");
    const BatchRun failed = Batch(quiet);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "tarvo-batch: tri_9.obj: No such file or directory\n");
}

// The bar is drawn on a terminal and erased before anything else is printed; standard error
// into a file gets the notes alone.
TEST_F(BatchCli, ProgressBarOnlyOnATerminal)
{
    const std::string base = tarvo_test::MakeSample(dir, "--vertices 3000 --frames 40");
    std::vector<std::string> args{"convert", "walk_0.obj"};
    for (int i = 0; i < 40; ++i)
        args.push_back(tarvo_test::SampleFrameName(i));
    args.insert(args.end(), {"--weld", "0.0001", "--optimize", "60", "-o", "anim.ms"});

    const BatchRun terminal = BatchOnTerminal(args);
    ASSERT_EQ(terminal.status, 0) << terminal.out;
    const std::string& shown = terminal.out;
    EXPECT_NE(shown.find("\rframes     ["), std::string::npos) << shown;
    EXPECT_NE(shown.find("/40"), std::string::npos) << shown;
    // Every line of text starts on a clean line: at the start, after a line end or after the
    // bar was erased.
    for (std::size_t at = shown.find("tarvo-batch: "); at != std::string::npos;
         at = shown.find("tarvo-batch: ", at + 1))
        EXPECT_TRUE(at == 0 || shown[at - 1] == '\n' ||
                    (at >= 4 && shown.compare(at - 4, 4, "\r\033[K") == 0))
            << shown.substr(at > 40 ? at - 40 : 0, 80);
    // The last bar drawn is erased at the end.
    const std::size_t lastBar = shown.rfind(" [");
    ASSERT_NE(lastBar, std::string::npos);
    EXPECT_NE(shown.find("\r\033[K", lastBar), std::string::npos) << shown.substr(lastBar);

    const BatchRun file = Batch(args);
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(file.err.find('\r'), std::string::npos) << file.err;
    EXPECT_EQ(file.err.find('\033'), std::string::npos) << file.err;
    // The first run converted the frames and said so; this one reads the data files it wrote.
    EXPECT_NE(terminal.out.find("converted to small DAT files"), std::string::npos) << shown;
    EXPECT_EQ(file.err.find("converted to small DAT files"), std::string::npos) << file.err;
}

// The lines of a help text's section: from the heading to the next empty line.
std::vector<std::string> Section(const std::string& text, const std::string& heading)
{
    std::vector<std::string> lines;
    bool in = false;
    for (const std::string& line : Lines(text)) {
        if (in && line.empty()) break;
        if (in) lines.push_back(line);
        if (line == heading) in = true;
    }
    return lines;
}

TEST_F(BatchCli, HelpListsEveryOptionOfTheTableOnce)
{
    const BatchRun version = Batch({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("tarvo-batch ") + kTarvoVersion + "\n");

    const BatchRun program = Batch({"--help"});
    EXPECT_EQ(program.status, 0);
    EXPECT_TRUE(program.out.starts_with("tarvo-batch - ")) << program.out;
    EXPECT_EQ(Section(program.out, "Exit status:").size(), 3u) << program.out;
    const std::string readme = ReadFileBytes(std::string(TARVO_SOURCE_DIR) + "/README.md");

    for (const std::string command : {"info", "convert"}) {
        const BatchRun help = Batch({command, "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(Batch({"help", command}).out, help.out) << command;
        EXPECT_TRUE(help.out.starts_with("tarvo-batch " + command + " - ")) << help.out;
        EXPECT_NE(help.out.find("\nUsage: tarvo-batch " + command + " "), std::string::npos);
        EXPECT_NE(help.out.find("\nExit status:\n  0  success\n  1  error"), std::string::npos);

        const std::vector<std::string> rows = Section(help.out, "Options:");
        const std::vector<std::string> names = Lines(Batch({"help", "--options", command}).out);
        ASSERT_FALSE(names.empty()) << command;
        // Every option the completion offers has one line of its own in the help; the program's
        // help and the README carry the same lines.
        for (const std::string& name : names) {
            const std::string option = name.substr(0, name.find(' '));
            int found = 0;
            for (const std::string& row : rows)
                if (row.starts_with("  " + option + " ") || row.starts_with("  " + option + ",") ||
                    row.find(", " + option + " ") != std::string::npos)
                    ++found;
            EXPECT_EQ(found, 1) << command << " " << option;
        }
        const std::vector<std::string> programRows =
            Section(program.out, "Options of " + command + ":");
        EXPECT_EQ(programRows, rows) << command;
        for (const std::string& row : rows) {
            EXPECT_TRUE(row.starts_with("  ")) << row;
            EXPECT_NE(readme.find(row + "\n"), std::string::npos) << "README lacks: " << row;
        }
        // Usage errors print the same table after their message.
        const BatchRun wrong = Batch({command, "--no-such-option"});
        EXPECT_EQ(wrong.status, 2);
        EXPECT_EQ(Section(wrong.err, "Options:"), rows) << wrong.err;
    }
}

// What the completion offers, as bash computes it for the words typed so far.
std::vector<std::string> Complete(const std::string& dir, const std::vector<std::string>& words)
{
    // Built with += only: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string.
    std::string script = "source ";
    script += ShellQuote(std::string(TARVO_SOURCE_DIR) + "/data/completion/tarvo-batch");
    script += "\nCOMP_WORDS=(";
    script += ShellQuote(TARVO_BATCH);
    for (const std::string& word : words) {
        script += ' ';
        script += ShellQuote(word);
    }
    script += ")\nCOMP_CWORD=";
    script += std::to_string(words.size());
    script += "\n_tarvo_batch\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
    WriteFileBytes(dir + "/complete.sh", script);
    const std::string command = "cd " + ShellQuote(dir) + " && bash complete.sh >complete.out";
    if (std::system(command.c_str()) != 0) return {"<bash failed>"};
    std::vector<std::string> offered;
    for (const std::string& line : Lines(ReadFileBytes(dir + "/complete.out")))
        if (!line.empty()) offered.push_back(line);
    std::sort(offered.begin(), offered.end());
    return offered;
}

TEST_F(BatchCli, CompletionOffersCommandsOptionsAndFileTypes)
{
    const std::string script = std::string(TARVO_SOURCE_DIR) + "/data/completion/tarvo-batch";
    EXPECT_EQ(std::system(("bash -n " + ShellQuote(script)).c_str()), 0);

    using List = std::vector<std::string>;
    EXPECT_EQ(Complete(dir, {""}),
              (List{"--help", "--version", "check", "convert", "help", "info"}));
    EXPECT_EQ(Complete(dir, {"help", "c"}), (List{"check", "convert"}));

    // Every option of the help, and nothing else.
    std::set<std::string> options;
    for (const std::string& row : Section(Batch({"convert", "--help"}).out, "Options:"))
        for (std::size_t at = row.find(" -"); at != std::string::npos && at < 24;
             at = row.find(" -", at + 1))
            options.insert(row.substr(at + 1, row.find_first_of(", ", at + 1) - at - 1));
    const List offered = Complete(dir, {"convert", "walk_0.obj", "-"});
    EXPECT_EQ(std::set<std::string>(offered.begin(), offered.end()), options);
    EXPECT_GT(options.size(), 10u);

    // Arguments by file type; an option's value by its placeholder (OUT.ms).
    for (const char* file : {"a.obj", "b.DAT", "c.txt", "d.ms", "e.dat"})
        Write(file, "");
    std::filesystem::create_directories(PathOf("sub"));
    EXPECT_EQ(Complete(dir, {"convert", ""}), (List{"a.obj", "b.DAT", "e.dat", "sub"}));
    EXPECT_EQ(Complete(dir, {"info", ""}), (List{"a.obj", "sub"}));
    EXPECT_EQ(Complete(dir, {"convert", "a.obj", "-o", ""}), (List{"d.ms", "sub"}));
    EXPECT_EQ(Complete(dir, {"convert", "a.obj", "--scale", ""}), List{});
}

// Warnings are lines on standard error and the --json answer's "warnings"; --quiet keeps them
// off standard error but not out of the answer, and standard output holds the answer alone.
TEST_F(BatchCli, WarningsOnStandardErrorAndInTheAnswerQuietDropsOnlyTheLines)
{
    // A triangle whose third corner names a texture vertex that does not exist, textured with
    // a 2 x 2 TGA whose pixels are cut after 3 of their 12 bytes.
    Write("tri_0.obj", "mtllib tri.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nusemtl skin\n"
                       "f 1/1 2/2 3/7\n");
    Write("tri.mtl", "newmtl skin\nmap_Kd skin.tga\n");
    Write("skin.tga", std::string("\0\0\2\0\0\0\0\0\0\0\0\0\2\0\2\0\30\0abc", 21));
    Write("tri_1.obj", "v 0 0 1\nv 1 0 0\nv 0 1 0\n");
    const std::vector<std::string> warnings{
        "Invalid texture vertices were found and set to 0",
        "The texture file skin.tga of the material skin is damaged: its pixel data has 3 of 12 "
        "bytes; the material is exported without it"};
    std::string inAnswer = "\"warnings\": [";
    for (const std::string& warning : warnings)
        inAnswer += (&warning == &warnings.front() ? "\"" : ", \"") + warning + "\"";
    inAnswer += "]\n";

    struct Row {
        std::vector<std::string> flags;
        bool lines;  // the warnings on standard error
        bool answer; // the JSON answer on standard output
    };
    for (const Row& row :
         {Row{{}, true, false}, Row{{"--json"}, true, true}, Row{{"--quiet"}, false, false},
          Row{{"--json", "--quiet"}, false, true}}) {
        std::vector<std::string> args{"convert", "tri_0.obj", "tri_1.obj", "-o", "tri.glb"};
        args.insert(args.end(), row.flags.begin(), row.flags.end());
        const BatchRun run = Batch(args);
        SCOPED_TRACE(args.back());
        ASSERT_EQ(run.status, 0) << run.err;
        for (const std::string& warning : warnings)
            EXPECT_EQ(run.err.find("tarvo-batch: " + warning + "\n") != std::string::npos,
                      row.lines)
                << run.err;
        if (!row.lines) {
            EXPECT_EQ(run.err, "");
        }
        if (row.answer) {
            EXPECT_TRUE(run.out.starts_with("{\n")) << run.out;
            EXPECT_TRUE(run.out.ends_with(inAnswer + "}\n")) << run.out;
        } else {
            EXPECT_EQ(run.out, "");
        }
    }
}

// Memory that runs out is named as such, with the file being read, not as "std::bad_alloc".
// The address-space limit that stands in for a small machine cannot hold a sanitizer's shadow
// memory: release builds only.
TEST_F(BatchCli, OutOfMemorySaysWhatRanOutAndForWhichFile)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "an address-space limit and a sanitizer do not mix";
#endif
    WriteTriangleAnimation(1);
    // Sparse: 1 GB that take no disk, read whole (as a base mesh of that size is), more than
    // the limit below lets the process hold.
    Write("huge.obj", "");
    std::filesystem::resize_file(PathOf("huge.obj"), uint64_t{1} << 30);
    struct Row {
        std::vector<std::string> args;
        std::string err;
    };
    const Row rows[] = {
        {{"info", "huge.obj"}, "tarvo-batch: huge.obj: out of memory while reading it\n"},
        {{"convert", "huge.obj", "tri_1.obj", "-o", "out.glb"},
         "tarvo-batch: Out of memory while reading the base mesh huge.obj\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args.front());
        const std::string out = PathOf("batch.out"), err = PathOf("batch.err");
        const pid_t child = fork();
        if (child == 0) {
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const rlimit limit{uint64_t{640} << 20, uint64_t{640} << 20};
            if (o < 0 || e < 0 || chdir(dir.c_str()) != 0 || setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(127);
            dup2(o, STDOUT_FILENO);
            dup2(e, STDERR_FILENO);
            execv(TARVO_BATCH, Argv(row.args).data());
            _exit(127);
        }
        int raw = 0;
        waitpid(child, &raw, 0);
        EXPECT_EQ(StatusOf(raw), 1);
        const std::string shown = ReadFileBytes(err);
        EXPECT_NE(shown.find(row.err), std::string::npos) << shown;
        EXPECT_EQ(shown.find("bad_alloc"), std::string::npos) << shown;
    }
}

} // namespace
