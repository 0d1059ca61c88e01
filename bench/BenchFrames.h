#pragma once
// Made-up key frames for the export benchmarks: each the base mesh moved up and sheared a
// little, so every target differs from the base and from its neighbours.
#include "project/TTarvo_Application.h"

#include <memory>

namespace bench_samples {

// Frames 0..count-1 of app's base mesh.
inline void AddMovedFrames(TTarvo_Application& app, int count)
{
    const TVorMeshObject& base = *app.Model->Objects.front();
    for (int n = 0; n < count; ++n) {
        auto frame = std::make_unique<TVorMesh>();
        frame->FrameNumber = n;
        TVorMeshObject& object = *frame->AddObject("frame");
        object.Vertices.SetCount(base.Vertices.Count());
        for (int32_t i = 0; i < base.Vertices.Count(); ++i) {
            Vec3 v = *base.Vertices.At(i);
            v.y += 0.01f * float(n);
            v.x += 0.002f * float(n % 7) * v.y;
            *object.Vertices.At(i) = v;
        }
        app.Frames.push_back(std::move(frame));
    }
}

} // namespace bench_samples
