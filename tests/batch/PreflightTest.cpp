// The checks before work on their own: every file the work reads is looked at, the template
// library as much as the frames, and each missing one is one line naming it.
#include "batch/Preflight.h"

#include "support/FaultSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace {

TEST(Preflight, EveryFileTheWorkReadsIsLookedAtFirst)
{
    TempDir dir;
    const std::string base = (dir.Path() / "walk_0.obj").string();
    std::ofstream(base) << "v 0 0 0\n";
    const std::string library = (dir.Path() / "Data" / "Data01").string();
    const TPreflight check = CheckBeforeWork({base, {base}, {}, {}, {library}});
    EXPECT_TRUE(check.baseOpens);
    ASSERT_EQ(check.problems.size(), 1u);
    EXPECT_EQ(check.problems[0], library + ": No such file or directory");
}

// An output that is one of the run's own files, under its own name or another one, is a
// problem of its own line; any other output is none.
TEST(Preflight, AnOutputThatIsAnInputIsRefusedBeforeWork)
{
    TempDir dir;
    const std::string base = dir.Write("walk_0.obj", "v 0 0 0\n");
    const std::string frame = dir.Write("walk_1.obj", "v 1 0 0\n");
    const std::string dat = dir.File("walk_1.dat"); // written by the run, not there yet
    std::filesystem::create_hard_link(frame, dir.File("linked.obj"));
    std::filesystem::create_symlink(base, dir.File("pointer.ms"));
    const struct {
        std::string output;
        std::string input; // "" when the output is no input
    } rows[] = {
        {base, base},
        {dir.File("./walk_1.obj"), frame},
        {dir.File("sub/../walk_0.obj"), base},
        {dat, dat},
        {dir.File("linked.obj"), frame},
        {dir.File("pointer.ms"), base},
        {dir.File("walk.ms"), ""},
        {dir.File("walk_2.obj"), ""},
    };
    std::filesystem::create_directory(dir.File("sub"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.output);
        const TPreflight check = CheckBeforeWork({base, {frame}, {dat}, {row.output}, {}});
        if (row.input.empty()) {
            EXPECT_TRUE(check.problems.empty()) << check.problems.front();
            continue;
        }
        ASSERT_EQ(check.problems.size(), 1u);
        EXPECT_EQ(check.problems[0],
                  row.output + ": the output would replace the input " + row.input);
    }
}

// A FIFO or a folder named as a frame is refused as what it is, at once (a blocking open of a
// FIFO would wait for a writer forever).
TEST(Preflight, FramesThatAreNoRegularFilesSayWhatTheyAre)
{
    TempDir dir;
    const std::string base = (dir.Path() / "walk_0.obj").string();
    std::ofstream(base) << "v 0 0 0\n";
    const std::string fifo = (dir.Path() / "walk_1.obj").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = (dir.Path() / "walk_2.obj").string();
    std::filesystem::create_directory(folder);
    const TPreflight check = CheckBeforeWork({base, {fifo, folder}, {}, {}, {}});
    ASSERT_EQ(check.problems.size(), 2u);
    EXPECT_EQ(check.problems[0], fifo + ": Is a FIFO (named pipe), not a regular file");
    EXPECT_EQ(check.problems[1], folder + ": Is a directory");
}

// A frames folder that takes no data files is no problem: its frames are read without them.
TEST(Preflight, AFramesFolderThatTakesNoDataFilesIsNoProblem)
{
    TempDir dir;
    const std::filesystem::path frames = dir.Path() / "frames";
    std::filesystem::create_directory(frames);
    const std::string base = (dir.Path() / "walk_0.obj").string();
    std::ofstream(base) << "v 0 0 0\n";
    const std::string frame = (frames / "walk_1.obj").string();
    std::ofstream(frame) << "v 0 0 0\n";
    const std::string dat = (frames / "walk_1.dat").string();
    tarvo_test::ReadOnlyFolder readOnly(frames);
    if (!readOnly.Ready()) GTEST_SKIP() << "no read-only folder can be made here";
    EXPECT_TRUE(CheckBeforeWork({base, {frame}, {dat}, {}, {}}).problems.empty());
}

} // namespace
