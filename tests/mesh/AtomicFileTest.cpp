// The atomic file writer: the target appears only whole, a write that does not reach Commit
// leaves nothing behind and an older target as it was, and files committed as a group are all
// replaced or all left as they were.
#include "base/AtomicFile.h"
#include "base/VorError.h"
#include "support/SampleFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(AtomicFile, TheTargetAppearsOnlyOnCommit)
{
    const fs::path dir = tarvo_test::TestTempDir();
    const std::string path = (dir / "out.bin").string();
    {
        TAtomicFile file(path);
        file.Write("first ");
        file.Write(std::string("second\0", 7));
        EXPECT_EQ(file.Size(), 13u);
        EXPECT_FALSE(fs::exists(path)) << "visible before Commit";
        file.Commit();
    }
    EXPECT_EQ(tarvo_test::ReadFileBytes(path), std::string("first second\0", 13));
    EXPECT_EQ(Names(dir), std::vector<std::string>{"out.bin"});
}

TEST(AtomicFile, WithoutCommitAnOlderTargetStaysAndNothingIsLeft)
{
    const fs::path dir = tarvo_test::TestTempDir();
    const std::string path = (dir / "out.bin").string();
    tarvo_test::WriteFileBytes(path, "old");
    {
        TAtomicFile file(path);
        file.Write("new content");
    } // an error between Write and Commit ends here
    EXPECT_EQ(tarvo_test::ReadFileBytes(path), "old");
    EXPECT_EQ(Names(dir), std::vector<std::string>{"out.bin"});
}

TEST(AtomicFile, AMissingFolderIsNamedAndLeavesNothing)
{
    const fs::path dir = tarvo_test::TestTempDir();
    const std::string path = (dir / "none" / "out.bin").string();
    try {
        TAtomicFile file(path);
        ADD_FAILURE() << "no error";
    } catch (const TVorError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot create the file " + path + ": No such file or directory");
    }
    EXPECT_TRUE(Names(dir).empty());
}

// A target that cannot be replaced (here a folder of that name): Commit fails naming it, and
// the temporary is gone.
TEST(AtomicFile, AFailedRenameNamesTheFileAndLeavesNoTemporary)
{
    const fs::path dir = tarvo_test::TestTempDir();
    fs::create_directories(dir / "out.bin" / "inside");
    const std::string path = (dir / "out.bin").string();
    TAtomicFile file(path);
    file.Write("data");
    try {
        file.Commit();
        ADD_FAILURE() << "no error";
    } catch (const TVorError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot replace the file " + path + ": ", 0), 0u)
            << e.what();
    }
    EXPECT_EQ(Names(dir), std::vector<std::string>{"out.bin"});
    EXPECT_TRUE(fs::is_directory(path));
}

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

} // namespace
