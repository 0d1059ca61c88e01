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

#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A close that fails for one file of a group (as NFS reports a full disk only then): no
// target is replaced, not even those closed before it, and no temporary is left. A commit
// that renamed a file before closing every one would replace "a" here.
struct CloseFailure {
    const char* name;
    int failing; // which close fails, 0-based, in commit order
};

class AtomicFileCloseTest : public ::testing::TestWithParam<CloseFailure> {};

int closes = 0;
int failingClose = -1;
int CloseFailingOnce(int fd)
{
    ::close(fd); // the descriptor is gone, as after a real failure
    if (closes++ != failingClose) return 0;
    errno = ENOSPC;
    return -1;
}

TEST_P(AtomicFileCloseTest, ReplacesNoTargetAndLeavesNoTemporary)
{
    const fs::path dir = tarvo_test::TestTempDir();
    const std::vector<std::string> targets{(dir / "a").string(), (dir / "b").string(),
                                           (dir / "c").string()};
    for (const std::string& target : targets)
        tarvo_test::WriteFileBytes(target, "old");
    std::vector<std::unique_ptr<TAtomicFile>> files;
    std::vector<TAtomicFile*> group;
    for (const std::string& target : targets) {
        files.push_back(std::make_unique<TAtomicFile>(target));
        files.back()->Write("new");
        group.push_back(files.back().get());
    }
    closes = 0;
    failingClose = GetParam().failing;
    const TAtomicFile::CloseFunction before = TAtomicFile::SetCloseFunction(CloseFailingOnce);
    std::string message = "(no error)";
    try {
        TAtomicFile::CommitAll(group);
    } catch (const TVorError& e) {
        message = e.what();
    }
    TAtomicFile::SetCloseFunction(before);
    EXPECT_EQ(message, "Cannot write the file " +
                           targets[static_cast<std::size_t>(GetParam().failing)] +
                           ": No space left on device");
    for (const std::string& target : targets)
        EXPECT_EQ(tarvo_test::ReadFileBytes(target), "old") << target;
    files.clear();
    std::vector<std::string> left = Names(dir);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a", "b", "c"}));
}

INSTANTIATE_TEST_SUITE_P(Closes, AtomicFileCloseTest,
                         ::testing::Values(CloseFailure{"First", 0}, CloseFailure{"Middle", 1},
                                           CloseFailure{"Last", 2}),
                         [](const auto& param) { return std::string(param.param.name); });

// What stands at the target's name before the write: a link is replaced by the new file (its
// target untouched), a FIFO or device is refused before anything is made.
TEST(AtomicFile, ALinkIsReplacedAndAFifoOrDeviceRefused)
{
    const fs::path dir = tarvo_test::TestTempDir();
    const std::string victim = (dir / "victim").string();
    tarvo_test::WriteFileBytes(victim, "someone else's");
    const std::string link = (dir / "link").string();
    fs::create_symlink(victim, link);
    {
        TAtomicFile file(link);
        file.Write("new");
        file.Commit();
    }
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(tarvo_test::ReadFileBytes(link), "new");
    EXPECT_EQ(tarvo_test::ReadFileBytes(victim), "someone else's");

    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/null", dir / "to-null"); // a link to a device is only a link
    struct Case {
        std::string path, message;
    };
    for (const Case& c : {Case{fifo, "it is a FIFO, not a regular file"},
                          Case{"/dev/null", "it is a device, not a regular file"}}) {
        try {
            TAtomicFile file(c.path);
            ADD_FAILURE() << "no error for " << c.path;
        } catch (const TVorError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot create the file " + c.path + ": " + c.message);
        }
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(OutputObstacle((dir / "to-null").string()), "");
    EXPECT_EQ(OutputObstacle(dir.string()), "it is a folder, not a regular file");
    EXPECT_EQ(OutputObstacle((dir / "none").string()), "");
    // The program's own descriptors: renaming over /dev/stdout would replace it for everyone.
    for (const char* name : {"/dev/stdout", "/dev/stderr", "/dev/fd/3", "/proc/self/fd/1"})
        EXPECT_EQ(OutputObstacle(name), "it names a descriptor of the program, not a file") << name;
    EXPECT_EQ(DescriptorNamed("/dev/fd/12"), 12);
    EXPECT_EQ(DescriptorNamed("/dev/fd/1x"), -1);
}

// Temporaries of the target left by a process that is gone are removed when the target is
// written again; those of a running process, of this one and of other targets stay.
TEST(AtomicFile, TemporariesOfEndedProcessesAreRemoved)
{
    const fs::path dir = tarvo_test::TestTempDir();
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    const std::string dead = std::to_string(ended);
    const std::string alive = std::to_string(::getppid());
    const std::vector<std::string> stale{"out.bin.tmp" + dead + "-0-0",
                                         "out.bin.tmp" + dead + "-7-1"};
    const std::vector<std::string> kept{"out.bin.tmp" + alive + "-0-0", "other.tmp" + dead + "-0-0",
                                        "out.bin.tmp" + dead + "-x-0", "out.bin.tmpfile"};
    for (const auto& names : {stale, kept})
        for (const std::string& name : names)
            tarvo_test::WriteFileBytes((dir / name).string(), "left");
    {
        TAtomicFile file((dir / "out.bin").string());
        file.Write("new");
        file.Commit();
    }
    std::vector<std::string> expected = kept;
    expected.push_back("out.bin");
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> left = Names(dir);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, expected);
}

// Bytes written can be patched in place (sizes filled in after the content); a patch past
// them is refused and leaves the file as it was.
TEST(AtomicFile, WriteAtPatchesWrittenBytesOnly)
{
    const fs::path dir = tarvo_test::TestTempDir();
    const std::string path = (dir / "out.bin").string();
    TAtomicFile file(path);
    file.Write("0000 content");
    file.WriteAt(0, "12", 2);
    file.WriteAt(2, "34", 2);
    EXPECT_THROW(file.WriteAt(11, "xy", 2), TVorError);
    file.Commit();
    EXPECT_EQ(tarvo_test::ReadFileBytes(path), "1234 content");
}

} // namespace
