#pragma once
// Whether an image file is fit to go into an export, decided before its pixels are decoded:
// the header says the format and the size, and the size is held against the limits; then the
// data is checked against what the header promises, in constant memory for PNG and JPEG (the
// formats stored as they are) and from the header's own numbers for BMP and TGA (whose
// readers would fill a missing part with black). Nothing here throws for a bad file.
#include <cstdint>
#include <string>
#include <string_view>

// An image wider or higher than this is refused.
inline constexpr uint32_t kMaxImageSide = 16384;
// An image file larger than this is refused before it is read.
inline constexpr uint64_t kMaxImageFileBytes = uint64_t{256} << 20;

// An image that is converted to PNG (every format but PNG and JPEG) is decoded whole and
// encoded again: one of more pixels than this is refused, so that takes at most a few hundred
// MB and a few seconds.
inline constexpr uint64_t kMaxConvertedPixels = uint64_t{4096} * 4096;
// The memory a JPEG decoder may take for its checking (the decoder fails past it).
inline constexpr long kMaxJpegCheckMemory = 256L << 20;
// What ImageDamage gives when the check itself ran out of memory: the image is not known to be
// damaged.
inline constexpr const char* kImageCheckOutOfMemory = "there is not enough memory to check it";

enum class TImageFormat { Unknown, Png, Jpeg, Bmp, Tga, Other };

struct TImageHeader {
    TImageFormat Format = TImageFormat::Unknown;
    uint64_t Width = 0;
    uint64_t Height = 0;
};

// The format and size the header of bytes gives; Unknown (0 x 0) when it is no image header
// any reader here knows.
TImageHeader ReadImageHeader(std::string_view bytes);

// Empty when the data holds every pixel its header promises; otherwise why not, as a phrase
// that follows "is damaged: " ("its pixel data has 804 of 1200000000 bytes"), or
// kImageCheckOutOfMemory. header is ReadImageHeader's for bytes, within the limits. Formats
// other than PNG, JPEG, BMP and TGA are left to their decoder: empty. A JPEG of several scans
// (progressive), which a decoder holds whole in memory, is not decoded: its markers and their
// lengths are checked, from the start of the image to its end marker.
std::string ImageDamage(std::string_view bytes, const TImageHeader& header);
