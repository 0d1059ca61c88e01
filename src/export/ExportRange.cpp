/*
 * Stops an export whose coordinates or frame times would leave the float range. It takes the
 * largest absolute bound of the base mesh and the frames, scales it in double precision and
 * compares it with half the float maximum, then does a similar check on the last frame's time. It
 * reads BoundsMin and BoundsMax, not the vertices, so the bounds must be up to date before the
 * call.
 */
#include "export/ExportRange.h"

#include "base/NumberFormat.h"
#include "base/VorError.h"
#include "project/FirstFrame.h"
#include "project/TTarvo_Application.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr double kFloatMax = std::numeric_limits<float>::max();

double LargestMagnitude(const TVorMeshObject& object)
{
    double largest = 0.0;
    for (const Vec3& v : {object.BoundsMin, object.BoundsMax})
        for (const float c : {v.x, v.y, v.z})
            largest = std::max(largest, std::fabs(static_cast<double>(c)));
    return largest;
}

// A value the user gave or the files hold, as the float it is.
std::string Text(float value)
{
    std::string text;
    AppendShortest(text, value);
    return text;
}

// A value past the float range, to four digits (locale-free).
std::string Approximately(double value)
{
    char text[32];
    // Precision 4 counts significant digits, so 2e38 becomes "2e+38"; such a text fits easily in
    // 32 characters.
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 4);
    return std::string(text, result.ptr);
}

} // namespace

void RefuseValuesPastFloat32(const TTarvo_Application& app, TExportFormat format,
                             const TModernExportOptions& options)
{
    if (app.Model->Objects.empty()) return;
    const TExportFormatInfo& info = ExportFormatInfo(format);
    const float scale = info.Timeline ? options.UnitScale : static_cast<float>(app.Scale);
    double largest = LargestMagnitude(*app.Model->Objects.front());
    for (const auto& frame : app.Frames)
        if (frame && !frame->Objects.empty())
            largest = std::max(largest, LargestMagnitude(*frame->Objects.front()));
    // The product is a double, so it can pass the float range without turning infinite: 1e38 at a
    // scale of 2 gives 2e38, above the limit of about 1.7e38.
    if (largest * scale >= kFloatMax / 2)
        throw TVorError("The coordinates do not fit in a 32-bit float at the scale " + Text(scale) +
                        ": the largest, " + Text(static_cast<float>(largest)) + ", would become " +
                        Approximately(largest * scale));

    if (!info.FrameTimes) return;
    const auto lastNumber = static_cast<double>(LastFrameNumber(app));
    const double lastTime = lastNumber / static_cast<double>(options.Fps);
    // Written as a negation so that a NaN is refused too: at a rate of 0, frame 0 gives NaN and
    // frame 10 gives infinity.
    if (!(lastTime < kFloatMax))
        throw TVorError("The frame times do not fit in a 32-bit float at " + Text(options.Fps) +
                        " frames per second: frame " + Approximately(lastNumber) + " would be at " +
                        Approximately(lastTime) + " seconds");
}
