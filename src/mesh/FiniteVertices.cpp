#include "mesh/FiniteVertices.h"

#include "base/NumberFormat.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr uint32_t kExponent = 0x7f800000u; // all ones: NaN or infinity
constexpr int32_t kBlock = 4096;            // vertices scanned before the result is looked at

std::string CoordinateText(float value)
{
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    std::string text;
    AppendShortest(text, value);
    return text;
}

} // namespace

std::optional<int32_t> FirstNonFiniteVertex(const Vec3* vertices, int32_t count)
{
    for (int32_t start = 0; start < count; start += kBlock) {
        const int32_t stop = std::min(count, start + kBlock);
        // The largest exponent field of the block: a branch-free reduction the compiler
        // vectorizes; only a block that holds a non-finite value is looked at vertex by vertex.
        uint32_t largest = 0;
        for (int32_t i = start; i < stop; ++i) {
            const Vec3& v = vertices[i];
            largest = std::max(largest, std::bit_cast<uint32_t>(v.x) & kExponent);
            largest = std::max(largest, std::bit_cast<uint32_t>(v.y) & kExponent);
            largest = std::max(largest, std::bit_cast<uint32_t>(v.z) & kExponent);
        }
        if (largest != kExponent) continue;
        for (int32_t i = start; i < stop; ++i)
            if (!std::isfinite(vertices[i].x) || !std::isfinite(vertices[i].y) ||
                !std::isfinite(vertices[i].z))
                return i;
    }
    return std::nullopt;
}

std::string VertexText(const Vec3& vertex)
{
    return CoordinateText(vertex.x) + " " + CoordinateText(vertex.y) + " " +
           CoordinateText(vertex.z);
}
