// The progress bar's line and its drawing, on a clock the test moves.
#include "batch/Progress.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

TEST(ProgressLine, ShowsStepDoneTotalRateAndTimeLeft)
{
    struct Case {
        const char* step;
        int done, total;
        double elapsed;
        int width;
        const char* line;
    };
    const Case cases[] = {
        {"frames", 0, 30, 0.0, 80, "frames     [....................]  0/30"},
        {"frames", 15, 30, 3.0, 80, "frames     [##########..........]  15/30  5.0/s  0:03 left"},
        {"optimizer", 30, 30, 2.0, 80,
         "optimizer  [####################]  30/30  15.0/s  0:00 left"},
        {"export", 500, 1000, 2.0, 80,
         "export     [##########..........]  500/1000  250/s  0:02 left"},
        {"frames", 1, 7201, 1.0, 80,
         "frames     [....................]  1/7201  1.0/s  2:00:00 left"},
        {"frames", 45, 30, 1.0, 80, "frames     [####################]  30/30  30.0/s  0:00 left"},
        {"frames", 3, 0, 1.0, 80, "frames     [....................]  0/0"},
        // A line as wide as the terminal would wrap: cut one short of it.
        {"frames", 15, 30, 3.0, 20, "frames     [#######"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressLine(c.step, c.done, c.total, c.elapsed, c.width), c.line)
            << c.step << " " << c.done << "/" << c.total;
}

struct FakeClock {
    double now = 100.0;
    TProgressBar::Clock Clock()
    {
        return [this] { return now; };
    }
};

// Draws in the stream: each starts with a carriage return; a clear is "\r\033[K" alone.
int Draws(const std::string& out)
{
    int draws = 0;
    for (std::size_t at = out.find('\r'); at != std::string::npos; at = out.find('\r', at + 1))
        if (out.compare(at, 4, "\r\033[K") != 0) ++draws;
    return draws;
}

TEST(ProgressBar, RedrawsAtMostTenTimesASecond)
{
    FakeClock clock;
    std::ostringstream out;
    TProgressBar bar(out, true, clock.Clock(), 80);
    bar.Start("frames", 1000);
    for (int i = 0; i < 1000; ++i) { // one update every millisecond for one second
        bar.Update(i);
        clock.now += 0.001;
    }
    EXPECT_LE(Draws(out.str()), 10);
    EXPECT_GE(Draws(out.str()), 9);
    // The first update drew at once, the last drawn line is no older than a tenth of a second.
    EXPECT_EQ(out.str().rfind("\rframes     [....................]  0/1000\033[K", 0), 0u);
    const std::size_t last = out.str().rfind("\rframes");
    const std::string line = out.str().substr(last + 1);
    const int done = std::stoi(line.substr(line.find("]  ") + 3));
    EXPECT_GE(done, 890) << line;
}

TEST(ProgressBar, ClearErasesOnlyADrawnLine)
{
    FakeClock clock;
    std::ostringstream out;
    {
        TProgressBar bar(out, true, clock.Clock(), 80);
        bar.Clear();
        EXPECT_EQ(out.str(), "");
        bar.Start("export", 4);
        bar.Update(1);
        EXPECT_TRUE(bar.Drawn());
        bar.Clear();
        EXPECT_FALSE(bar.Drawn());
        EXPECT_EQ(out.str(), "\rexport     [#####...............]  1/4\033[K\r\033[K");
        clock.now += 1.0;
        bar.Update(2); // a bar left drawn is erased when the bar goes
    }
    EXPECT_TRUE(out.str().ends_with("2/4  2.0/s  0:01 left\033[K\r\033[K")) << out.str();
}

TEST(ProgressBar, DisabledWritesNothing)
{
    FakeClock clock;
    std::ostringstream out;
    {
        TProgressBar bar(out, false, clock.Clock(), 80);
        bar.Start("frames", 10);
        for (int i = 0; i < 10; ++i) {
            bar.Update(i);
            clock.now += 1.0;
        }
        EXPECT_FALSE(bar.Drawn());
        bar.Clear();
    }
    EXPECT_EQ(out.str(), "");
}

} // namespace
