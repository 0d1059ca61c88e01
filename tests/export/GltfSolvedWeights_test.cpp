// A glTF export with solved weights, as a web viewer plays it: three.js (GLTFLoader and
// AnimationMixer under node) shows every frame within 1e-4 of the figure's size of the frame
// Tarvo draws with the same weights, the Khronos validator finds nothing to report, and the
// clip lasts the whole sequence. One row per kind of take (.glb: node reads no .bin beside
// a .gltf; the document and buffer are the same code).
#include "export/ExportAnimation.h"
#include "project/KeyModes.h"
#include "project/SolvedFrames.h"
#include "project/TTarvo_Application.h"
#include "project/WorstVertex.h"
#include "support/RecordingHost.h"
#include "support/SampleFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The command's exit status and everything it printed.
std::pair<int, std::string> RunCommand(const std::string& command)
{
    // The -1 stays if the pipe cannot be opened, so that case never passes for success.
    std::pair<int, std::string> result{-1, ""};
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[65536];
    // Reads to the end before closing, since a command with more output than the pipe holds would
    // otherwise not finish.
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        result.second.append(buffer, n);
    // This is the wait status, not the bare exit code: on Linux an exit code of 1 reads as 256, so
    // compare it with 0 only.
    result.first = ::pclose(pipe);
    return result;
}

// One parameter set: the take is passed to the sample generator, the extension names the file and
// chooses the format, and maxActive goes to the application before the weights are solved.
struct TakeRow {
    const char* take;
    const char* extension;
    int32_t maxActive;
};

class GltfSolvedTest : public ::testing::TestWithParam<TakeRow> {
  protected:
    RecordingHost host;
    TTarvo_Application app{host};
    std::filesystem::path dir = tarvo_test::TestTempDir();
};

TEST_P(GltfSolvedTest, ThreeJsPlaysTheSolvedFrames)
{
    const TakeRow row = GetParam();
    constexpr int kFrames = 24;
    std::string args = "--vertices 400 --frames " + std::to_string(kFrames);
    args += " --take ";
    args += row.take;
    const std::string base = MakeSample(dir.string(), args);
    app.LoadBaseMesh(base);
    std::vector<std::string> files;
    for (int f = 0; f < kFrames; ++f)
        files.push_back((dir / tarvo_test::SampleFrameName(f)).string());
    app.ConvertObjFrames(files);
    app.MaxActive = row.maxActive;
    SolvedMaxDeviationCommand(app, 1.0f);
    const auto table = app.SolvedWeights();
    // Fatal, because the frame loop below dereferences the table.
    ASSERT_NE(table, nullptr);
    std::string name = "walk"; // piece by piece: GCC 12 warns falsely (-Wrestrict) on "." + text
    name += '.';
    name += row.extension;
    const std::string path = (dir / name).string();
    ExportAnimation(app, path,
                    row.extension == std::string("glb") ? TExportFormat::Glb : TExportFormat::Gltf,
                    {});

    const auto [valid, report] = RunCommand(tarvo_test::ShellQuote(TARVO_NODE) + " " +
                                            tarvo_test::ShellQuote(TARVO_VALIDATE_GLTF) + " " +
                                            tarvo_test::ShellQuote(TARVO_GLTF_VALIDATOR_MODULES) +
                                            " " + tarvo_test::ShellQuote(path));
    EXPECT_EQ(valid, 0) << report.substr(0, 4000);

    // One run of the player answers everything: its first line is the clip's length, and one line
    // of vertex coordinates follows for each time given.
    std::string command =
        tarvo_test::ShellQuote(TARVO_NODE) + " " + tarvo_test::ShellQuote(TARVO_PLAY_GLTF) + " " +
        tarvo_test::ShellQuote(TARVO_THREE_MODULES) + " " + tarvo_test::ShellQuote(path);
    // The 24.0 is the frame rate, which only happens to equal kFrames. Frame 12 is asked for at
    // 0.5 s and frame 1 at 0.041667, as to_string keeps six decimals.
    for (int f = 0; f < kFrames; ++f) {
        command += ' ';
        command += std::to_string(f / 24.0);
    }
    const auto [played, text] = RunCommand(command);
    ASSERT_EQ(played, 0) << text.substr(0, 4000);
    const std::vector<std::string> lines = tarvo_test::Lines(text);
    ASSERT_EQ(lines.size(), std::size_t{kFrames} + 1);
    // 24 frames span 23 intervals, so the clip lasts 23/24 = 0.958333 s.
    EXPECT_NEAR(std::stod(lines[0]), (kFrames - 1) / 24.0, 1e-6);

    // glTF vertex -> base vertex, by position at time 0, where frame 0 (the base pose) plays.
    const TVorMeshObject& object = *app.BaseObject();
    // Looks positions up by exact float value, so the player must print enough digits to give the
    // same floats back. Where two base vertices share a place, emplace keeps the first.
    std::map<std::tuple<float, float, float>, int32_t> vertexAt;
    for (int32_t v = 0; v < object.Vertices.Count(); ++v) {
        const Vec3& p = *object.Vertices.At(v);
        vertexAt.emplace(std::tuple{p.x, p.y, p.z}, v);
    }
    const auto numbers = [&](std::size_t line) {
        std::istringstream in(lines[line]);
        return std::vector<double>(std::istream_iterator<double>(in), {});
    };
    const std::vector<double> rest = numbers(1);
    std::vector<int32_t> baseOf;
    for (std::size_t i = 0; i + 2 < rest.size(); i += 3) {
        const auto found =
            vertexAt.find({static_cast<float>(rest[i]), static_cast<float>(rest[i + 1]),
                           static_cast<float>(rest[i + 2])});
        ASSERT_NE(found, vertexAt.end()) << "glTF vertex " << i / 3 << " is no base vertex";
        baseOf.push_back(found->second);
    }
    // Relative to the figure, so the test is equally strict at any size: a figure 2 units large
    // may be off by 0.0002.
    const double limit = 1e-4 * FigureSize(app);
    std::vector<Vec3> drawn;
    for (int f = 0; f < kFrames; ++f) {
        ASSERT_TRUE(SolvedFrameLists(app, *table, f, drawn, nullptr));
        const std::vector<double> shown = numbers(static_cast<std::size_t>(f) + 1);
        // Checked before the loops, which index shown by the number of mapped vertices.
        ASSERT_EQ(shown.size(), 3 * baseOf.size()) << "frame " << f;
        double largest = 0.0;
        for (std::size_t i = 0; i < baseOf.size(); ++i)
            for (std::size_t c = 0; c < 3; ++c)
                largest =
                    std::max(largest, std::abs(shown[3 * i + c] -
                                               (&drawn[static_cast<std::size_t>(baseOf[i])].x)[c]));
        // Non-fatal and on the largest deviation only, so each frame that is off gives one message
        // and the later frames are still checked.
        EXPECT_LE(largest, limit) << "frame " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Takes, GltfSolvedTest,
                         ::testing::Values(TakeRow{"walk", "glb", 0}, TakeRow{"turn", "glb", 0},
                                           TakeRow{"holds", "glb", 0}, TakeRow{"onward", "glb", 2}),
                         [](const auto& row) {
                             // Builds names such as onward_glb_2. GoogleTest wants them unique and
                             // made of letters, digits and underscores.
                             std::string name = row.param.take;
                             name += '_';
                             name += row.param.extension;
                             name += std::to_string(row.param.maxActive);
                             return name;
                         });

} // namespace
