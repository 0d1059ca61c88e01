#include "processing/Interpolation.h"

#include "base/DiagnosticLine.h"
#include "base/VorError.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

[[noreturn]] void Report(const char* text)
{
    WriteDiagnosticLine(std::string("Interpolate Exception: ") + text + "\n");
    throw TVorError(text);
}

// The text of the first check that fails, or null.
const char* CheckError(const TVorMeshObject& frame, const TVorMeshObject& first,
                       const TVorMeshObject& second)
{
    const int32_t n = frame.Vertices.Count();
    if (n == 0) return "No vertices to interpolate";
    if (first.Vertices.Count() != n || second.Vertices.Count() != n)
        return "Vertex counts must be identical";
    return nullptr;
}

// The three absolute differences of one vertex, the order of the sequential definition.
struct VertexTerms {
    float x, y, z;
};

inline VertexTerms TermsOf(float factor, const Vec3& p, const Vec3& a, const Vec3& b)
{
    const float px = a.x + (b.x - a.x) * factor;
    const float py = a.y + (b.y - a.y) * factor;
    const float pz = a.z + (b.z - a.z) * factor;
    return {std::fabs(p.x - px), std::fabs(p.y - py), std::fabs(p.z - pz)};
}

// One vertex's contribution, added axis by axis exactly as the sequential definition does.
inline float AddVertexError(float sum, const VertexTerms& t)
{
    sum += t.x;
    sum += t.y;
    sum += t.z;
    return sum;
}

// Up to kLanes frames at once: each lane keeps its own sum in vertex order, so every result is
// the sequential one; the lanes only hide the latency of the dependent adds. With Track, each
// lane also keeps its largest vertex distance from the same terms, so the frames are read once.
constexpr std::size_t kLanes = 8;

template <std::size_t Lanes, bool Track>
void ErrorsOfGroup(const float* factors, const Vec3* const* frames, const Vec3* a, const Vec3* b,
                   int32_t n, float* out, float* largestOut)
{
    float sums[Lanes] = {};
    float largest[Lanes] = {};
    for (int32_t v = 0; v < n; ++v) {
        const Vec3 av = a[v];
        const Vec3 bv = b[v];
        for (std::size_t l = 0; l < Lanes; ++l) {
            const VertexTerms t = TermsOf(factors[l], frames[l][v], av, bv);
            sums[l] = AddVertexError(sums[l], t);
            if constexpr (Track) largest[l] = std::max(largest[l], t.x + t.y + t.z);
        }
    }
    for (std::size_t l = 0; l < Lanes; ++l) {
        out[l] = sums[l] / static_cast<float>(n);
        if constexpr (Track) largestOut[l] = largest[l];
    }
}

} // namespace

InterpolationFactor MakeInterpolationFactor(int32_t from, int32_t to, int32_t at)
{
    InterpolationFactor f;
    f.Span = static_cast<float>(to - from);
    f.Offset = static_cast<float>(at - from);
    f.Factor = f.Offset / f.Span;
    return f;
}

Vec3 Blend(const InterpolationFactor& factor, const Vec3& a, const Vec3& b)
{
    return {a.x + (b.x - a.x) * factor.Factor, a.y + (b.y - a.y) * factor.Factor,
            a.z + (b.z - a.z) * factor.Factor};
}

float VertexDistance(const InterpolationFactor& factor, const Vec3& p, const Vec3& a, const Vec3& b)
{
    const VertexTerms t = TermsOf(factor.Factor, p, a, b);
    return t.x + t.y + t.z;
}

float InterpolationError(const InterpolationFactor& factor, const TVorMeshObject& frame,
                         const TVorMeshObject& first, const TVorMeshObject& second)
{
    if (const char* error = CheckError(frame, first, second)) Report(error);
    const int32_t n = frame.Vertices.Count();
    const Vec3* p = frame.Vertices.Data();
    const Vec3* a = first.Vertices.Data();
    const Vec3* b = second.Vertices.Data();
    float sum = 0.0f;
    for (int32_t v = 0; v < n; ++v)
        sum = AddVertexError(sum, TermsOf(factor.Factor, p[v], a[v], b[v]));
    return sum / static_cast<float>(n);
}

std::size_t InterpolationErrors(std::span<const InterpolationFactor> factors,
                                std::span<const TVorMeshObject* const> frames,
                                const TVorMeshObject& first, const TVorMeshObject& second,
                                std::span<float> errors, std::span<float> largestDistances)
{
    std::size_t valid = 0;
    const bool track = !largestDistances.empty();
    std::size_t count = std::min({factors.size(), frames.size(), errors.size()});
    if (track) count = std::min(count, largestDistances.size());
    while (valid < count && CheckError(*frames[valid], first, second) == nullptr)
        ++valid;
    if (valid == 0) return 0;

    const int32_t n = frames[0]->Vertices.Count();
    const Vec3* a = first.Vertices.Data();
    const Vec3* b = second.Vertices.Data();
    std::size_t k = 0;
    const auto group = [&]<std::size_t Lanes>() {
        float f[Lanes];
        const Vec3* p[Lanes];
        for (std::size_t l = 0; l < Lanes; ++l) {
            f[l] = factors[k + l].Factor;
            p[l] = frames[k + l]->Vertices.Data();
        }
        if (track)
            ErrorsOfGroup<Lanes, true>(f, p, a, b, n, &errors[k], &largestDistances[k]);
        else
            ErrorsOfGroup<Lanes, false>(f, p, a, b, n, &errors[k], nullptr);
        k += Lanes;
    };
    while (k + kLanes <= valid)
        group.template operator()<kLanes>();
    // The tail in smaller groups, the last frame alone.
    if (k + 4 <= valid) group.template operator()<4>();
    if (k + 2 <= valid) group.template operator()<2>();
    if (k < valid) group.template operator()<1>();
    return valid;
}
