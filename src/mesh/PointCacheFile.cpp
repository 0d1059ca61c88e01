/*
 * Recognises point cache files by extension or content, checks their headers and reads them one
 * sample at a time. The constructor settles the counts, the start frame or time table, and the
 * offset of the first sample, and throws unless the header accounts for the file's size exactly.
 * ReadSample relies on that: it turns an index into a file offset by plain multiplication and
 * reads straight into the caller's vectors. Both formats share this path and differ in header
 * layout, byte order and the MDD time table before the samples.
 */
#include "mesh/PointCacheFile.h"

#include "base/InputFile.h"
#include "base/VorError.h"
#include "base/VorPath.h"
#include "mesh/FiniteVertices.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

constexpr char kPc2Magic[12] = {'P', 'O', 'I', 'N', 'T', 'C', 'A', 'C', 'H', 'E', '2', '\0'};
constexpr uint64_t kPc2HeaderBytes = 32;
constexpr uint64_t kMddCountBytes = 8;
constexpr uint64_t kPointBytes = 12;
// ReadSample copies file bytes directly over an array of Vec3, so padding or a wider member would
// shift every coordinate after the first point.
static_assert(sizeof(Vec3) == kPointBytes);

// Builds the value by shifts, so the result doesn't depend on the machine's byte order and p needs
// no alignment. The bytes 00 00 01 02 give 258 when bigEndian. Widening before the shift keeps a
// top byte of 0x80 or more out of the sign bit of an int.
uint32_t Word(const unsigned char* p, bool bigEndian)
{
    return bigEndian ? uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]
                     : uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}
int32_t Int32(const unsigned char* p, bool bigEndian)
{
    return static_cast<int32_t>(Word(p, bigEndian));
}
float Float32(const unsigned char* p, bool bigEndian)
{
    return std::bit_cast<float>(Word(p, bigEndian));
}

// Reads size bytes at offset; false when the file ends first or on an error (errno).
bool ReadAt(int fd, void* data, std::size_t size, uint64_t offset)
{
    auto* out = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::pread(fd, out, size, static_cast<off_t>(offset));
        // An interrupted call has moved nothing, so the same range is asked for again.
        if (got < 0 && errno == EINTR) continue;
        // A result of 0 is the end of the file and sets no errno; a caller that must tell it from
        // an error clears errno first, as ReadSample does.
        if (got <= 0) return false;
        out += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

const char* FormatName(TPointCacheFormat format)
{
    return format == TPointCacheFormat::Pc2 ? "PC2" : "MDD";
}

// Sizes a hostile header gives may pass 64 bits (2^31 samples of 2^31 points of 12 bytes).
__extension__ using Size = unsigned __int128;

std::string Bytes(Size n)
{
    std::string digits;
    // Digits come out last first, so each goes in front: 120 grows as "0", "20", "120". The empty
    // test makes the loop run once for 0, which prints as "0".
    for (Size rest = n; digits.empty() || rest > 0; rest /= 10)
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(rest % 10)));
    return digits + (n == 1 ? " byte" : " bytes");
}

// The shortest text that reads back as value ("1", "0.5", "nan").
std::string FloatText(float value)
{
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char text[32];
    // Nine significant digits are enough for any float to read back unchanged, and %g drops
    // trailing zeros.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

} // namespace

std::optional<TPointCacheFormat> PointCacheFormatOfName(const std::string& path)
{
    const std::string extension = LowerCaseExtension(path);
    if (extension == ".pc2") return TPointCacheFormat::Pc2;
    if (extension == ".mdd") return TPointCacheFormat::Mdd;
    return std::nullopt;
}

std::optional<TPointCacheFormat> ProbePointCache(const std::string& path)
{
    TInputFileInfo info;
    std::string reason;
    const TFileDescriptor file = OpenInputFile(path, info, reason);
    if (!file.IsOpen()) return std::nullopt;
    unsigned char head[12] = {};
    if (info.size < sizeof head || !ReadAt(file.Get(), head, sizeof head, 0)) return std::nullopt;
    if (std::memcmp(head, kPc2Magic, sizeof head) == 0) return TPointCacheFormat::Pc2;
    const int32_t frames = Int32(head, true), points = Int32(head + 4, true);
    // Tested before the casts to uint64_t, which would turn a negative count into a huge one.
    if (frames <= 0 || points <= 0) return std::nullopt;
    // An MDD has no signature, so its counts must explain the file's size: 2 frames of 3 points
    // need 8 + 8 + 72 = 88 bytes.
    const uint64_t size =
        kMddCountBytes + uint64_t(frames) * 4 + uint64_t(frames) * uint64_t(points) * kPointBytes;
    if (size == info.size) return TPointCacheFormat::Mdd;
    return std::nullopt;
}

TPointCacheFile::TPointCacheFile(const std::string& path, TPointCacheFormat format)
    : path_(path), format_(format)
{
    TInputFileInfo info;
    std::string reason;
    file_ = OpenInputFile(path, info, reason);
    if (!file_.IsOpen()) {
        const std::string error = InputFileError(path);
        throw TVorError(error.empty() ? "Cannot read the file " + path + ": " + reason : error);
    }
    const std::string name = std::string(FormatName(format)) + " file " + path;
    const bool big = format == TPointCacheFormat::Mdd;
    const uint64_t headerBytes = big ? kMddCountBytes : kPc2HeaderBytes;
    if (info.size < headerBytes)
        throw TVorError("The " + name + " is too short for its header: " + Bytes(info.size) +
                        ", the header alone takes " + Bytes(headerBytes));
    // Sized for the longer PC2 header; an MDD fills only the first 8 bytes.
    unsigned char header[kPc2HeaderBytes] = {};
    if (!ReadAt(file_.Get(), header, headerBytes, 0))
        throw TVorError("Cannot read the " + name + ": " + std::strerror(errno));

    if (big) {
        samples_ = Int32(header, true);
        points_ = Int32(header + 4, true);
    } else {
        if (std::memcmp(header, kPc2Magic, sizeof kPc2Magic) != 0)
            throw TVorError("The file " + path + " is not a PC2 file: it does not start with " +
                            "POINTCACHE2");
        const int32_t version = Int32(header + 12, false);
        if (version != 1)
            throw TVorError("The " + name + " has version " + std::to_string(version) +
                            "; only version 1 is known");
        points_ = Int32(header + 16, false);
        const float start = Float32(header + 20, false);
        const float rate = Float32(header + 24, false);
        samples_ = Int32(header + 28, false);
        // A NaN rate is refused here too, since NaN compares unequal to 1.
        if (rate != 1.0f)
            throw TVorError("The " + name + " has a sample rate of " + FloatText(rate) +
                            " frames per sample; only whole frames can be animated, so it "
                            "must be 1 (one sample per frame)");
        // The limit of 1e9 keeps the cast to int64_t in range. A start of -3 passes; 1.5 fails
        // because its floor is 1.
        if (!std::isfinite(start) || start != std::floor(start) || std::fabs(start) > 1e9f)
            throw TVorError("The " + name + " starts at frame " + FloatText(start) +
                            ", which is not a whole frame number");
        start_ = static_cast<int64_t>(start);
    }
    if (points_ <= 0 || samples_ <= 0)
        throw TVorError("The " + name + " has " + std::to_string(points_) + " points and " +
                        std::to_string(samples_) + " samples in its header; both must be above 0");

    const uint64_t timeBytes = big ? uint64_t(samples_) * 4 : 0;
    if (headerBytes + timeBytes > info.size)
        throw TVorError("The " + name + " is damaged: its " + std::to_string(samples_) +
                        " frame times need " + Bytes(headerBytes + timeBytes) +
                        ", the file holds " + Bytes(info.size));
    dataOffset_ = headerBytes + timeBytes;
    // Equality is required, so trailing bytes are refused as well as missing ones. A PC2 with 3
    // samples of 4 points needs 32 + 144 = 176 bytes.
    const Size needed = Size{dataOffset_} + Size(samples_) * Size(points_) * kPointBytes;
    if (needed != info.size)
        throw TVorError("The " + name + (needed > info.size ? " is truncated" : " is damaged") +
                        ": " + std::to_string(samples_) + " samples of " + std::to_string(points_) +
                        " points need " + Bytes(needed) + ", the file holds " + Bytes(info.size));
    if (!big) return;
    times_.resize(static_cast<std::size_t>(samples_));
    if (!ReadAt(file_.Get(), times_.data(), timeBytes, headerBytes))
        throw TVorError("Cannot read the " + name + ": " + std::strerror(errno));
    for (std::size_t i = 0; i < times_.size(); ++i) {
        // The table was read as raw bytes into the floats' own storage; each entry is decoded in
        // place, its four bytes read before the result overwrites them.
        times_[i] = Float32(reinterpret_cast<const unsigned char*>(&times_[i]), true);
        if (!std::isfinite(times_[i]))
            throw TVorError("The " + name + " gives sample " + std::to_string(i) + " the time " +
                            FloatText(times_[i]) + ", which is not a finite number");
    }
}

// Neither argument is checked: i must lie in 0 to Samples() - 1, and out must hold Points()
// entries, because the read writes that many whatever the span's size.
void TPointCacheFile::ReadSample(int32_t i, std::span<Vec3> out, bool zUp) const
{
    const std::size_t bytes = static_cast<std::size_t>(points_) * kPointBytes;
    // With 4 points a sample takes 48 bytes, so sample 2 of a PC2 starts at 32 + 96 = 128.
    const uint64_t offset = dataOffset_ + static_cast<uint64_t>(i) * bytes;
    errno = 0;
    if (!ReadAt(file_.Get(), out.data(), bytes, offset))
        throw TVorError("Cannot read sample " + std::to_string(i) + " of the " +
                        FormatName(format_) + " file " + path_ + ": " +
                        (errno != 0 ? std::strerror(errno) : "the file ended"));
    const bool big = format_ == TPointCacheFormat::Mdd;
    // Swaps only when the file's order differs from the machine's: a little-endian machine swaps
    // MDD samples and leaves PC2 ones alone.
    if ((std::endian::native == std::endian::big) != big) {
        auto* words = reinterpret_cast<uint32_t*>(out.data());
        for (std::size_t w = 0; w < out.size() * 3; ++w)
            words[w] = __builtin_bswap32(words[w]);
    }
    // Must follow the swap, as unswapped bits mean other numbers, and precede the axis turn, so
    // the message shows the coordinates as the file has them.
    if (const auto bad = FirstNonFiniteVertex(out.data(), points_))
        throw TVorError("The " + std::string(FormatName(format_)) + " file " + path_ +
                        " holds a coordinate that is not a finite number: sample " +
                        std::to_string(i) + ", vertex " + std::to_string(*bad) + " is " +
                        VertexText(out[static_cast<std::size_t>(*bad)]));
    if (!zUp) return;
    for (Vec3& p : out)
        p = {p.x, p.z, -p.y};
}
