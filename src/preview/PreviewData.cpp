/*
 * Walks the frames of the project to derive a smoothed path of centres and one box around the
 * whole animation. Both functions read the Center and bounds stored in the mesh objects, not the
 * vertices, so those must be up to date beforehand.
 */
#include "preview/PreviewData.h"

#include "processing/Interpolation.h"
#include "project/TTarvo_Application.h"

#include <algorithm>

void ComputeAutoLookCentres(const TTarvo_Application& app, TVorVertices& centres)
{
    const auto count = static_cast<int32_t>(app.Frames.size());
    centres.SetCount(count);
    for (int32_t i = 0; i < count; ++i) {
        const TTarvo_Application::KeyFramePair keys = app.FindKeyFrames(i, false);
        Vec3 centre;
        // Equal keys need no blend. Without A the centre stays at the zero default.
        if (keys.A && keys.B)
            centre = keys.A == keys.B ? keys.A->Center
                                      : Blend(keys.Factor, keys.A->Center, keys.B->Center);
        else if (keys.A)
            centre = keys.A->Center;
        *centres.At(i) = centre;
    }
    // Forward in place: element i - 1 is already smoothed when element i is computed.
    Vec3* c = centres.Data();
    const float third = 1.0f / 3.0f;
    // Fewer than three frames are left unsmoothed. Values 0, 0, 9, 0 become 0, 3, 4, 0: the 4 is
    // (9 + 3 + 0) / 3, using the new 3.
    for (int32_t i = 1; i < count - 1; ++i) {
        c[i].x = (c[i].x + c[i - 1].x + c[i + 1].x) * third;
        c[i].y = (c[i].y + c[i - 1].y + c[i + 1].y) * third;
        c[i].z = (c[i].z + c[i - 1].z + c[i + 1].z) * third;
    }
}

TAnimationBounds ComputeAnimationBounds(const TTarvo_Application& app)
{
    const TVorMeshObject* base = app.BaseObject();
    // Starting from the base object rather than zeros keeps the origin from being drawn into the
    // box.
    Vec3 smallest = base->BoundsMin;
    Vec3 largest = base->BoundsMax;
    const auto count = static_cast<int32_t>(app.Frames.size());
    for (int32_t i = 0; i < count; ++i) {
        const TVorMesh* frame = app.Frame(i);
        // A frame without a first object adds nothing; further objects of a frame are not looked
        // at.
        if (!frame || frame->Objects.empty() || !frame->Objects.front()) continue;
        const TVorMeshObject& object = *frame->Objects.front();
        smallest = {std::min(smallest.x, object.BoundsMin.x),
                    std::min(smallest.y, object.BoundsMin.y),
                    std::min(smallest.z, object.BoundsMin.z)};
        largest = {std::max(largest.x, object.BoundsMax.x), std::max(largest.y, object.BoundsMax.y),
                   std::max(largest.z, object.BoundsMax.z)};
    }
    const Vec3 extent{largest.x - smallest.x, largest.y - smallest.y, largest.z - smallest.z};
    return {smallest, largest, extent};
}
