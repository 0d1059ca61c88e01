#pragma once
// Plain references for the exact key-frame searches: every frame of every segment measured
// alone, no bounds, no pool; and searches over every key-frame set for tiny takes. The tests
// and benchmarks of the searches compare with these.
#include "processing/Interpolation.h"
#include "project/KeySearch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace reference {

using Objects = std::span<const TVorMeshObject* const>;

// The worst-vertex deviation spelled out: the blend as InterpolationError forms it, then the
// length of the difference.
inline float WorstVertex(const InterpolationFactor& factor, const TVorMeshObject& frame,
                         const TVorMeshObject& first, const TVorMeshObject& second)
{
    float worst = 0.0f;
    for (int32_t v = 0; v < frame.Vertices.Count(); ++v) {
        const Vec3 p = *frame.Vertices.At(v);
        const Vec3 q = Blend(factor, *first.Vertices.At(v), *second.Vertices.At(v));
        const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
        worst = std::max(worst, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    return worst;
}

inline float FrameError(Objects objects, int32_t a, int32_t b, int32_t i, keysearch::TMeasure m)
{
    const InterpolationFactor factor = MakeInterpolationFactor(a, b, i);
    const auto& at = [objects](int32_t k) -> const TVorMeshObject& {
        return *objects[std::size_t(k)];
    };
    return m == keysearch::TMeasure::Mean ? InterpolationError(factor, at(i), at(a), at(b))
                                          : WorstVertex(factor, at(i), at(a), at(b));
}

// The largest frame error of segment (a, b); 0 without frames between.
inline float SegmentCost(Objects objects, int32_t a, int32_t b, keysearch::TMeasure m)
{
    float largest = 0.0f;
    for (int32_t i = a + 1; i < b; ++i)
        largest = std::max(largest, FrameError(objects, a, b, i, m));
    return largest;
}

// Every segment's cost: cost[b][a].
inline std::vector<std::vector<float>> SegmentCosts(Objects objects, keysearch::TMeasure m)
{
    const auto n = static_cast<int32_t>(objects.size());
    std::vector<std::vector<float>> cost(static_cast<std::size_t>(n));
    for (int32_t b = 0; b < n; ++b)
        for (int32_t a = 0; a < b; ++a)
            cost[std::size_t(b)].push_back(SegmentCost(objects, a, b, m));
    return cost;
}

// The fewest key frames whose segments all cost at most t, over every segment: for each b the
// predecessor with the fewest key frames, the largest frame among equals.
inline std::vector<int32_t> Fewest(const std::vector<std::vector<float>>& cost, float t)
{
    const auto n = static_cast<int32_t>(cost.size());
    std::vector<int32_t> steps(std::size_t(n), 0), previous(std::size_t(n), -1);
    for (int32_t b = 1; b < n; ++b) {
        int32_t best = -1;
        for (int32_t a = b - 1; a >= 0; --a) {
            const bool passes = b - a == 1 || cost[std::size_t(b)][std::size_t(a)] <= t;
            if (passes && (best < 0 || steps[std::size_t(a)] < steps[std::size_t(best)])) best = a;
        }
        steps[std::size_t(b)] = steps[std::size_t(best)] + 1;
        previous[std::size_t(b)] = best;
    }
    std::vector<int32_t> keys;
    for (int32_t f = n - 1; f >= 0; f = previous[std::size_t(f)])
        keys.push_back(f);
    std::reverse(keys.begin(), keys.end());
    return keys;
}

// The smallest largest segment cost of any set of at most k key frames (ends included), by
// the minimax path over every segment.
inline float SmallestLargest(const std::vector<std::vector<float>>& cost, int32_t k)
{
    const auto n = static_cast<int32_t>(cost.size());
    const float none = std::numeric_limits<float>::infinity();
    std::vector<float> best(std::size_t(n), none); // with the keys so far
    best[0] = 0.0f;
    float answer = none;
    for (int32_t keys = 2; keys <= k; ++keys) {
        std::vector<float> next(std::size_t(n), none);
        next[0] = 0.0f;
        for (int32_t b = 1; b < n; ++b)
            for (int32_t a = 0; a < b; ++a)
                next[std::size_t(b)] =
                    std::min(next[std::size_t(b)],
                             std::max(best[std::size_t(a)], cost[std::size_t(b)][std::size_t(a)]));
        best = next;
        answer = std::min(answer, best[std::size_t(n - 1)]);
    }
    return answer;
}

// The largest segment cost of a key-frame set.
inline float Largest(const std::vector<std::vector<float>>& cost, std::span<const int32_t> keys)
{
    float largest = 0.0f;
    for (std::size_t k = 1; k < keys.size(); ++k)
        largest = std::max(largest, cost[std::size_t(keys[k])][std::size_t(keys[k - 1])]);
    return largest;
}

// Over every key-frame set (ends included) of a take of at most 20 frames: the fewest key
// frames within t, and the smallest largest cost of at most k key frames.
inline int32_t FewestOfAllSets(const std::vector<std::vector<float>>& cost, float t)
{
    const auto n = static_cast<int32_t>(cost.size());
    int32_t fewest = n;
    for (uint32_t inner = 0; inner < (1u << std::max(n - 2, 0)); ++inner) {
        std::vector<int32_t> keys{0};
        for (int32_t f = 1; f + 1 < n; ++f)
            if (inner >> (f - 1) & 1u) keys.push_back(f);
        keys.push_back(n - 1);
        if (Largest(cost, keys) <= t) fewest = std::min(fewest, int32_t(keys.size()));
    }
    return fewest;
}
inline float SmallestLargestOfAllSets(const std::vector<std::vector<float>>& cost, int32_t k)
{
    const auto n = static_cast<int32_t>(cost.size());
    float best = std::numeric_limits<float>::infinity();
    for (uint32_t inner = 0; inner < (1u << std::max(n - 2, 0)); ++inner) {
        std::vector<int32_t> keys{0};
        for (int32_t f = 1; f + 1 < n; ++f)
            if (inner >> (f - 1) & 1u) keys.push_back(f);
        keys.push_back(n - 1);
        if (int32_t(keys.size()) <= k) best = std::min(best, Largest(cost, keys));
    }
    return best;
}

} // namespace reference
