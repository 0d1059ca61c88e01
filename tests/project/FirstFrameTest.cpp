// The first frame: what "F" and "auto" choose for a set of files, and how a file's number
// counts from it, for the window's Load, convert and check alike.
#include "project/FirstFrame.h"

#include "project/TTarvo_Application.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(FirstFrame, OptionTextIsANumberFromZeroOrAuto)
{
    const struct {
        const char* text;
        bool valid;
        bool lowest;
        int32_t number;
    } cases[] = {
        {"auto", true, true, 0}, {"0", true, false, 0},     {"1001", true, false, 1001},
        {"-1", false, false, 0}, {"Auto", false, false, 0}, {"", false, false, 0},
        {"1x", false, false, 0}, {"+1", false, false, 0},   {"99999999999", false, false, 0},
    };
    for (const auto& c : cases) {
        const std::optional<TFirstFrameOption> option = ParseFirstFrame(c.text);
        ASSERT_EQ(option.has_value(), c.valid) << c.text;
        if (!option) continue;
        EXPECT_EQ(option->lowest, c.lowest) << c.text;
        EXPECT_EQ(option->number, c.number) << c.text;
    }
}

TEST(FirstFrame, AutoIsTheLowestNumberALoadCanCountFrom)
{
    const std::string tooLarge = "walk_" + std::to_string(int64_t{kMaxFrameNumber} + 1) + ".obj";
    const struct {
        std::vector<std::string> files;
        int32_t first;
    } cases[] = {
        {{"walk_1003.obj", "walk_1001.obj", "walk_1002.obj"}, 1001},
        {{"walk_0.obj", "walk_5.obj"}, 0},  // frame 0 is there already
        {{"walk_-3.obj", "walk_4.obj"}, 4}, // negative numbers are refused by the load
        {{"walk.obj"}, 0},                  // no number: frame 0
        {{tooLarge}, 0},                    // refused whatever the first frame
        {{}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LowestFirstFrame(c.files), c.first) << testing::PrintToString(c.files);
        EXPECT_EQ(FirstFrameOf({true, 0}, c.files), c.first);
        EXPECT_EQ(FirstFrameOf({false, 7}, c.files), 7); // a number stands as given
    }
}

TEST(FirstFrame, CountingFromTheFirstFrame)
{
    const struct {
        int64_t number;
        int32_t first;
        TFrameCount count;
        int64_t frame;
    } cases[] = {
        {1001, 1001, TFrameCount::Counted, 0},
        {1030, 1001, TFrameCount::Counted, 29},
        {1000, 1001, TFrameCount::BelowFirst, 0},
        {-1, 0, TFrameCount::Negative, 0},
        {kMaxFrameNumber, 0, TFrameCount::Counted, kMaxFrameNumber},
        {int64_t{kMaxFrameNumber} + 1, 0, TFrameCount::TooLarge, 0},
        {int64_t{kMaxFrameNumber} + 5, 5, TFrameCount::Counted, kMaxFrameNumber},
    };
    for (const auto& c : cases) {
        const TCountedFrame counted = CountFromFirstFrame(c.number, c.first);
        EXPECT_EQ(counted.count, c.count) << c.number << " from " << c.first;
        if (c.count == TFrameCount::Counted) {
            EXPECT_EQ(counted.frame, c.frame) << c.number;
        }
    }
}

} // namespace
