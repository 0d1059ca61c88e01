#pragma once
// What golden tests share: a stable hash of a file's bytes and a small deterministic generator,
// so the recorded values depend on nothing but the code under test.
#include <cctype>
#include <cstdint>
#include <string>

namespace tarvo_test {

// 64-bit FNV-1a.
inline uint64_t Fnv1a(const std::string& bytes)
{
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// A linear congruential generator (the standard library's engines may differ between versions).
struct Lcg {
    uint32_t state;
    uint32_t Next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    float Unit() { return float(Next() % 100000) / 100000.0f; }
};

// A golden case's label as its test name ("exactly 65535 vertices" -> Exactly65535Vertices),
// so a failing case names itself in the test's output. For INSTANTIATE_TEST_SUITE_P:
// CaseName<GoldenCase> with a param that has a `label`.
template <typename Case> struct CaseName {
    template <typename Info> std::string operator()(const Info& info) const
    {
        std::string name;
        bool upper = true;
        for (const char* c = info.param.label; *c != '\0'; ++c) {
            const auto ch = static_cast<unsigned char>(*c);
            if (!std::isalnum(ch)) {
                upper = true;
                continue;
            }
            name += upper ? static_cast<char>(std::toupper(ch)) : static_cast<char>(ch);
            upper = false;
        }
        return name;
    }
};

} // namespace tarvo_test
