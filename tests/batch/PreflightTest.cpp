// The checks before work on their own: every file the work reads is looked at, the template
// library as much as the frames, and each missing one is one line naming it.
#include "batch/Preflight.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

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

} // namespace
