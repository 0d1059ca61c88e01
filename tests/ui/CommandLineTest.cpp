// The desktop program on the command line: --help prints its usage and needs no display;
// without a display it says so in one line and ends with status 1 instead of aborting.
#include "support/SampleFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace {

struct TarvoRun {
    int status = -1;
    std::string out, err;
};

// The arguments are pasted unquoted right after the quoted program path, so a non-empty args must
// begin with a space, and the shell splits it into words.
TarvoRun RunTarvo(const std::string& args)
{
    const std::string dir = tarvo_test::TestTempDir().string();
    const std::string out = dir + "/out", err = dir + "/err";
    // Qt could otherwise start on the tester's own display, or through a platform plugin named in
    // QT_QPA_PLATFORM, and the no-display case would not be tested.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                tarvo_test::ShellQuote(TARVO_APP) + args + " > " +
                                tarvo_test::ShellQuote(out) + " 2> " + tarvo_test::ShellQuote(err);
    const int raw = std::system(command.c_str());
    TarvoRun run;
    // A death by signal maps to 128 plus its number, as shells report it: SIGABRT (6) gives 134,
    // so an abort cannot pass for the expected status 1.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    run.out = tarvo_test::ReadFileBytes(out);
    run.err = tarvo_test::ReadFileBytes(err);
    return run;
}

TEST(TarvoCommandLine, HelpPrintsTheUsageWithoutADisplay)
{
    for (const char* option : {" --help", " -h"}) {
        SCOPED_TRACE(option);
        const TarvoRun run = RunTarvo(option);
        EXPECT_EQ(run.status, 0) << run.err;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(run.out.rfind("Usage: tarvo [--help] [--version] [PROJECT.tarvo]\n", 0), 0u)
            << run.out;
        EXPECT_NE(run.out.find("tarvo-batch --help"), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

TEST(TarvoCommandLine, WithoutADisplayItSaysSoInOneLine)
{
    const TarvoRun run = RunTarvo("");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // The whole of stderr is compared, so an additional line from Qt fails the test too.
    EXPECT_EQ(run.err,
              "tarvo: needs a graphical display ($DISPLAY or $WAYLAND_DISPLAY); tarvo-batch works "
              "without one\n");
}

} // namespace
