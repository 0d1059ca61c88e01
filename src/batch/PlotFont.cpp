/*
 * Draws text straight into an RGB pixel buffer from glyphs packed into integers. Each character is
 * looked up in the table, and each set bit becomes a square of scale x scale pixels. The measuring
 * functions use the same cell constants as the drawing, so a caller can place a label by its size
 * before drawing it. Nothing is kept between calls.
 */
#include "batch/PlotFont.h"

namespace {

constexpr int32_t kColumns = 5;
constexpr int32_t kRows = 7;
// One blank column separates neighbouring characters.
constexpr int32_t kAdvance = kColumns + 1;

// One glyph per character from ' ' to '~': 7 rows of 5 bits, the top row highest, the
// leftmost pixel the highest bit of its row.
constexpr uint64_t kGlyphs[95] = {
    0x000000000, 0x108421004, 0x294A00000, 0x295F57D4A, 0x11F4717C4, 0x632222263, 0x32544564D,
    0x108400000, 0x088842082, 0x208210888, 0x009575480, 0x0084F9080, 0x000003088, 0x0000F8000,
    0x00000018C, 0x002222200, 0x3A33AE62E, 0x11842108E, 0x3A211111F, 0x7C441062E, 0x08CA97C42,
    0x7E1E0862E, 0x1910F462E, 0x7C2222108, 0x3A317462E, 0x3A317844C, 0x018C03180, 0x018C03088,
    0x088882082, 0x001F07C00, 0x208208888, 0x3A2111004, 0x3A216D6AE, 0x3A31FC631, 0x7A31F463E,
    0x3A308422E, 0x72518C65C, 0x7E10F421F, 0x7E10F4210, 0x3A30BC62F, 0x4631FC631, 0x38842108E,
    0x1C4210A4C, 0x4654C5251, 0x42108421F, 0x4775AC631, 0x4639ACE31, 0x3A318C62E, 0x7A31F4210,
    0x3A318D64D, 0x7A31F5251, 0x3E107043E, 0x7C8421084, 0x46318C62E, 0x46318C544, 0x4631AD6AA,
    0x462A22A31, 0x463151084, 0x7C222221F, 0x39084210E, 0x020820820, 0x38421084E, 0x115100000,
    0x00000001F, 0x208200000, 0x000E0BE2F, 0x4216CC63E, 0x000E8422E, 0x042D9C62F, 0x000E8FE0E,
    0x1928E2108, 0x01F18BC2E, 0x4216CC631, 0x100C2108E, 0x080610A4C, 0x4212A6292, 0x30842108E,
    0x001AAD631, 0x0016CC631, 0x000E8C62E, 0x001E8FA10, 0x000D9BC21, 0x0016CC210, 0x000F8383E,
    0x211C42126, 0x00118C66D, 0x00118C544, 0x00118D6AA, 0x001151151, 0x00118BC2E, 0x001F1111F,
    0x088441082, 0x108421084, 0x208411088, 0x0008A8800,
};

// The cast matters where char is signed: a byte above 127 would otherwise be negative. A character
// encoded in several such bytes gives one '?' per byte.
uint64_t GlyphOf(char c)
{
    const auto code = static_cast<unsigned char>(c);
    return code >= 32 && code < 127 ? kGlyphs[code - 32] : kGlyphs['?' - 32];
}

} // namespace

int32_t PlotTextWidth(std::string_view text, int32_t scale)
{
    if (text.empty()) return 0;
    // The blank column after the last character is not counted: three characters at scale 2 give
    // (3 * 6 - 1) * 2 = 34. Empty text returns early, as this would be negative for it.
    return (static_cast<int32_t>(text.size()) * kAdvance - 1) * scale;
}

int32_t PlotTextHeight(int32_t scale)
{
    return kRows * scale;
}

// The buffer must already hold width * height * 3 bytes; its size is not checked here.
void DrawPlotText(std::vector<uint8_t>& rgb, int32_t width, int32_t height, int32_t x, int32_t y,
                  std::string_view text, int32_t scale, const uint8_t (&color)[3])
{
    // The baseline row itself stays free: with y 20 and scale 2 the glyph covers rows 6 to 19.
    const int32_t top = y - kRows * scale;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const uint64_t glyph = GlyphOf(text[i]);
        const int32_t left = x + static_cast<int32_t>(i) * kAdvance * scale;
        for (int32_t row = 0; row < kRows; ++row)
            for (int32_t column = 0; column < kColumns; ++column) {
                // The top left pixel is bit 6 * 5 + 4 = 34, the bottom right one bit 0.
                const int bit = (kRows - 1 - row) * kColumns + (kColumns - 1 - column);
                // Clear bits leave the background as it is.
                if (((glyph >> bit) & 1u) == 0) continue;
                for (int32_t dy = 0; dy < scale; ++dy)
                    for (int32_t dx = 0; dx < scale; ++dx) {
                        const int32_t px = left + column * scale + dx;
                        const int32_t py = top + row * scale + dy;
                        // Must come before the index is formed; clipping pixel by pixel lets a
                        // label be cut at an edge.
                        if (px < 0 || py < 0 || px >= width || py >= height) continue;
                        uint8_t* p = &rgb[(static_cast<std::size_t>(py) * width + px) * 3];
                        p[0] = color[0];
                        p[1] = color[1];
                        p[2] = color[2];
                    }
            }
    }
}
