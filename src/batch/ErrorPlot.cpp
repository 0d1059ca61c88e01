// The error plot: one layout, drawn as SVG text or rasterized into RGB pixels.
#include "batch/ErrorPlot.h"

#include "base/JsonWriter.h"
#include "batch/PlotFont.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Both renderers take their colours from these constants, so a change here shows in the SVG and in
// the pixels alike.
constexpr uint8_t kBackground[3] = {255, 255, 255};
constexpr uint8_t kFrameLine[3] = {120, 120, 120};
constexpr uint8_t kBar[3] = {70, 110, 170};
constexpr uint8_t kKey[3] = {230, 140, 0};
constexpr uint8_t kTolerance[3] = {200, 0, 0};
constexpr uint8_t kText[3] = {0, 0, 0};
constexpr int32_t kTextScale = 2; // the font's 7 pixels as tall as the SVG's 12-pixel text

std::string Rgb(const uint8_t (&c)[3])
{
    return "rgb(" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) +
           ")";
}

std::string Rect(const TPlotRect& r, const uint8_t (&c)[3])
{
    return "<rect x=\"" + std::to_string(r.X) + "\" y=\"" + std::to_string(r.Y) + "\" width=\"" +
           std::to_string(r.Width) + "\" height=\"" + std::to_string(r.Height) + "\" fill=\"" +
           Rgb(c) + "\"/>\n";
}

// Covers element text, the one place the result is used. Quotes pass through unchanged, so the
// result must not go into an attribute value.
std::string Escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
    }
    return out;
}

// Clamping both edges to the picture keeps every write inside the buffer, which must hold width *
// height * 3 bytes. A rectangle with X -1 and Width 3 fills columns 0 and 1; one wholly outside
// gives an empty range and draws nothing.
void Fill(std::vector<uint8_t>& rgb, int32_t width, int32_t height, const TPlotRect& r,
          const uint8_t (&c)[3])
{
    const int32_t x0 = std::clamp(r.X, 0, width), x1 = std::clamp(r.X + r.Width, 0, width);
    const int32_t y0 = std::clamp(r.Y, 0, height), y1 = std::clamp(r.Y + r.Height, 0, height);
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            // Rows run from the top, three bytes a pixel: at width 10, the pixel x 2, y 1 starts
            // at byte 36. The cast comes first so that the product is formed in size_t, not in 32
            // bits.
            uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
        }
}

// The top axis value in four significant digits, written from the picture's left edge: the
// full float (up to 12 characters) ran past that edge.
std::string AxisNumber(float value)
{
    char text[32];
    // to_chars writes no terminating zero, so the string must end at the returned pointer.
    // 0.123456 becomes 0.1235.
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 4);
    return std::string(text, end.ptr);
}

} // namespace

// Fixes every coordinate once, so that both renderers only draw. The largest error and its frame
// come from the caller and are not checked against the list; a negative frame makes the caption
// say "none".
TErrorPlot LayoutErrorPlot(const std::vector<float>& errors, const std::vector<bool>& keys,
                           std::optional<float> tolerance, float largest, int32_t largestFrame,
                           const std::string& measure)
{
    TErrorPlot plot;
    plot.Area = {60, 30, plot.Width - 80, plot.Height - 70};
    // A tenth of headroom above the higher of the two values: largest 2 and tolerance 3 give a top
    // of 3.3.
    float top = std::max(largest, tolerance.value_or(0.0f)) * 1.1f;
    // The negated comparison also catches NaN. Falling back to 1 keeps the divisions by top
    // defined when all errors are zero.
    if (!(top > 0.0f) || !std::isfinite(top)) top = 1.0f;
    plot.Top = top;
    const auto n = static_cast<int64_t>(errors.size());
    // Each edge is computed from the index, not by adding widths, so rounding never accumulates
    // and the last column ends at the area's right edge. Three frames over 100 pixels have edges
    // at 0, 33, 66 and 100.
    const auto columnX = [&](int64_t i) {
        return plot.Area.X + static_cast<int32_t>(i * plot.Area.Width / std::max<int64_t>(n, 1));
    };
    for (int64_t i = 0; i < n; ++i) {
        const int32_t x = columnX(i);
        // A column wider than 3 pixels gives up one as a gap: 10 becomes 9, while 3 stays 3. With
        // more frames than pixels some columns come out 0 wide, and the outer max still gives them
        // one pixel.
        const int32_t width = std::max(1, columnX(i + 1) - x - (columnX(i + 1) - x > 3 ? 1 : 0));
        const float error = errors[static_cast<std::size_t>(i)];
        // Zero, negative and NaN errors get no bar, but the frame can still get its key mark
        // below.
        if (error > 0.0f) {
            // An error above top is cut to the area's full height. With top 2.2 and height 200, an
            // error of 1.1 gives 100 pixels; one that rounds to 0 gets no bar.
            const auto h = static_cast<int32_t>(
                std::lround(std::min(1.0f, error / top) * static_cast<float>(plot.Area.Height)));
            if (h > 0) plot.Bars.push_back({x, plot.Area.Y + plot.Area.Height - h, width, h});
        }
        // The key list may be shorter than the errors; frames past its end count as not key.
        if (static_cast<std::size_t>(i) < keys.size() && keys[static_cast<std::size_t>(i)])
            plot.KeyMarks.push_back({x, plot.Area.Y + plot.Area.Height + 3, width, 8});
    }
    // Y grows downwards, hence the subtraction. When this stays unset, both renderers leave the
    // line out.
    if (tolerance)
        plot.ToleranceY = plot.Area.Y + plot.Area.Height -
                          static_cast<int32_t>(std::lround(*tolerance / top * plot.Area.Height));
    plot.Caption = largestFrame < 0 ? measure + ": none"
                                    : measure + " " + JsonNumber(largest) + " at frame " +
                                          std::to_string(largestFrame);
    const TPlotRect& a = plot.Area;
    // Filled last because the texts use Top, ToleranceY and Caption. X is the text's right end
    // where the flag is true, otherwise its left.
    plot.Labels = {
        {2, a.Y + 4, false, AxisNumber(plot.Top)},
        {a.X - 4, a.Y + a.Height, true, "0"},
        {a.X, a.Y + a.Height + 26, false, "frame 0"},
        {a.X + a.Width, a.Y + a.Height + 26, true,
         "key frames marked below; " +
             std::string(plot.ToleranceY ? "dashed line: tolerance" : "no tolerance")},
        {a.X + a.Width, a.Y - 10, true, plot.Caption},
    };
    return plot;
}

std::string ErrorPlotSvg(const TErrorPlot& plot)
{
    const TPlotRect& a = plot.Area;
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      std::to_string(plot.Width) + "\" height=\"" + std::to_string(plot.Height) +
                      "\" viewBox=\"0 0 " + std::to_string(plot.Width) + " " +
                      std::to_string(plot.Height) + "\">\n";
    // Later elements cover earlier ones, so the background must come first.
    svg += Rect({0, 0, plot.Width, plot.Height}, kBackground);
    svg += "<rect x=\"" + std::to_string(a.X) + "\" y=\"" + std::to_string(a.Y) + "\" width=\"" +
           std::to_string(a.Width) + "\" height=\"" + std::to_string(a.Height) +
           "\" fill=\"none\" stroke=\"" + Rgb(kFrameLine) + "\"/>\n";
    for (const TPlotRect& bar : plot.Bars)
        svg += Rect(bar, kBar);
    for (const TPlotRect& mark : plot.KeyMarks)
        svg += Rect(mark, kKey);
    if (plot.ToleranceY)
        svg += "<line x1=\"" + std::to_string(a.X) + "\" y1=\"" + std::to_string(*plot.ToleranceY) +
               "\" x2=\"" + std::to_string(a.X + a.Width) + "\" y2=\"" +
               std::to_string(*plot.ToleranceY) + "\" stroke=\"" + Rgb(kTolerance) +
               "\" stroke-width=\"2\" stroke-dasharray=\"6 4\"/>\n";
    for (const TPlotLabel& label : plot.Labels)
        svg += "<text x=\"" + std::to_string(label.X) + "\" y=\"" + std::to_string(label.Y) +
               "\" font-family=\"sans-serif\" font-size=\"12\" text-anchor=\"" +
               (label.AlignEnd ? "end" : "start") + "\">" + Escaped(label.Text) + "</text>\n";
    svg += "</svg>\n";
    return svg;
}

std::vector<uint8_t> ErrorPlotPixels(const TErrorPlot& plot)
{
    std::vector<uint8_t> rgb(static_cast<std::size_t>(plot.Width) * plot.Height * 3);
    Fill(rgb, plot.Width, plot.Height, {0, 0, plot.Width, plot.Height}, kBackground);
    const TPlotRect& a = plot.Area;
    // The four strips lie just outside the area, so bars filling it do not paint over them.
    Fill(rgb, plot.Width, plot.Height, {a.X - 1, a.Y - 1, a.Width + 2, 1}, kFrameLine);
    Fill(rgb, plot.Width, plot.Height, {a.X - 1, a.Y + a.Height, a.Width + 2, 1}, kFrameLine);
    Fill(rgb, plot.Width, plot.Height, {a.X - 1, a.Y - 1, 1, a.Height + 2}, kFrameLine);
    Fill(rgb, plot.Width, plot.Height, {a.X + a.Width, a.Y - 1, 1, a.Height + 2}, kFrameLine);
    for (const TPlotRect& bar : plot.Bars)
        Fill(rgb, plot.Width, plot.Height, bar, kBar);
    for (const TPlotRect& mark : plot.KeyMarks)
        Fill(rgb, plot.Width, plot.Height, mark, kKey);
    // Starting one pixel above ToleranceY centres the thickness on it, and the last dash is
    // shortened to stop at the area's right edge.
    if (plot.ToleranceY) {
        // Dashed, 6 on and 4 off, 2 pixels thick, as in the SVG.
        for (int32_t x = a.X; x < a.X + a.Width; x += 10)
            Fill(rgb, plot.Width, plot.Height,
                 {x, *plot.ToleranceY - 1, std::min(6, a.X + a.Width - x), 2}, kTolerance);
    }
    // A label too long for its place is moved in rather than cut at the picture's edge.
    for (const TPlotLabel& label : plot.Labels) {
        const int32_t width = PlotTextWidth(label.Text, kTextScale);
        // The inner max keeps the upper bound from falling below 0, which std::clamp requires; a
        // text wider than the picture starts at 0.
        const int32_t x = std::clamp(label.AlignEnd ? label.X - width : label.X, 0,
                                     std::max(0, plot.Width - width));
        DrawPlotText(rgb, plot.Width, plot.Height, x, label.Y, label.Text, kTextScale, kText);
    }
    return rgb;
}
