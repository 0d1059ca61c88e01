#include "project/DrawnFrame.h"

#include "base/VorError.h"
#include "processing/Interpolation.h"
#include "project/TTarvo_Application.h"

#include <algorithm>
#include <string>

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
    const bool blending = keys.A != keys.B;
    const Vec3* a = keys.A->Vertices.Data();
    const Vec3* b = keys.B->Vertices.Data();
    const int32_t count = blending ? std::min(keys.A->Vertices.Count(), keys.B->Vertices.Count())
                                   : keys.A->Vertices.Count();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const int32_t v = points[i];
        if (v < 0 || v >= count)
            throw TVorError("The vertex " + std::to_string(v) + " is missing in frame " +
                            std::to_string(f));
        const Vec3 p = blending ? Blend(keys.Factor, a[v], b[v]) : a[v];
        out[i] = {p.x * scale, p.y * scale, p.z * scale};
    }
}
