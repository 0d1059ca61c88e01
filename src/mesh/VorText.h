#pragma once
// Text helpers of the mesh records and their readers.
#include <string>
#include <string_view>

// Text fields of the mesh records hold at most 255 characters; longer names are cut.
// Paths are never cut (a cut path would name another file): only names go through this.
inline constexpr std::size_t kMaxFieldLength = 255;

inline std::string FitField(std::string_view text)
{
    return std::string(text.substr(0, kMaxFieldLength));
}

// Equal when only the case of ASCII letters differs; other bytes must match exactly, so the
// result never depends on the locale. Empty texts are equal to each other only.
inline bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// Text without the UTF-8 byte-order mark that editors on Windows put at its start: the mark
// would otherwise be part of the first line's keyword (a first "v" or "mtllib" line not read).
inline std::string_view SkipByteOrderMark(std::string_view text)
{
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    return text.starts_with(kMark) ? text.substr(kMark.size()) : text;
}
