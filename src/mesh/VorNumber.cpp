// Number reading and printing that never consults the process locale.
#include "mesh/VorNumber.h"

#include <fast_float/fast_float.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Hexadecimal form ("0x1.8p3") after the sign and the "0x" prefix. The standard parser leaves
// the value untouched when it is out of range, so overflow and underflow are settled here.
const char* ScanHexFloat(const char* first, const char* last, float& value)
{
    float parsed = 0.0f;
    auto [ptr, ec] = std::from_chars(first, last, parsed, std::chars_format::hex);
    if (ptr == first) return nullptr;
    if (ec == std::errc::result_out_of_range) {
        bool negativeExponent = false;
        for (const char* p = first; p < ptr; ++p) {
            if ((*p == 'p' || *p == 'P') && p + 1 < ptr && p[1] == '-') negativeExponent = true;
        }
        parsed = negativeExponent ? 0.0f : std::numeric_limits<float>::infinity();
    }
    value = parsed;
    return ptr;
}

} // namespace

bool ScanFloat(std::string_view text, std::size_t& pos, float& value)
{
    const char* const begin = text.data();
    const char* const last = begin + text.size();
    const char* p = begin + std::min(pos, text.size());
    while (p < last && IsScanBlank(*p))
        ++p;
    if (p == last) return false;

    // fast_float takes a leading minus but not a plus; strtof takes either, once.
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
        if (p == last || *p == '+' || *p == '-') return false;
    }
    float parsed = 0.0f;
    const char* end = nullptr;
    if (last - p >= 3 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
        (IsHexDigit(p[2]) || (p[2] == '.' && last - p >= 4 && IsHexDigit(p[3])))) {
        end = ScanHexFloat(p + 2, last, parsed);
    } else {
        auto result = fast_float::from_chars(p, last, parsed);
        if (result.ec == std::errc() || result.ec == std::errc::result_out_of_range) {
            end = result.ptr;
        }
    }
    if (end == nullptr || end == p) return false;
    value = negative ? -parsed : parsed;
    pos = static_cast<std::size_t>(end - begin);
    return true;
}

bool ScanInt(std::string_view text, std::size_t& pos, int32_t& value)
{
    std::size_t i = std::min(pos, text.size());
    while (i < text.size() && IsScanBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = (text[i] == '-');
        ++i;
    }
    const std::size_t digitsStart = i;
    // Accumulate as a negative number so that INT32_MIN is reachable; saturate on overflow.
    int64_t magnitude = 0;
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (magnitude <= kLimit) magnitude = magnitude * 10 + (text[i] - '0');
        ++i;
    }
    if (i == digitsStart) return false;
    int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > std::numeric_limits<int32_t>::max()) {
        signedValue = std::numeric_limits<int32_t>::max();
    }
    if (signedValue < std::numeric_limits<int32_t>::min()) {
        signedValue = std::numeric_limits<int32_t>::min();
    }
    value = static_cast<int32_t>(signedValue);
    pos = i;
    return true;
}

float ReadLeadingFloat(std::string_view text)
{
    std::size_t pos = 0;
    float value = 0.0f;
    return ScanFloat(text, pos, value) ? value : 0.0f;
}

int32_t ReadLeadingInt(std::string_view text)
{
    std::size_t pos = 0;
    int32_t value = 0;
    return ScanInt(text, pos, value) ? value : 0;
}
