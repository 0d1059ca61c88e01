#include "export/gltf/ImageCheck.h"

#include <stb/stb_image.h>

// libpng and libjpeg report errors by longjmp; each reading function below keeps its C++
// objects outside the frame that calls setjmp, so the jump skips no destructor.
#include <csetjmp>
#include <cstdio>
// clang-format off: jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>
// clang-format on
#include <png.h>

#include <cstring>
#include <new>
#include <vector>

namespace {

// Low byte first: 0x34 0x12 gives 0x1234. The casts through uint8_t keep a byte of 0x80 or more
// from being sign-extended over the other bits. The caller must have checked that at + 1 lies
// inside b.
uint32_t Le16(std::string_view b, std::size_t at)
{
    return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1]))
                                             << 8;
}

uint32_t Le32(std::string_view b, std::size_t at)
{
    return Le16(b, at) | Le16(b, at + 2) << 16;
}

// substr clips to what is there, so data shorter than the magic compares unequal instead of being
// read past its end.
bool StartsWith(std::string_view bytes, std::string_view magic)
{
    return bytes.substr(0, magic.size()) == magic;
}

std::string Of(uint64_t have, uint64_t want)
{
    return std::to_string(have) + " of " + std::to_string(want) + " bytes";
}

// ---- TGA: no magic number; the header's fields must make sense ----

struct TgaHeader {
    uint32_t dataStart = 0;  // the first byte of the pixels (after id and colour map)
    uint32_t type = 0;       // 1-3 plain, 9-11 run-length coded
    uint32_t pixelBytes = 0; // bytes of one pixel (or colour index) in the data
    uint64_t pixels = 0;
};

// May leave tga partly filled when it returns false, so the fields count only after true.
bool ReadTgaHeader(std::string_view b, TgaHeader& tga)
{
    if (b.size() < 18) return false;
    const uint32_t mapType = static_cast<uint8_t>(b[1]);
    tga.type = static_cast<uint8_t>(b[2]);
    const uint32_t bits = static_cast<uint8_t>(b[16]);
    // Clearing bit 3 maps the run-length types 9-11 onto 1-3, so one range test covers both; type
    // 8 becomes 0 and fails.
    const uint32_t plain = tga.type & ~8u;
    if (mapType > 1 || plain < 1 || plain > 3 || tga.type > 11) return false;
    if (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32) return false;
    // The number of map entries times the whole bytes of one: 256 entries of 24 bits take 768
    // bytes, so without an id the pixels start at 18 + 768 = 786.
    const uint32_t mapBytes =
        mapType == 1 ? Le16(b, 5) * ((static_cast<uint8_t>(b[7]) + 7) / 8) : 0;
    tga.dataStart = 18 + static_cast<uint8_t>(b[0]) + mapBytes;
    tga.pixelBytes = (bits + 7) / 8;
    tga.pixels = uint64_t{Le16(b, 12)} * Le16(b, 14);
    return tga.pixels > 0;
}

std::string TgaDamage(std::string_view b)
{
    TgaHeader tga;
    if (!ReadTgaHeader(b, tga)) return "its header is not a TGA header";
    // dataStart can lie past the end of a short file; the comparison keeps the unsigned
    // subtraction from wrapping.
    const uint64_t have = b.size() > tga.dataStart ? b.size() - tga.dataStart : 0;
    if (tga.type < 8) {
        const uint64_t want = tga.pixels * tga.pixelBytes;
        return have < want ? "its pixel data has " + Of(have, want) : "";
    }
    // Run-length packets: a count byte, then one pixel repeated or count pixels as they are.
    uint64_t at = tga.dataStart;
    uint64_t pixels = 0;
    while (pixels < tga.pixels) {
        if (at >= b.size()) break;
        const uint32_t head = static_cast<uint8_t>(b[at]);
        const uint64_t count = (head & 0x7f) + 1;
        // With 3-byte pixels, a head of 0x83 means 4 pixels from 1 + 3 bytes, and 0x03 means 4
        // pixels from 1 + 12 bytes.
        at += 1 + ((head & 0x80) ? 1 : count) * tga.pixelBytes;
        // A packet that runs past the end is not counted, so the message gives only the pixels of
        // whole packets.
        if (at > b.size()) break;
        pixels += count;
    }
    if (pixels >= tga.pixels) return "";
    return "its run-length data ends after " + std::to_string(pixels) + " of " +
           std::to_string(tga.pixels) + " pixels";
}

// ---- BMP ----

std::string BmpDamage(std::string_view b)
{
    if (b.size() < 26) return "its header is cut short";
    const uint64_t offset = Le32(b, 10);
    const uint32_t headerSize = Le32(b, 14);
    int64_t width = 0, height = 0;
    uint32_t bits = 0, compression = 0;
    // The 12-byte header has 16-bit sizes and ends at byte 26, which the first check covers; the
    // fields read from the longer ones reach byte 34 and need a check of their own.
    if (headerSize == 12) {
        width = Le16(b, 18);
        height = Le16(b, 20);
        bits = Le16(b, 24);
    } else {
        if (b.size() < 34) return "its header is cut short";
        width = static_cast<int32_t>(Le32(b, 18));
        height = static_cast<int32_t>(Le32(b, 22));
        bits = Le16(b, 28);
        compression = Le32(b, 30);
    }
    // Compressed bitmaps are not read at all (their decoder refuses them).
    if (compression != 0 && compression != 3) return "";
    // A negative height marks rows stored top down; only the amount matters here. In 64 bits even
    // the lowest int32_t can be negated.
    if (width < 0) width = -width;
    if (height < 0) height = -height;
    // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, and (72 + 31) / 32 * 4 gives 12
    // bytes.
    const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    const uint64_t want = stride * static_cast<uint64_t>(height);
    const uint64_t have = b.size() > offset ? b.size() - offset : 0;
    return have < want ? "its pixel data has " + Of(have, want) : "";
}

// ---- PNG: every row decoded into one row buffer ----

struct PngRead {
    std::string_view bytes;
    std::size_t at = 0;
    std::vector<png_byte> row;
    char message[160] = "";
};

void PngError(png_structp png, png_const_charp text)
{
    auto& read = *static_cast<PngRead*>(png_get_error_ptr(png));
    std::snprintf(read.message, sizeof read.message, "%s", text);
    // libpng does not allow an error handler to return. The text is copied first, so PngDamage can
    // still report it after the jump.
    png_longjmp(png, 1);
}

// Replaces libpng's own handler, which would print to stderr; a warning does not count as damage.
void PngWarning(png_structp, png_const_charp) {}

void PngBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto& read = *static_cast<PngRead*>(png_get_io_ptr(png));
    // at moves only after this check, so it never passes the size and the subtraction can't wrap.
    if (read.bytes.size() - read.at < length) png_error(png, "the file ends inside the image");
    std::memcpy(data, read.bytes.data() + read.at, length);
    read.at += length;
}

bool ReadPngRows(png_structp png, png_infop info, PngRead& read)
{
    // Set before the calls that can fail, since PngError jumps here. read belongs to the caller's
    // frame, so its message and row buffer outlive the jump.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &read, PngBytes);
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_read_info(png, info);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    read.row.resize(png_get_rowbytes(png, info));
    const png_uint_32 height = png_get_image_height(png, info);
    // An interlaced image takes 7 passes over the rows, any other takes 1. Each row overwrites the
    // one before, which keeps the memory at one row.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, read.row.data(), nullptr);
    // Reads on to the closing chunk, so a file cut off after its last row still fails.
    png_read_end(png, nullptr);
    return true;
}

std::string PngDamage(std::string_view bytes)
{
    PngRead read;
    read.bytes = bytes;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, PngError, PngWarning);
    if (!png) return kImageCheckOutOfMemory;
    png_infop info = png_create_info_struct(png);
    bool whole = false;
    try {
        whole = info && ReadPngRows(png, info, read);
    } catch (const std::bad_alloc&) { // the row buffer
        std::snprintf(read.message, sizeof read.message, "%s", "Out of memory");
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (whole) return "";
    const std::string_view message = read.message;
    if (message.empty() || message.starts_with("Out of memory") ||
        message.starts_with("Insufficient memory"))
        return kImageCheckOutOfMemory;
    return std::string(message);
}

// ---- JPEG: every scan decoded at an eighth of the size, which still reads all its data ----

struct JpegRead {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    bool endsEarly = false;
    bool outOfMemory = false;
    bool multipleScans = false;
    char message[JMSG_LENGTH_MAX] = "";
    std::vector<JSAMPLE> row;
};

void JpegError(j_common_ptr cinfo)
{
    auto& read = *reinterpret_cast<JpegRead*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, read.message);
    read.outOfMemory = cinfo->err->msg_code == JERR_OUT_OF_MEMORY;
    std::longjmp(read.jump, 1);
}

// The decoder warns and goes on with grey when the data ends before the image does; here
// that ends the reading.
void JpegMessage(j_common_ptr cinfo, int level)
{
    auto& read = *reinterpret_cast<JpegRead*>(cinfo->err);
    const int code = cinfo->err->msg_code;
    // Negative levels are warnings, the others trace messages. Warnings besides these two are
    // ignored and decoding goes on.
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) {
        read.endsEarly = true;
        std::longjmp(read.jump, 1);
    }
}

bool ReadJpegRows(jpeg_decompress_struct& cinfo, std::string_view bytes, JpegRead& read)
{
    if (setjmp(read.jump)) return false;
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxJpegCheckMemory;
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Several scans: the decoder would keep every coefficient of the image (2 bytes a sample,
    // at any output scale). Such a file is checked by its markers instead.
    if (jpeg_has_multiple_scans(&cinfo)) {
        read.multipleScans = true;
        return false;
    }
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);
    read.row.resize(static_cast<std::size_t>(cinfo.output_width) *
                    static_cast<std::size_t>(cinfo.output_components));
    JSAMPROW rows[1] = {read.row.data()};
    while (cinfo.output_scanline < cinfo.output_height)
        jpeg_read_scanlines(&cinfo, rows, 1);
    jpeg_finish_decompress(&cinfo);
    return true;
}

// The segments from the start marker to the end marker: each marker's length within the
// file, a frame header and a scan before the end, the coded data of each scan running to the
// next marker.
std::string JpegMarkerDamage(std::string_view b)
{
    const auto byte = [&b](std::size_t at) { return static_cast<uint8_t>(b[at]); };
    std::size_t at = 2; // past the start marker
    bool frame = false;
    bool scan = false;
    while (true) {
        if (at + 2 > b.size()) return "its data ends before its end marker";
        if (byte(at) != 0xFF) return "a marker is missing at byte " + std::to_string(at);
        while (at + 1 < b.size() && byte(at + 1) == 0xFF) // fill bytes
            ++at;
        if (at + 2 > b.size()) return "its data ends before its end marker";
        const uint8_t marker = byte(at + 1);
        if (marker == 0xD9) {
            if (!frame || !scan) return "it ends before its first scan";
            return "";
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length
            at += 2;
            continue;
        }
        if (at + 4 > b.size()) return "its data ends before its end marker";
        const std::size_t length = std::size_t{byte(at + 2)} << 8 | byte(at + 3);
        if (length < 2 || at + 2 + length > b.size())
            return "a marker's segment runs past the end of the file at byte " + std::to_string(at);
        if ((marker >= 0xC0 && marker <= 0xCF) && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC)
            frame = true;
        at += 2 + length;
        if (marker != 0xDA) continue;
        if (!frame) return "a scan comes before the frame header";
        scan = true;
        // Coded data: a 0xFF is followed by 0 (a data byte) or a restart marker inside it.
        while (true) {
            const void* found = std::memchr(b.data() + at, 0xFF, b.size() - at);
            if (found == nullptr) return "its data ends before its end marker";
            at = static_cast<std::size_t>(static_cast<const char*>(found) - b.data());
            if (at + 1 >= b.size()) return "its data ends before its end marker";
            const uint8_t next = byte(at + 1);
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                at += 2;
                continue;
            }
            break;
        }
    }
}

std::string JpegDamage(std::string_view bytes, uint64_t height)
{
    JpegRead read;
    jpeg_decompress_struct cinfo{};
    cinfo.err = jpeg_std_error(&read.manager);
    read.manager.error_exit = JpegError;
    read.manager.emit_message = JpegMessage;
    bool whole = false;
    try {
        whole = ReadJpegRows(cinfo, bytes, read);
    } catch (const std::bad_alloc&) { // the row buffer
        read.outOfMemory = true;
    }
    jpeg_destroy_decompress(&cinfo);
    if (whole) return "";
    if (read.multipleScans) return JpegMarkerDamage(bytes);
    if (read.outOfMemory) return kImageCheckOutOfMemory;
    if (read.endsEarly)
        return "its data ends before the last of the " + std::to_string(height) +
               " rows its header gives";
    return read.message;
}

} // namespace

TImageHeader ReadImageHeader(std::string_view bytes)
{
    TImageHeader header;
    // The reader below takes the length as an int, so larger data is turned away before the cast.
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX)) return header;
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                               static_cast<int>(bytes.size()), &width, &height, &channels) ||
        width <= 0 || height <= 0)
        return header;
    // Serves only to test the header; TgaDamage reads the fields again.
    TgaHeader tga;
    if (StartsWith(bytes, "\x89PNG\r\n\x1a\n"))
        header.Format = TImageFormat::Png;
    else if (StartsWith(bytes, "\xFF\xD8\xFF"))
        header.Format = TImageFormat::Jpeg;
    else if (StartsWith(bytes, "BM"))
        header.Format = TImageFormat::Bmp;
    else if (ReadTgaHeader(bytes, tga))
        header.Format = TImageFormat::Tga;
    else
        header.Format = TImageFormat::Other;
    header.Width = static_cast<uint64_t>(width);
    header.Height = static_cast<uint64_t>(height);
    return header;
}

std::string ImageDamage(std::string_view bytes, const TImageHeader& header)
{
    switch (header.Format) {
    case TImageFormat::Png:
        return PngDamage(bytes);
    case TImageFormat::Jpeg:
        return JpegDamage(bytes, header.Height);
    case TImageFormat::Bmp:
        return BmpDamage(bytes);
    case TImageFormat::Tga:
        return TgaDamage(bytes);
    // No test is made for these, so the empty answer does not say that their data is whole.
    case TImageFormat::Unknown:
    case TImageFormat::Other:
        break;
    }
    return "";
}
