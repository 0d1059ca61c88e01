// tarvo-batch convert, run as a user runs it, against the same commands run in process.
#include "ProjectFixture.h"

#include "project/WindowCommands.h"

#include <sys/wait.h>

#include <cstdlib>

using namespace project_test;

namespace {

struct BatchRun {
    int status = -1;
    std::string out;
    std::string err;
};

class ConvertCommandTest : public ProjectTest {
  protected:
    const std::string binary = std::string(TARVO_BINARY_DIR) + "/run/tarvo-batch";

    void SetUp() override
    {
        if (!std::filesystem::exists(binary)) GTEST_SKIP() << "tarvo-batch is not built";
    }

    // Runs tarvo-batch convert with the arguments (each quoted) in the test's directory.
    BatchRun Convert(const std::vector<std::string>& args)
    {
        std::string command = "cd " + tarvo_test::ShellQuote(dir.string()) + " && " +
                              tarvo_test::ShellQuote(binary) + " convert";
        for (const std::string& arg : args) {
            command += ' ';
            command += tarvo_test::ShellQuote(arg);
        }
        command += " >out.txt 2>err.txt";
        BatchRun run;
        const int raw = std::system(command.c_str());
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.out = tarvo_test::ReadFileBytes(PathOf("out.txt"));
        run.err = tarvo_test::ReadFileBytes(PathOf("err.txt"));
        return run;
    }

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
        std::string text = "\"frames\": ";
        text += std::to_string(app.Frames.size());
        text += ",\n  \"rows\": [";
        const auto rows = FrameListRows(app);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            text += i ? ", \"" : "\"";
            text += rows[i];
            text += "\"";
        }
        text += "],\n  \"reduction\": ";
        text += std::to_string(app.ReductionPercent());
        text += ",\n  \"key_frames\": [";
        const auto keys = KeyFrames(app);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (i) text += ", ";
            text += std::to_string(keys[i]);
        }
        text += "]";
        return text;
    }
};

TEST_F(ConvertCommandTest, DryRunReportsRowsReductionAndKeyFrames)
{
    const std::string base = MakeSample(dir.string(), "--vertices 3000 --frames 30");
    const std::vector<std::string> frames = SampleFrames(30);
    std::vector<std::string> args{base};
    args.insert(args.end(), frames.begin(), frames.end());

    // --every 3: all selected, so every third frame on and the others off.
    std::vector<std::string> every = args;
    every.insert(every.end(), {"--weld", "0.0001", "--every", "3", "--dry-run", "--json"});
    const BatchRun run = Convert(every);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"welded\": true"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"reduction\": 67"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"key_frames\": [0, 3, 6, 9, 12, 15, 18, 21, 24, 27]"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"1    [OFF]\", \"2    [OFF]\", \"3    [ON]\""), std::string::npos);
    EXPECT_EQ(run.out.find("outputs"), std::string::npos);
    EXPECT_NE(run.err.find("converted to small DAT files"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(PathOf("walk_29.dat")));
    EXPECT_FALSE(std::filesystem::exists(PathOf("walk.ms")));

    // --optimize 65, now from the vertex data files: the same decisions as the commands run
    // in process on the same files.
    LoadQuad();
    host.AnswerConfirm(true);
    app.LoadBaseMesh(base);
    host.AnswerPrompt(true, "0.0001");
    WeldCommand(app);
    std::vector<std::string> datFrames;
    for (const std::string& frame : frames)
        datFrames.push_back(frame.substr(0, frame.size() - 3) + "dat");
    app.LoadDatFrames(datFrames);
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
    EXPECT_GT(app.ReductionPercent(), 0);
    EXPECT_EQ(optimized.err.find("converted to small DAT files"), std::string::npos);
}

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
    EXPECT_NE(run.out.find("\"vertices\": 4,\n  \"faces\": 2,\n  \"texture_vertices\": 4,\n  "
                           "\"materials\": 2,\n  \"welded\": false"),
              std::string::npos)
        << run.out;

    const BatchRun missing = Convert({base, Frame("walk_1.obj", 1), "--keys", "2", "--dry-run"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("frame 2 is not loaded"), std::string::npos) << missing.err;
}

TEST_F(ConvertCommandTest, ErrorsAndUsageErrors)
{
    const std::string base = Write("quad_0.obj", kQuadObj);
    const std::string frame = Frame("walk_1.obj", 1);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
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
         "unknown extension; the formats are ms, glb, gltf, pc2, mdd"},
        {{base, "--format", "obj"}, 2, "--format needs one of ms, glb, gltf, pc2, mdd, not 'obj'"},
        {{base, "--fps", "0"}, 2, "--fps needs a positive number, not '0'"},
        {{base, "--unit-scale", "inf"}, 2, "--unit-scale needs a positive number, not 'inf'"},
        {{base, PathOf("walk_7.obj"), "--dry-run"},
         1,
         PathOf("walk_7.obj") + ": No such file or directory"},
        {{base, frame, "--every", "0", "--dry-run"},
         1,
         "Please enter a value for N greater than 1"},
        {{base, "--scale", "0.5", "--dry-run"},
         1,
         "Please enter a positive, non-zero scaling factor"},
        {{PathOf("none.obj"), "--dry-run"}, 1, "There is no mesh loaded or it is invalid"},
        {{Write("bad.obj", "v 0 0 0\nf 1 2 3\n"), "--dry-run"},
         1,
         "The base mesh contains a face with an invalid vertex1"},
    };
    for (const Case& c : cases) {
        const BatchRun run = Convert(c.args);
        EXPECT_EQ(run.status, c.status) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
}

// Without -o the script is named after the base mesh, in the current directory.
TEST_F(ConvertCommandTest, DefaultOutputIsNamedAfterTheBaseMesh)
{
    std::filesystem::create_directories(dir / "Data");
    Write("Data/Data01", "template library\n");
    std::filesystem::create_directories(dir / "anim");
    const std::string base = Write("anim/walk_0.obj", kQuadObj);
    const BatchRun run = Convert({base, "--name", "Walk \"A\"", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"outputs\": [\"walk.ms\", \"walk_0.3ds\", \"walk.mat\"]"),
              std::string::npos)
        << run.out;
    EXPECT_TRUE(std::filesystem::exists(PathOf("walk.ms")));
}

} // namespace
