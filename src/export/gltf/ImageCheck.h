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
// that follows "is damaged: " ("its pixel data has 804 of 1200000000 bytes"). header is
// ReadImageHeader's for bytes, within the limits. Formats other than PNG, JPEG, BMP and TGA
// are left to their decoder: empty.
std::string ImageDamage(std::string_view bytes, const TImageHeader& header);
