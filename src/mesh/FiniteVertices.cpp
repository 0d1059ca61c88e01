#include "mesh/FiniteVertices.h"

#include "base/NumberFormat.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr uint32_t kExponent = 0x7f800000u;    // all ones: NaN or infinity
constexpr uint32_t kExponentOne = 0x00800000u; // 1 in the exponent field
constexpr uint32_t kSign = 0x80000000u;
constexpr int32_t kBlock = 4096; // vertices scanned before the result is looked at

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
    static_assert(sizeof(Vec3) == 3 * sizeof(float));
    // The coordinates as one run of floats, so the reduction below runs over plain lanes.
    const auto* values = reinterpret_cast<const float*>(vertices);
    for (int32_t start = 0; start < count; start += kBlock) {
        const int32_t stop = std::min(count, start + kBlock);
        // One more than the exponent field carries into the sign bit only when the field is all
        // ones (NaN, infinity): an OR of that over the block is a branch-free reduction of adds
        // and ORs that vectorizes on any x86-64. Only a block that holds such a value is looked
        // at vertex by vertex.
        uint32_t carried = 0;
        for (std::size_t i = std::size_t(start) * 3; i < std::size_t(stop) * 3; ++i)
            carried |= (std::bit_cast<uint32_t>(values[i]) & kExponent) + kExponentOne;
        if ((carried & kSign) == 0) continue;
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
