#pragma once
// How large the long tables of the threaded tests run. By default (and in the Release run)
// every row at full size. Under ThreadSanitizer, where a row takes many times longer and the
// Release run has already checked every value, TARVO_TEST_TABLES=parallel keeps the rows that
// run on several threads, sized just past the points where the work is split.
#include <cstdlib>
#include <string_view>

namespace tarvo_test {

inline bool ParallelRowsOnly()
{
    const char* tables = std::getenv("TARVO_TEST_TABLES");
    return tables && std::string_view(tables) == "parallel";
}

} // namespace tarvo_test
