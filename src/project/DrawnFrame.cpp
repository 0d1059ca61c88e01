#include "project/DrawnFrame.h"

#include "base/VorError.h"

#include <algorithm>
#include <string>

namespace {

TFrameBlend BlendOf(const TTarvo_Application::KeyFramePair& keys, const TVorVertices* a,
                    const TVorVertices* b)
{
    TFrameBlend blend;
    blend.Blending = keys.A != keys.B;
    blend.Factor = keys.Factor;
    if (a) {
        blend.A = a->Data();
        blend.CountA = a->Count();
    }
    if (b) {
        blend.B = b->Data();
        blend.CountB = b->Count();
    }
    return blend;
}

} // namespace

TFrameBlend VertexBlend(const TTarvo_Application::KeyFramePair& keys)
{
    return BlendOf(keys, &keys.A->Vertices, &keys.B->Vertices);
}

TFrameBlend NormalBlend(const TTarvo_Application::KeyFramePair& keys)
{
    return BlendOf(keys, keys.A->Normals.get(), keys.B->Normals.get());
}

void DrawnFrameVertices(const TTarvo_Application& app, int32_t f, std::span<const int32_t> points,
                        float scale, std::vector<Vec3>& out)
{
    out.resize(points.size());
    DrawnFrameVertices(app, f, points, scale, std::span<Vec3>(out));
}

void DrawnFrameVertices(const TTarvo_Application& app, int32_t f, std::span<const int32_t> points,
                        float scale, std::span<Vec3> out)
{
    const TTarvo_Application::KeyFramePair keys = app.FindKeyFrames(f, true);
    if (!keys.A || !keys.B) throw TVorError("Error in interpolation (2)");
    const TFrameBlend blend = VertexBlend(keys);
    const int32_t count = blend.Count();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const int32_t v = points[i];
        if (v < 0 || v >= count)
            throw TVorError("The vertex " + std::to_string(v) + " is missing in frame " +
                            std::to_string(f));
        const Vec3 p = blend.At(v);
        out[i] = {p.x * scale, p.y * scale, p.z * scale};
    }
}
