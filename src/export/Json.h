#pragma once
// The small part of JSON that Tarvo writes (tarvo-batch --json, glTF): strings and numbers.
#include <string>
#include <string_view>

// A quoted JSON string. Quote, backslash and control characters are escaped; valid UTF-8
// passes through; a byte that is not part of valid UTF-8 is read as the Latin-1 character
// of that byte (\u00XX), so names written in a Windows code page stay readable.
std::string JsonString(std::string_view text);
// The shortest text that reads back as the same float, independent of the locale; null for
// a NaN or an infinity, which JSON cannot carry.
std::string JsonNumber(float value);
