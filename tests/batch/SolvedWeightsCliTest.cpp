// tarvo-batch convert --weights solved, run as a user runs it: on a generated walk the solved
// choice keeps at most half the key frames of the neighbours' blend for the same worst vertex,
// --json reports the weights of every frame and each frame's worst vertex within the
// tolerance, a compact file decodes within it too, and what cannot play solved weights is
// refused before any work.
#include "support/SampleFiles.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class SolvedWeightsCli : public ::testing::Test {
  protected:
    std::filesystem::path dir = tarvo_test::TestTempDir();
    std::vector<std::string> frames;

    void SetUp() override
    {
        MakeSample(dir.string(), "--vertices 1200 --frames 60");
        for (int f = 0; f < 60; ++f)
            frames.push_back((dir / tarvo_test::SampleFrameName(f)).string());
    }

    // Exit status; standard output in out, standard error in err.
    int Run(const std::vector<std::string>& options, std::string& out, std::string& err)
    {
        std::string command = "cd " + tarvo_test::ShellQuote(dir.string()) + " && " +
                              tarvo_test::ShellQuote(TARVO_BATCH) + " convert";
        command += ' ';
        command += tarvo_test::ShellQuote(frames[0]);
        for (const std::string& arg : frames) {
            command += ' ';
            command += tarvo_test::ShellQuote(arg);
        }
        for (const std::string& arg : options) {
            command += ' ';
            command += tarvo_test::ShellQuote(arg);
        }
        command += " >out.txt 2>err.txt";
        const int raw = std::system(command.c_str());
        out = tarvo_test::ReadFileBytes((dir / "out.txt").string());
        err = tarvo_test::ReadFileBytes((dir / "err.txt").string());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    // The numbers of a JSON array member (flat, or the rows of an array of arrays).
    static std::vector<double> Numbers(const std::string& json, const std::string& key)
    {
        const std::size_t at = json.find("\"" + key + "\": [");
        if (at == std::string::npos) return {};
        std::vector<double> values;
        int depth = 0;
        for (std::size_t i = json.find('[', at); i < json.size(); ++i) {
            const char c = json[i];
            if (c == '[') ++depth;
            if (c == ']' && --depth == 0) break;
            if (c == '-' || (c >= '0' && c <= '9')) {
                std::size_t used = 0;
                values.push_back(std::stod(json.substr(i), &used));
                i += used - 1;
            }
        }
        return values;
    }

    // The number after "key": in json; NaN when it is not there.
    static double NumberAfter(const std::string& json, const std::string& key)
    {
        const std::string head = "\"" + key + "\": ";
        const std::size_t at = json.find(head);
        if (at == std::string::npos) return std::nan("");
        return std::stod(json.substr(at + head.size()));
    }
};

TEST_F(SolvedWeightsCli, HalfTheKeyFramesForTheSameWorstVertex)
{
    std::string blend, solved, err;
    ASSERT_EQ(Run({"--max-deviation", "1%", "--dry-run", "--json", "--quiet"}, blend, err), 0)
        << err;
    ASSERT_EQ(
        Run({"--max-deviation", "1%", "--weights", "solved", "--dry-run", "--json", "--quiet"},
            solved, err),
        0)
        << err;
    const std::vector<double> blendKeys = Numbers(blend, "key_frames");
    const std::vector<double> targets = Numbers(solved, "key_frames");
    ASSERT_FALSE(targets.empty());
    EXPECT_LE(2 * targets.size(), blendKeys.size()) << solved;
    EXPECT_NE(blend.find("\"weights\": \"blend\""), std::string::npos);
    EXPECT_NE(solved.find("\"weights\": \"solved\""), std::string::npos);
    EXPECT_EQ(Numbers(solved, "frame_weights").size(), 60 * targets.size());
    ASSERT_NE(solved.find("\"measure\": \"worst_vertex\""), std::string::npos) << solved;
    const double tolerance = NumberAfter(solved, "value");
    const std::vector<double> worst = Numbers(solved, "worst_vertex");
    ASSERT_EQ(worst.size(), 60u);
    for (const double w : worst)
        EXPECT_LE(w, tolerance);

    // Written as glTF: a file with a key at every frame (the export test plays it).
    ASSERT_EQ(Run({"--max-deviation", "1%", "--weights", "solved", "-o", "walk.glb", "--quiet"},
                  solved, err),
              0)
        << err;
    EXPECT_TRUE(std::filesystem::exists(dir / "walk.glb"));

    // Compact: the decoded, blended vertices still within the tolerance asked for.
    ASSERT_EQ(Run({"--max-deviation", "1%", "--weights", "solved", "--compact", "-o", "compact.glb",
                   "--json", "--quiet"},
                  solved, err),
              0)
        << err;
    EXPECT_LT(NumberAfter(solved, "decoded_worst_vertex_percent"), 1.0) << solved;
}

TEST_F(SolvedWeightsCli, WhatCannotPlaySolvedWeightsIsRefusedBeforeWork)
{
    struct Case {
        std::vector<std::string> options;
        const char* message;
    };
    const Case cases[] = {
        {{"--weights", "free"}, "--weights needs blend or solved, not 'free'"},
        {{"--max-active", "4"}, "--max-active needs --weights solved"},
        {{"--weights", "solved", "--max-active", "0"}, "--max-active needs at least 1, not '0'"},
        {{"--weights", "solved", "-o", "walk.ms"},
         "--weights solved needs a glTF export (.glb or .gltf): ms plays the blend of the two key "
         "frames around each frame"},
        {{"--weights", "solved", "-o", "walk.pc2"},
         "--weights solved needs a glTF export (.glb or .gltf): pc2 plays the blend of the two "
         "key frames around each frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::string out, err;
        EXPECT_EQ(Run(c.options, out, err), 2);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_FALSE(std::filesystem::exists(dir / "walk_0.dat")) << "no frame was read";
    }
}

// A project saved with solved weights and a compact grid exports the same bytes when converted
// again: the weights, their limit per frame and the grid's bits travel in the project.
TEST_F(SolvedWeightsCli, AProjectKeepsTheSolvedWeightsAndTheCompactGrid)
{
    std::string out, err;
    ASSERT_EQ(
        Run({"--weights", "solved", "--max-active", "3", "--max-deviation", "1%", "--compact",
             "--compact-bits", "12", "--quiet", "-o", "direct.glb", "--save-project", "walk.tarvo"},
            out, err),
        0)
        << err;
    const std::string command = "cd " + tarvo_test::ShellQuote(dir.string()) + " && " +
                                tarvo_test::ShellQuote(TARVO_BATCH) +
                                " convert walk.tarvo -o again.glb --quiet 2>err.txt";
    ASSERT_EQ(std::system(command.c_str()), 0)
        << tarvo_test::ReadFileBytes((dir / "err.txt").string());
    const std::string direct = tarvo_test::ReadFileBytes((dir / "direct.glb").string());
    ASSERT_FALSE(direct.empty());
    EXPECT_TRUE(direct == tarvo_test::ReadFileBytes((dir / "again.glb").string()));
}

} // namespace
