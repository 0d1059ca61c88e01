#pragma once
// Text fields of the mesh records hold at most 255 characters; longer names are cut.
// Paths are never cut (a cut path would name another file): only names go through this.
#include <string>
#include <string_view>

inline constexpr std::size_t kMaxFieldLength = 255;

inline std::string FitField(std::string_view text)
{
    return std::string(text.substr(0, kMaxFieldLength));
}
