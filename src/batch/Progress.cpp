// The terminal progress bar: plain text, a carriage return to go back, "erase to the end of
// the line" to clear.
#include "batch/Progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kBarCells = 20;
constexpr std::size_t kStepColumn = 10; // step names are padded to line the bars up

// A steady clock keeps elapsed times from jumping when the system time is changed.
double SteadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string Duration(double seconds)
{
    // The cap is 99:59:59, which bounds the text and keeps a huge estimate within what lround can
    // return. 75.4 seconds gives "1:15", 3600 gives "1:00:00".
    const long total = std::lround(std::min(seconds, 359999.0));
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60,
                      total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

std::string Rate(double perSecond)
{
    char text[32];
    std::snprintf(text, sizeof text, perSecond >= 100 ? "%.0f/s" : "%.1f/s", perSecond);
    return text;
}

} // namespace

std::string ProgressLine(const std::string& step, int done, int total, double elapsed, int width)
{
    // Must come before the clamp, which needs an upper bound no lower than 0.
    total = std::max(total, 0);
    done = std::clamp(done, 0, total);
    std::string line = step;
    if (line.size() < kStepColumn) line.resize(kStepColumn, ' ');
    line += " [";
    // 14 of 30 fills 14 * 20 / 30 = 9 cells. The product is taken in 64 bits so a large count
    // cannot overflow, and rounding down keeps the bar from looking full before done reaches
    // total.
    const int filled = total > 0 ? static_cast<int>(int64_t{done} * kBarCells / total) : 0;
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(kBarCells - filled), '.');
    line += "]  ";
    line += std::to_string(done) + "/" + std::to_string(total);
    // Both conditions keep the divisions away from zero. 14 done in 1.5 seconds is 9.3/s, and the
    // other 16 then need 1.7 seconds, shown as "0:02 left".
    if (done > 0 && elapsed > 0) {
        const double rate = done / elapsed;
        line += "  " + Rate(rate) + "  " + Duration((total - done) / rate) + " left";
    }
    if (width > 1 && line.size() >= static_cast<std::size_t>(width))
        line.resize(static_cast<std::size_t>(width - 1));
    return line;
}

bool StandardErrorIsTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

int TerminalColumns()
{
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

TProgressBar::TProgressBar(std::ostream& out, bool enabled, Clock clock, int width)
    : out_(out), enabled_(enabled), clock_(clock ? std::move(clock) : Clock(SteadySeconds)),
      width_(width)
{
}

TProgressBar::~TProgressBar()
{
    Clear();
}

void TProgressBar::Start(const std::string& step, int total)
{
    // lastDraw_ is left alone, so a step that starts just after a draw still waits out the redraw
    // interval.
    step_ = step;
    total_ = total;
    start_ = clock_();
}

void TProgressBar::Update(int done)
{
    if (!enabled_) return;
    const double now = clock_();
    // An update that comes too soon is dropped, not postponed, so the last count of a step may
    // never be shown.
    if (now - lastDraw_ < kRedrawInterval) return;
    const int width = width_ > 0 ? width_ : TerminalColumns();
    // Erasing after the text removes the tail of a longer previous line; the flush is needed
    // because no newline follows.
    out_ << "\r" << ProgressLine(step_, done, total_, now - start_, width) << "\033[K"
         << std::flush;
    lastDraw_ = now;
    drawn_ = true;
}

void TProgressBar::Clear()
{
    if (!drawn_) return;
    out_ << "\r\033[K" << std::flush;
    drawn_ = false;
}
