/*
 * Decides which file number becomes frame 0 and counts other file numbers from it. ParseFirstFrame
 * turns the user's text into an option, FirstFrameOf resolves that to a number, consulting the
 * files or the source only for "auto", and CountFromFirstFrame subtracts it. Names and sources
 * share the same fallback to 0 through FirstFrameFrom.
 */
#include "project/FirstFrame.h"

#include "project/FrameFiles.h"
#include "project/FrameSource.h"
#include "project/TTarvo_Application.h"

#include <charconv>

std::optional<TFirstFrameOption> ParseFirstFrame(std::string_view text)
{
    if (text == "auto") return TFirstFrameOption{true, 0};
    int32_t number = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, number);
    // The whole text must be the number: "12a" stops before the end, " 12" and "+12" do not parse,
    // and a value too large for int32_t sets ec.
    if (ec != std::errc() || ptr != end || text.empty() || number < 0) return std::nullopt;
    return TFirstFrameOption{false, number};
}

int64_t LowestFrameNumber(const std::vector<std::string>& files)
{
    int64_t lowest = -1;
    for (const std::string& file : files) {
        const int64_t number = ParseFrameFileName(file).number;
        if (number >= 0 && (lowest < 0 || number < lowest)) lowest = number;
    }
    return lowest;
}

namespace {

int32_t FirstFrameFrom(int64_t lowest)
{
    // Beyond the largest frame number the load refuses the files whatever the first frame.
    return lowest > 0 && lowest <= kMaxFrameNumber ? static_cast<int32_t>(lowest) : 0;
}

} // namespace

int32_t LowestFirstFrame(const std::vector<std::string>& files)
{
    return FirstFrameFrom(LowestFrameNumber(files));
}

int32_t FirstFrameOf(const TFirstFrameOption& option, const std::vector<std::string>& files)
{
    return option.lowest ? LowestFirstFrame(files) : option.number;
}

int32_t LowestFirstFrame(const TFrameSource& source)
{
    return FirstFrameFrom(source.LowestNumber());
}

int32_t FirstFrameOf(const TFirstFrameOption& option, const TFrameSource& source)
{
    return option.lowest ? LowestFirstFrame(source) : option.number;
}

TCountedFrame CountFromFirstFrame(int64_t number, int32_t firstFrame)
{
    if (number < 0) return {TFrameCount::Negative, 0};
    if (number < firstFrame) return {TFrameCount::BelowFirst, 0};
    const int64_t counted = number - firstFrame;
    // The limit applies to the counted frame, not the file number: with first frame 1001, file
    // 1005 becomes 4 and file 1000 is BelowFirst.
    if (counted > kMaxFrameNumber) return {TFrameCount::TooLarge, 0};
    return {TFrameCount::Counted, counted};
}

int64_t LastFrameNumber(const TTarvo_Application& app)
{
    if (app.Frames.empty()) return 0;
    // First frame 1001 with 5 frames ends at 1005; the sum is made in 64 bits so that it cannot
    // overflow int32_t.
    return int64_t{app.FirstFrame} + static_cast<int64_t>(app.Frames.size()) - 1;
}
