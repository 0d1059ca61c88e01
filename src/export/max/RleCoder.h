#pragma once
// Run-length coder of the material IDs.
//
// RunBlock layout (32-bit signed integers):
//   compressed:   [1, 3 + 2R, n, (length, value) x R]       R runs, lengths add up to n
//   uncompressed: [0, n, n, value x n]
// The compressed form comes back exactly when 3 + 2R < n, so five values or fewer always come
// back uncompressed.
#include <cstdint>
#include <vector>

using RunBlock = std::vector<int32_t>;

// Encodes n >= 1 values. Throws TVorError("Cannot compress an empty array") for n <= 0: an
// empty sequence is a caller error, and the caller decides what to tell the user.
RunBlock RleEncode(const int32_t* values, int32_t n);
