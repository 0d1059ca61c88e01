// Files committed as a group: either every target gets its new content, or every target is
// left as it was (content, or absence), and no temporary is left beside them.
#include "mesh/AtomicFile.h"
#include "mesh/VorError.h"
#include "support/SampleFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A group of three targets: "a" did not exist before, "b" and "c" did. blocked names the one
// whose rename fails (a folder stands under its name); none when all succeed.
struct GroupCase {
    const char* name;
    std::optional<int> blocked;
};

class AtomicFileGroupTest : public ::testing::TestWithParam<GroupCase> {};

TEST_P(AtomicFileGroupTest, AllTargetsReplacedOrNoneChanged)
{
    const fs::path dir = tarvo_test::TestTempDir();
    const std::vector<std::string> targets{(dir / "a").string(), (dir / "b").string(),
                                           (dir / "c").string()};
    tarvo_test::WriteFileBytes(targets[1], "old b");
    tarvo_test::WriteFileBytes(targets[2], "old c");
    const std::optional<int> blocked = GetParam().blocked;
    if (blocked) {
        fs::remove(targets[static_cast<std::size_t>(*blocked)]);
        fs::create_directories(fs::path(targets[static_cast<std::size_t>(*blocked)]) / "inside");
    }

    std::vector<std::unique_ptr<TAtomicFile>> files;
    std::vector<TAtomicFile*> group;
    for (const std::string& target : targets) {
        files.push_back(std::make_unique<TAtomicFile>(target));
        files.back()->Write("new " + fs::path(target).filename().string());
        group.push_back(files.back().get());
    }
    if (!blocked) {
        TAtomicFile::CommitAll(group);
        for (const std::string& target : targets)
            EXPECT_EQ(tarvo_test::ReadFileBytes(target),
                      "new " + fs::path(target).filename().string());
    } else {
        try {
            TAtomicFile::CommitAll(group);
            ADD_FAILURE() << "no error";
        } catch (const TVorError& error) {
            EXPECT_NE(std::string(error.what()).find(targets[static_cast<std::size_t>(*blocked)]),
                      std::string::npos)
                << error.what();
        }
        EXPECT_EQ(fs::exists(targets[0]), *blocked == 0); // the folder, or absent as before
        if (*blocked != 1) {
            EXPECT_EQ(tarvo_test::ReadFileBytes(targets[1]), "old b");
        }
        if (*blocked != 2) {
            EXPECT_EQ(tarvo_test::ReadFileBytes(targets[2]), "old c");
        }
        EXPECT_TRUE(fs::is_directory(targets[static_cast<std::size_t>(*blocked)]));
    }
    files.clear();
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    const std::vector<std::string> expected = !blocked || *blocked == 0
                                                  ? std::vector<std::string>{"a", "b", "c"}
                                                  : std::vector<std::string>{"b", "c"};
    EXPECT_EQ(left, expected);
}

INSTANTIATE_TEST_SUITE_P(Renames, AtomicFileGroupTest,
                         ::testing::Values(GroupCase{"AllSucceed", std::nullopt},
                                           GroupCase{"FirstFails", 0}, GroupCase{"MiddleFails", 1},
                                           GroupCase{"LastFails", 2}),
                         [](const auto& param) { return std::string(param.param.name); });

// A file committed alone replaces its target whole; one dropped uncommitted leaves it alone.
TEST(AtomicFileTest, CommitReplacesAndDroppingKeepsTheTarget)
{
    const fs::path dir = tarvo_test::TestTempDir();
    const std::string target = (dir / "x.bin").string();
    tarvo_test::WriteFileBytes(target, "old");
    {
        TAtomicFile dropped(target);
        dropped.Write("half");
    }
    EXPECT_EQ(tarvo_test::ReadFileBytes(target), "old");
    TAtomicFile file(target);
    file.Write("new");
    file.Commit();
    EXPECT_EQ(tarvo_test::ReadFileBytes(target), "new");
    EXPECT_THROW(file.Commit(), TVorError);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

} // namespace
