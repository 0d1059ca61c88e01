// The checks before work on their own: every file the work reads is looked at, the template
// library as much as the frames, and each missing one is one line naming it.
#include "batch/Preflight.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

} // namespace
