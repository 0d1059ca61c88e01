// The page backdrops shipped in data/Data are what tools/make_backdrops.py makes: a change to
// the tool or to a picture alone shows here, and the picture is made anew with the tool.
#include "support/SampleFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace {

std::set<std::string> BackdropsIn(const std::filesystem::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("BackDrop") && name.ends_with(".bmp")) names.insert(name);
    }
    return names;
}

TEST(Backdrops, ShippedPicturesAreTheToolsOutput)
{
    TempDir dir;
    const std::string command =
        tarvo_test::ShellQuote(TARVO_PYTHON) + " " +
        tarvo_test::ShellQuote(std::string(TARVO_SOURCE_DIR) + "/tools/make_backdrops.py") +
        " --out " + tarvo_test::ShellQuote(dir.File(""));
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::filesystem::path shipped = std::filesystem::path(TARVO_SOURCE_DIR) / "data/Data";
    const std::set<std::string> made = BackdropsIn(dir.File(""));
    EXPECT_EQ(made, BackdropsIn(shipped)) << "every backdrop comes from the tool, and only those";
    for (const std::string& name : made)
        EXPECT_TRUE(tarvo_test::ReadFileBytes(dir.File(name)) ==
                    tarvo_test::ReadFileBytes((shipped / name).string()))
            << name << " differs from tools/make_backdrops.py's; run it and commit the pictures";
}

} // namespace
