// tarvo-batch convert's error outputs, run as a user runs it: the JSON fields, the CSV read
// back, the SVG and the PNG decoded by an independent reader and looked at where it matters.
#include "support/SampleFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <thread>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wuseless-cast"
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

const char* kQuadObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 4\nf 1 4 3\n";

// The quad moved by dx; vertex 1 moved further by (0.25, 0.5, 0.25) when bent.
std::string QuadFrame(float dx, bool bent = false)
{
    std::ostringstream out;
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int v = 0; v < 4; ++v) {
        const bool moved = bent && v == 1;
        out << "v " << corners[v][0] + dx + (moved ? 0.25f : 0.0f) << " "
            << corners[v][1] + (moved ? 0.5f : 0.0f) << " " << (moved ? 0.25f : 0.0f) << "\n";
    }
    return out.str();
}

class ErrorOutputsTest : public ::testing::Test {
  protected:
    std::filesystem::path dir = tarvo_test::TestTempDir();
    std::string PathOf(const std::string& name) const { return (dir / name).string(); }

    // Frames 0 1 2 4 5 (3 missing); frame 2 bent.
    std::vector<std::string> WriteAnimation(bool withMissing)
    {
        tarvo_test::WriteFileBytes(PathOf("quad.obj"), kQuadObj);
        std::vector<std::string> args{PathOf("quad.obj")};
        for (int f = 0; f < 6; ++f) {
            if (withMissing && f == 3) continue;
            const std::string name = PathOf("quad_" + std::to_string(f) + ".obj");
            tarvo_test::WriteFileBytes(name, QuadFrame(float(f), f == 2));
            args.push_back(name);
        }
        return args;
    }

    int Run(const std::vector<std::string>& args, std::string& out)
    {
        std::string command = "cd " + tarvo_test::ShellQuote(dir.string()) + " && " +
                              tarvo_test::ShellQuote(TARVO_BATCH) + " convert";
        for (const std::string& arg : args) {
            command += ' ';
            command += tarvo_test::ShellQuote(arg);
        }
        command += " >out.txt 2>err.txt";
        const int raw = std::system(command.c_str());
        out = tarvo_test::ReadFileBytes(PathOf("out.txt"));
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
};

TEST_F(ErrorOutputsTest, JsonAndCsvCarryEveryRowsError)
{
    std::vector<std::string> args = WriteAnimation(true);
    args.insert(args.end(), {"--keys", "0,4", "--dry-run", "--json", "--errors-csv",
                             PathOf("errors.csv"), "--errors-plot", PathOf("errors.svg")});
    std::string out;
    ASSERT_EQ(Run(args, out), 0) << tarvo_test::ReadFileBytes(PathOf("err.txt"));
    // Frame 2: one vertex off by 1 of 4 vertices; frame 3 missing; frame 5 holds key 4.
    EXPECT_NE(out.find("\"errors\": [0, 0, 0.25, null, 0, 1]"), std::string::npos) << out;
    EXPECT_NE(out.find("\"largest_error\": 1,"), std::string::npos) << out;
    EXPECT_NE(out.find("\"largest_error_frame\": 5"), std::string::npos) << out;
    // Frame 2's worst vertex: |(0.25, 0.5, 0.25)| = sqrt(0.375); frame 5's: every vertex 1 off.
    EXPECT_NE(out.find("\"worst_vertex\": [0, 0, 0.61237246, null, 0, 1]"), std::string::npos)
        << out;
    EXPECT_NE(out.find("\"largest_worst_vertex\": 1,"), std::string::npos) << out;
    EXPECT_NE(out.find("\"largest_worst_vertex_percent\": 100,"), std::string::npos) << out;
    EXPECT_NE(out.find("\"largest_worst_vertex_frame\": 5"), std::string::npos) << out;
    EXPECT_EQ(tarvo_test::ReadFileBytes(PathOf("errors.csv")),
              "frame,key,error,worst_vertex\n0,1,0,0\n1,0,0,0\n2,0,0.25,0.61237246\n3,0,,\n4,1,0,"
              "0\n5,0,1,1\n");
    const std::string svg = tarvo_test::ReadFileBytes(PathOf("errors.svg"));
    EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
    EXPECT_NE(svg.find("Largest error 1 at frame 5"), std::string::npos);
    EXPECT_EQ(svg.find("<line"), std::string::npos); // no tolerance without Auto Optimize
}

// The two measures' largest values and frames are null together or given together (also
// when every frame is 0 off), and the tolerance says what the key frames were chosen against.
TEST_F(ErrorOutputsTest, LargestValuesAndToleranceAgreeAcrossMeasures)
{
    struct Case {
        const char* name;
        std::vector<float> shifts; // one frame per entry: the quad moved by it
        std::vector<std::string> options;
        std::vector<std::string> expected;
    };
    const std::string none = "\"largest_error\": null, \"largest_error_frame\": null";
    const Case cases[] = {
        {"all keys",
         {0, 1},
         {},
         {none,
          "\"largest_worst_vertex\": null, \"largest_worst_vertex_percent\": null, "
          "\"largest_worst_vertex_frame\": null",
          "\"tolerance\": null"}},
        {"identical frames",
         {0, 0, 0},
         {"--keys", "0,2"},
         {"\"largest_error\": 0, \"largest_error_frame\": 1",
          "\"largest_worst_vertex\": 0, \"largest_worst_vertex_percent\": 0, "
          "\"largest_worst_vertex_frame\": 1"}},
        {"worst vertex tolerance",
         {0, 1, 2},
         {"--max-deviation", "50%"},
         {"\"figure_size\": 1,",
          "\"tolerance\": {\"measure\": \"worst_vertex\", \"value\": 0.5, \"percent\": 50}"}},
        {"error tolerance",
         {0, 1, 2},
         {"--optimize", "100"},
         {"\"tolerance\": {\"measure\": \"error\", \"value\": 0, \"percent\": null}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tarvo_test::WriteFileBytes(PathOf("quad.obj"), kQuadObj);
        std::vector<std::string> args{PathOf("quad.obj")};
        for (std::size_t f = 0; f < c.shifts.size(); ++f) {
            // A name of its own per case: a data file of an earlier case is not taken for it.
            const std::string name =
                PathOf(std::to_string(&c - cases) + "case_" + std::to_string(f) + ".obj");
            tarvo_test::WriteFileBytes(name, QuadFrame(c.shifts[f]));
            args.push_back(name);
        }
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"--dry-run", "--json"});
        std::string out;
        ASSERT_EQ(Run(args, out), 0) << tarvo_test::ReadFileBytes(PathOf("err.txt"));
        std::string flat; // the members on one line, whatever the layout
        for (const char ch : out)
            if (ch != '\n') flat += ch;
        for (std::size_t i = 0; i + 1 < flat.size(); ++i)
            while (i + 1 < flat.size() && flat[i] == ' ' && flat[i + 1] == ' ')
                flat.erase(i, 1);
        for (const std::string& part : c.expected)
            EXPECT_NE(flat.find(part), std::string::npos) << part << "\n" << out;
    }
}

// The PNG carries the SVG's labels (axis values, first frame, legend, caption): where the SVG
// puts a line of text the PNG has dark pixels in a box of that text's length, and nowhere else
// but the bars, marks and frame; the caption starts with the L of "Largest".
TEST_F(ErrorOutputsTest, PngCarriesTheLabelsAndLegendOfTheSvg)
{
    for (const bool tolerance : {false, true}) {
        SCOPED_TRACE(tolerance ? "with a tolerance" : "without");
        std::vector<std::string> args = WriteAnimation(false);
        if (tolerance) args.insert(args.end(), {"--optimize", "50"});
        std::string out;
        args.insert(args.end(), {"--dry-run", "--errors-plot", PathOf("e.svg")});
        ASSERT_EQ(Run(args, out), 0) << tarvo_test::ReadFileBytes(PathOf("err.txt"));
        args.back() = PathOf("e.png");
        ASSERT_EQ(Run(args, out), 0) << tarvo_test::ReadFileBytes(PathOf("err.txt"));

        struct Label {
            int x, y;
            bool end;
            std::string text;
        };
        std::vector<Label> labels;
        const std::string svg = tarvo_test::ReadFileBytes(PathOf("e.svg"));
        for (std::size_t at = svg.find("<text "); at != std::string::npos;
             at = svg.find("<text ", at + 1)) {
            const auto attribute = [&](const std::string& name) {
                const std::size_t from = svg.find(name + "=\"", at) + name.size() + 2;
                return svg.substr(from, svg.find('"', from) - from);
            };
            const std::size_t open = svg.find('>', at) + 1;
            labels.push_back({std::stoi(attribute("x")), std::stoi(attribute("y")),
                              attribute("text-anchor") == "end",
                              svg.substr(open, svg.find("</text>", at) - open)});
        }
        ASSERT_EQ(labels.size(), 5u) << svg;
        EXPECT_NE(svg.find(tolerance ? "dashed line: tolerance" : "no tolerance"),
                  std::string::npos);

        int width = 0, height = 0, channels = 0;
        const std::string png = tarvo_test::ReadFileBytes(PathOf("e.png"));
        stbi_uc* pixels =
            stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()),
                                  static_cast<int>(png.size()), &width, &height, &channels, 3);
        ASSERT_NE(pixels, nullptr);
        const auto dark = [&](int x, int y) {
            const stbi_uc* p = pixels + (y * width + x) * 3;
            return p[0] < 60 && p[1] < 60 && p[2] < 60;
        };
        std::vector<bool> inLabel(static_cast<std::size_t>(width * height), false);
        for (const Label& label : labels) {
            SCOPED_TRACE(label.text);
            // 12 pixels a character, 14 high above the baseline, moved in to fit the picture.
            const int length = static_cast<int>(label.text.size()) * 12 - 2;
            const int left = std::clamp(label.end ? label.x - length : label.x, 0, width - length);
            int count = 0;
            for (int y = label.y - 14; y < label.y; ++y)
                for (int x = left; x < left + length; ++x) {
                    inLabel[static_cast<std::size_t>(y * width + x)] = true;
                    count += dark(x, y) ? 1 : 0;
                }
            EXPECT_GT(count, 10 * static_cast<int>(label.text.size()) / 2);
            if (label.text.starts_with("Largest")) {
                for (int y = label.y - 14; y < label.y; ++y)
                    EXPECT_TRUE(dark(left, y)) << "the L's stem at row " << y;
                for (int x = left; x < left + 10; ++x)
                    EXPECT_TRUE(dark(x, label.y - 1)) << "the L's foot at column " << x;
            }
        }
        int stray = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (dark(x, y) && !inLabel[static_cast<std::size_t>(y * width + x)]) ++stray;
        EXPECT_EQ(stray, 0) << "text drawn where the SVG has none";
        stbi_image_free(pixels);
    }
}

// A tolerance on the worst vertex is plotted in its own measure: the bars are each frame's worst
// vertex, the line is the tolerance held, and the caption names the largest worst vertex that
// --json reports, not the mean error.
TEST_F(ErrorOutputsTest, AWorstVertexTolerancePlotsTheWorstVertex)
{
    std::vector<std::string> args = WriteAnimation(false);
    args.insert(args.end(),
                {"--max-deviation", "1%", "--dry-run", "--json", "--errors-plot", PathOf("w.svg")});
    std::string out;
    ASSERT_EQ(Run(args, out), 0) << tarvo_test::ReadFileBytes(PathOf("err.txt"));
    const std::string svg = tarvo_test::ReadFileBytes(PathOf("w.svg"));
    EXPECT_NE(svg.find("dashed line: tolerance"), std::string::npos) << svg;
    const std::string key = "\"largest_worst_vertex\": ";
    const std::size_t at = out.find(key);
    ASSERT_NE(at, std::string::npos) << out;
    const std::string value = out.substr(at + key.size(), out.find(',', at) - at - key.size());
    if (value == "null") {
        EXPECT_NE(svg.find("Worst vertex: none"), std::string::npos) << svg;
    } else {
        EXPECT_NE(svg.find("Worst vertex " + value + " at frame"), std::string::npos)
            << value << "\n"
            << svg;
    }
    EXPECT_EQ(svg.find("Largest error"), std::string::npos) << svg;
}

TEST_F(ErrorOutputsTest, PngShowsBarsKeyMarksAndTolerance)
{
    std::vector<std::string> args = WriteAnimation(false);
    args.insert(args.end(), {"--optimize", "100", "--dry-run", "--json", "--errors-plot",
                             PathOf("errors.png")});
    std::string out;
    ASSERT_EQ(Run(args, out), 0) << tarvo_test::ReadFileBytes(PathOf("err.txt"));
    int width = 0, height = 0, channels = 0;
    const std::string png = tarvo_test::ReadFileBytes(PathOf("errors.png"));
    stbi_uc* pixels =
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()),
                              static_cast<int>(png.size()), &width, &height, &channels, 3);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(width, 800);
    ASSERT_EQ(height, 320);
    const auto at = [&](int x, int y) {
        const stbi_uc* p = pixels + (y * width + x) * 3;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // The plot area spans x 60..780, y 30..280; six frames of 120 pixels each. Tolerance 0
    // keeps every frame a key, so each column has its mark under the area and no bar.
    for (int f = 0; f < 6; ++f) {
        const int x = 60 + f * 120 + 60;
        EXPECT_EQ(at(x, 286), (std::array<int, 3>{230, 140, 0})) << "key mark of frame " << f;
        EXPECT_EQ(at(x, 270), (std::array<int, 3>{255, 255, 255})) << "no bar at frame " << f;
    }
    // The tolerance line lies on the bottom of the area (tolerance 0), dashed red.
    bool red = false;
    for (int x = 60; x < 80; ++x)
        red = red || at(x, 279) == std::array<int, 3>{200, 0, 0};
    EXPECT_TRUE(red);
    stbi_image_free(pixels);

    // Keys 0 and 4 only: frame 2's bar is taller than frame 1's (none) and frame 5's is the
    // tallest, reaching up to the largest error.
    args = WriteAnimation(false);
    args.insert(args.end(), {"--keys", "0,4", "--dry-run", "--errors-plot", PathOf("keys.png")});
    ASSERT_EQ(Run(args, out), 0);
    const std::string keysPng = tarvo_test::ReadFileBytes(PathOf("keys.png"));
    pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(keysPng.data()),
                                   static_cast<int>(keysPng.size()), &width, &height, &channels, 3);
    ASSERT_NE(pixels, nullptr);
    const auto barTop = [&](int f) {
        const int x = 60 + f * 120 + 60;
        int y = 279;
        while (y >= 30 && at(x, y) == std::array<int, 3>{70, 110, 170})
            --y;
        return 279 - y; // bar height in pixels
    };
    EXPECT_EQ(barTop(1), 0);
    EXPECT_GT(barTop(2), 0);
    EXPECT_GT(barTop(5), barTop(2));
    EXPECT_EQ(at(60 + 2 * 120 + 60, 286), (std::array<int, 3>{255, 255, 255})); // no key mark
    EXPECT_EQ(at(60 + 4 * 120 + 60, 286), (std::array<int, 3>{230, 140, 0}));
    stbi_image_free(pixels);
}

TEST_F(ErrorOutputsTest, PlotOfAnotherKindIsRefusedBeforeAnyWork)
{
    std::vector<std::string> args = WriteAnimation(false);
    args.insert(args.end(), {"--errors-plot", PathOf("errors.gif")});
    std::string out;
    EXPECT_EQ(Run(args, out), 2);
    EXPECT_NE(tarvo_test::ReadFileBytes(PathOf("err.txt")).find("--errors-plot needs a .png"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(PathOf("quad_0.dat")));
}

// A report into a stream is written straight into it, never renamed over it: standard output
// as "-" or /dev/stdout (which must stay what it is), and a FIFO a script reads.
TEST_F(ErrorOutputsTest, ReportsGoStraightIntoStreams)
{
    struct Case {
        const char* option;
        const char* target; // "fifo": a FIFO in the test's folder
        const char* starts; // how the report begins
    };
    const Case cases[] = {
        {"--errors-csv", "-", "frame,key,error"},
        {"--errors-csv", "/dev/stdout", "frame,key,error"},
        {"--errors-csv", "fifo", "frame,key,error"},
        {"--errors-plot", "-", "<svg"},
        {"--errors-plot", "fifo", "<svg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.target);
        std::vector<std::string> args = WriteAnimation(false);
        std::string target = c.target;
        std::string fromFifo;
        std::thread reader;
        if (target == "fifo") {
            target = PathOf("report.fifo");
            std::filesystem::remove(target);
            ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
            reader =
                std::thread([&fromFifo, target] { fromFifo = tarvo_test::ReadFileBytes(target); });
        }
        const bool wasLink = std::filesystem::is_symlink("/dev/stdout");
        args.insert(args.end(), {c.option, target, "-o", PathOf("quad.glb"), "--quiet"});
        std::string out;
        EXPECT_EQ(Run(args, out), 0) << tarvo_test::ReadFileBytes(PathOf("err.txt"));
        if (reader.joinable()) reader.join();
        const std::string& report = std::string(c.target) == "fifo" ? fromFifo : out;
        EXPECT_TRUE(report.starts_with(c.starts)) << report.substr(0, 80);
        if (std::string(c.target) == "fifo") {
            EXPECT_TRUE(std::filesystem::is_fifo(target));
            EXPECT_EQ(out, "");
        }
        EXPECT_EQ(std::filesystem::is_symlink("/dev/stdout"), wasLink);
        EXPECT_TRUE(std::filesystem::exists("/dev/stdout"));
    }
}

// A report where no file can be written is refused in the words of the export's own check: a
// folder at its name before any work, a link to a folder when the report is written.
TEST_F(ErrorOutputsTest, AReportOntoAFolderIsRefusedAsAnExportWouldBe)
{
    std::filesystem::create_directories(PathOf("errors.csv"));
    std::filesystem::create_directories(PathOf("elsewhere"));
    std::filesystem::create_symlink(PathOf("elsewhere"), PathOf("link.csv"));
    for (const char* name : {"errors.csv", "link.csv"}) {
        SCOPED_TRACE(name);
        std::vector<std::string> args = WriteAnimation(false);
        args.insert(args.end(), {"--errors-csv", PathOf(name), "--dry-run"});
        std::string out;
        EXPECT_EQ(Run(args, out), 1);
        const std::string err = tarvo_test::ReadFileBytes(PathOf("err.txt"));
        EXPECT_NE(err.find("tarvo-batch: Cannot write the file " + PathOf(name) +
                           ": it is a folder, not a regular file\n"),
                  std::string::npos)
            << err;
        // The folder itself is found before any frame is read.
        if (std::string(name) == "errors.csv") {
            EXPECT_FALSE(std::filesystem::exists(PathOf("quad_1.dat")));
        }
    }
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf("link.csv")));
}

// Standard output holds the JSON answer: a report asked there as well is a usage error.
TEST_F(ErrorOutputsTest, AReportOnStandardOutputBesideJsonIsRefused)
{
    std::vector<std::string> args = WriteAnimation(false);
    args.insert(args.end(), {"--errors-csv", "-", "--json", "--dry-run"});
    std::string out;
    EXPECT_EQ(Run(args, out), 2);
    EXPECT_EQ(out, "");
    EXPECT_NE(tarvo_test::ReadFileBytes(PathOf("err.txt"))
                  .find("--errors-csv - and --json would both write to standard output"),
              std::string::npos);
}

} // namespace
