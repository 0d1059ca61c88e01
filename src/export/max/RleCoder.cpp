/*
 * Groups equal neighbours into (length, value) pairs, but gives up and copies the values as they
 * are once the pairs stop being shorter.
 */
#include "export/max/RleCoder.h"

#include "base/VorError.h"

RunBlock RleEncode(const int32_t* values, int32_t n)
{
    if (n <= 0 || values == nullptr) throw TVorError("Cannot compress an empty array");

    RunBlock block;
    block.reserve(static_cast<std::size_t>(n) + 3);
    block.assign({1, 0, n});
    int32_t pairs = 0;
    bool compressed = true;
    for (int32_t start = 0; start < n;) {
        int32_t end = start + 1;
        while (end < n && values[end] == values[start])
            ++end;
        block.push_back(end - start);
        block.push_back(values[start]);
        ++pairs;
        start = end;
        // Once the pairs take as many positions as the values themselves, grouping no longer pays.
        if (3 + 2 * static_cast<int64_t>(pairs) >= n) {
            // The eight values 5 5 5 5 5 5 7 7 make two runs, 3 + 4 = 7 < 8, and give [1, 7, 8, 6,
            // 5, 2, 7]. With seven values, two runs already end here.
            compressed = false;
            break;
        }
    }
    if (compressed) {
        block[1] = 3 + 2 * pairs;
        return block;
    }
    block.assign({0, n, n});
    block.insert(block.end(), values, values + n);
    return block;
}
