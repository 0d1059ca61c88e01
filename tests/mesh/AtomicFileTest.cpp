// The atomic file writer: the target appears only whole, and a write that does not reach
// Commit leaves nothing behind and an older target as it was.
#include "mesh/AtomicFile.h"
#include "mesh/VorError.h"
#include "support/SampleFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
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

} // namespace
