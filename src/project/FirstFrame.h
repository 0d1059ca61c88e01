#pragma once
// The first frame: the file number that becomes frame 0, so that a sequence a suite numbered
// from 1 (or 1001) loads from frame 0. The window, `convert` and `check` choose it and count
// from it here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TFrameSource;

class TTarvo_Application;

// A first frame as the user gives it: a file number, or the lowest the files carry ("auto").
struct TFirstFrameOption {
    bool lowest = false;
    int32_t number = 0;
};

// "F" (a whole number from 0) or "auto"; none for any other text.
std::optional<TFirstFrameOption> ParseFirstFrame(std::string_view text);

// The lowest frame number the names of files carry (negative numbers ignored); -1 for none.
int64_t LowestFrameNumber(const std::vector<std::string>& files);
// The lowest number of files when a load can count from it (above 0 and not past the largest
// frame number); 0 otherwise.
int32_t LowestFirstFrame(const std::vector<std::string>& files);
// The first frame option gives for files.
int32_t FirstFrameOf(const TFirstFrameOption& option, const std::vector<std::string>& files);
// The same for a source's frames (a point cache's by their sample numbers).
int32_t LowestFirstFrame(const TFrameSource& source);
int32_t FirstFrameOf(const TFirstFrameOption& option, const TFrameSource& source);

// A file number counted from the first frame.
enum class TFrameCount { Counted, Negative, BelowFirst, TooLarge };
struct TCountedFrame {
    TFrameCount count;
    int64_t frame; // number - firstFrame when Counted
};
TCountedFrame CountFromFirstFrame(int64_t number, int32_t firstFrame);

// The number app's last frame carries, FirstFrame plus the frames counted after it; 0 without
// frames (the base mesh alone). Every export with a timeline ends there.
int64_t LastFrameNumber(const TTarvo_Application& app);
