#pragma once
// Locale-independent number reading with scanf semantics (leading number of the text, rest
// ignored), correctly rounded to float32. Printing is NumberFormat.h's.
#include <cstdint>
#include <string>
#include <string_view>

// The blanks scanf skips before a number or word: space, tab, CR, LF, VT, FF (the OBJ and MTL
// readers split their words at the same characters).
inline bool IsScanBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Skips leading blanks (IsScanBlank) like scanf's %f; reads the longest valid
// number prefix. Returns false (value untouched) when none; advances pos past the number.
bool ScanFloat(std::string_view text, std::size_t& pos, float& value);
// Like scanf's %d: leading blanks, optional sign, digits.
bool ScanInt(std::string_view text, std::size_t& pos, int32_t& value);
// Leading real of a text as the value prompts read it; 0 when there is none.
float ReadLeadingFloat(std::string_view text);
// Leading decimal integer (atoi semantics); 0 when there is none.
int32_t ReadLeadingInt(std::string_view text);
