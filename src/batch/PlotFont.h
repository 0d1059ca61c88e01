#pragma once
// A small bitmap font (5 x 7 pixels in a 6 x 8 cell, printable ASCII) for the error plot's
// labels in its PNG form, so the picture carries its text without a font on the machine.
#include <cstdint>
#include <string_view>
#include <vector>

// Width in pixels of text drawn at scale (each font pixel a scale x scale square).
int32_t PlotTextWidth(std::string_view text, int32_t scale);
// Height in pixels of a line above its baseline.
int32_t PlotTextHeight(int32_t scale);

// Draws text into RGB pixels (width x height, rows from the top) with its left end at x and
// its baseline at y; what falls outside the picture is left out. A character outside
// printable ASCII is drawn as '?'.
void DrawPlotText(std::vector<uint8_t>& rgb, int32_t width, int32_t height, int32_t x, int32_t y,
                  std::string_view text, int32_t scale, const uint8_t (&color)[3]);
