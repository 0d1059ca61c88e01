#pragma once
// The layout of the error plot, shared by its SVG and PNG forms: every shape in pixels of a
// fixed-size picture, y growing downwards.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TPlotRect {
    int32_t X = 0, Y = 0, Width = 0, Height = 0;
};

// A line of text at X, its baseline at Y; AlignEnd: X is where it ends, else where it starts.
struct TPlotLabel {
    int32_t X = 0, Y = 0;
    bool AlignEnd = false;
    std::string Text;
};

struct TErrorPlot {
    int32_t Width = 800;
    int32_t Height = 320;
    TPlotRect Area;                  // the frame of the bars
    std::vector<TPlotRect> Bars;     // one per frame between key frames with an error above 0
    std::vector<TPlotRect> KeyMarks; // one per key frame, under the area
    std::optional<int32_t> ToleranceY;
    std::string Caption; // the largest value and its frame
    float Top = 0.0f;    // the error at the top of the area
    // The axis values, the first frame, the legend and the caption, in both forms alike.
    std::vector<TPlotLabel> Labels;
};

// Frames count, errors per frame (negative: none), key flags per frame; measure names the
// largest value in the caption ("Largest error", "Worst vertex").
TErrorPlot LayoutErrorPlot(const std::vector<float>& errors, const std::vector<bool>& keys,
                           std::optional<float> tolerance, float largest, int32_t largestFrame,
                           const std::string& measure = "Largest error");

// The plot as SVG text.
std::string ErrorPlotSvg(const TErrorPlot& plot);
// The plot as RGB pixels, Width * Height * 3 bytes, rows from the top, its labels in the
// built-in bitmap font (PlotFont.h).
std::vector<uint8_t> ErrorPlotPixels(const TErrorPlot& plot);
// The PNG file of those pixels.
std::string EncodePng(const std::vector<uint8_t>& rgb, int32_t width, int32_t height);
