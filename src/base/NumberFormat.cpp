/*
 * Turns numbers into text with std::to_chars in a fixed buffer; the Append functions then take
 * just the characters up to the returned end, as to_chars writes no terminating zero. Each buffer
 * holds its longest possible result, so no error code is tested.
 */
#include "base/NumberFormat.h"

#include <charconv>
#include <cmath>

void AppendFixed6(std::string& out, double value)
{
    if (!std::isfinite(value)) value = 0.0;
    // The widest finite double in fixed notation has 309 integer digits.
    char digits[400];
    // At most 317 characters: a sign, 309 digits, the dot and six decimals.
    const auto result =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
    out.append(digits, result.ptr);
}

char* PutShortest(char* p, float value)
{
    return std::to_chars(p, p + kMaxShortestFloat, value).ptr;
}

void AppendShortest(std::string& out, float value)
{
    char digits[kMaxShortestFloat];
    out.append(digits, PutShortest(digits, value));
}

void AppendShortest(std::string& out, double value)
{
    char digits[40];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

void AppendInteger(std::string& out, int64_t value)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}
