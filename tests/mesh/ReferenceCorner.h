#pragma once
// The four face-corner forms taken literally, each a scanf pattern over the token, tried in
// order: v/t/n, v//n, v/t, v. The differential tests compare the reader's fast paths with it.
// t is 0 for the forms without a texture index (the caller subtracts one as the reader does).
#include "mesh/VorNumber.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

inline bool ReferenceCorner(std::string_view token, int32_t& v, int32_t& t)
{
    auto literal = [&](std::size_t& pos, char c) {
        if (pos < token.size() && token[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    };
    std::size_t pos = 0;
    int32_t n = 0;
    if (ScanInt(token, pos, v) && literal(pos, '/') && ScanInt(token, pos, t) &&
        literal(pos, '/') && ScanInt(token, pos, n))
        return true;
    pos = 0;
    if (ScanInt(token, pos, v) && literal(pos, '/') && literal(pos, '/') &&
        ScanInt(token, pos, n)) {
        t = 0;
        return true;
    }
    pos = 0;
    if (ScanInt(token, pos, v) && literal(pos, '/') && ScanInt(token, pos, t)) return true;
    pos = 0;
    t = 0;
    return ScanInt(token, pos, v);
}
