#pragma once
// What golden tests share: a stable hash of a file's bytes and a small deterministic generator,
// so the recorded values depend on nothing but the code under test.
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

} // namespace tarvo_test
