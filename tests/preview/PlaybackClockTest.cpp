// The playback clock shows the frame due by the time since playback started, at the scene's
// rate, wrapping at the last frame; the meter reports the rate the paints reached.
#include "preview/PlaybackClock.h"

#include <gtest/gtest.h>

TEST(PlaybackClockTest, FrameDueByTheClock)
{
    const struct {
        int32_t start;
        double fps;
        int64_t atMs;
        int32_t frames;
        int32_t expected;
    } cases[] = {
        {0, 24, 0, 10, 0},      {0, 24, 41, 10, 0},     {0, 24, 42, 10, 1},  // 1000/24 = 41.67
        {0, 24, 1000, 100, 24}, {5, 24, 1000, 100, 29}, {8, 24, 125, 10, 1}, // wraps
        {0, 10, 250, 10, 2},    {0, 0, 5000, 10, 5}, // no rate: one frame a second
        {3, 24, 500, 0, 0},     {0, 30, 99, 10, 2},     {0, 30, 100, 10, 3},
    };
    for (const auto& c : cases) {
        TPlaybackClock clock;
        clock.Start(c.start, 1000, c.fps);
        EXPECT_EQ(clock.FrameAt(1000 + c.atMs, c.frames), c.expected)
            << c.start << " at " << c.fps << " fps after " << c.atMs << " ms";
    }
}

TEST(PlaybackClockTest, TheNextFrameIsWaitedFor)
{
    TPlaybackClock clock;
    clock.Start(0, 0, 24);
    EXPECT_EQ(clock.UntilNextFrame(0), 42);
    EXPECT_EQ(clock.UntilNextFrame(40), 2);
    EXPECT_EQ(clock.UntilNextFrame(42), 42); // frame 1 is due: frame 2 at 83.3 ms
    // Late by several frames: the next due one, never a wait in the past.
    EXPECT_GE(clock.UntilNextFrame(1001), 1);
    EXPECT_LE(clock.UntilNextFrame(1001), 42);
}

TEST(PlaybackClockTest, RateOverTheLastSecond)
{
    TRateMeter meter;
    EXPECT_EQ(meter.Rate(), 0.0);
    for (int i = 0; i <= 48; ++i)
        meter.Shown(i * 1000 / 24);
    EXPECT_NEAR(meter.Rate(), 24.0, 0.5);
    // Slower paints later: the meter follows within a second.
    for (int i = 1; i <= 20; ++i)
        meter.Shown(2000 + i * 100);
    EXPECT_NEAR(meter.Rate(), 10.0, 0.5);
}
