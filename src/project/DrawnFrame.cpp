/*
 * Turns a frame number into drawn vertex positions. A pair of key objects and a factor comes
 * either from app.FindKeyFrames or from a binary search over a stored list of key rows, and
 * DrawBetween then blends the requested vertices between the two and scales them. Both
 * DrawnFrameVertices overloads and TDrawnFrameKeys::Vertices end there, so they share its checks
 * and errors. EnsureDrawnNormals is the function here that changes the project, filling in the
 * normals that NormalBlend reads from the keys.
 */
#include "project/DrawnFrame.h"

#include "base/VorError.h"

#include <algorithm>
#include <string>

namespace {

TFrameBlend BlendOf(const TTarvo_Application::KeyFramePair& keys, const TVorVertices* a,
                    const TVorVertices* b)
{
    TFrameBlend blend;
    // Whether to blend depends on the key objects, not on their lists. With two different keys of
    // which one has no list, that side keeps count 0, so Count() is 0 and a caller that stays
    // below it never reads through the null pointer.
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

void EnsureDrawnNormals(TTarvo_Application& app, int32_t f)
{
    TVorMeshObject* base = app.BaseObject();
    if (base == nullptr) return;
    const TTarvo_Application::KeyFramePair keys = app.FindKeyFrames(f, true);
    for (const TVorMeshObject* key : {keys.A, keys.B}) {
        if (key == nullptr || key == base || key->Normals) continue;
        if (key->Vertices.Count() != base->Vertices.Count()) continue; // drawn flat
        // The pair points into the frames of app, which the caller may change.
        TVorMeshObject& object = const_cast<TVorMeshObject&>(*key);
        try {
            // The face lists live on the base object, so they are built once and serve both keys
            // and later calls.
            if (!base->VertexFaces) base->BuildVertexFaces();
            object.ComputeNormals(*base);
        } catch (const TVorError&) {
            object.Normals.reset(); // drawn flat; the drawing reports the faulty face
        }
    }
}

void DrawnFrameVertices(const TTarvo_Application& app, int32_t f, std::span<const int32_t> points,
                        float scale, std::vector<Vec3>& out)
{
    out.resize(points.size());
    // The explicit span picks the other overload; passing the vector itself would call this
    // function again without end.
    DrawnFrameVertices(app, f, points, scale, std::span<Vec3>(out));
}

namespace {

void DrawBetween(const TTarvo_Application::KeyFramePair& keys, int32_t f,
                 std::span<const int32_t> points, float scale, std::span<Vec3> out)
{
    if (!keys.A || !keys.B) throw TVorError("Error in interpolation (2)");
    const TFrameBlend blend = VertexBlend(keys);
    const int32_t count = blend.Count();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const int32_t v = points[i];
        // The limit is the shorter list when two keys are blended. Places of out before the bad
        // index have already been written when this throws.
        if (v < 0 || v >= count)
            throw TVorError("The vertex " + std::to_string(v) + " is missing in frame " +
                            std::to_string(f));
        const Vec3 p = blend.At(v);
        out[i] = {p.x * scale, p.y * scale, p.z * scale};
    }
}

} // namespace

void DrawnFrameVertices(const TTarvo_Application& app, int32_t f, std::span<const int32_t> points,
                        float scale, std::span<Vec3> out)
{
    DrawBetween(app.FindKeyFrames(f, true), f, points, scale, out);
}

// Holds app by reference, so app must outlive this object. Around uses the stored rows as
// unchecked indices into app.Frames, so the list must not become shorter than they need.
TDrawnFrameKeys::TDrawnFrameKeys(const TTarvo_Application& app)
    : app_(app), keys_(KeyFrameIndices(app))
{
}

TTarvo_Application::KeyFramePair TDrawnFrameKeys::Around(int32_t f) const
{
    const auto objectOf = [](const TVorMesh& mesh) {
        return mesh.Objects.empty() ? nullptr : mesh.Objects.front().get();
    };
    TTarvo_Application::KeyFramePair pair;
    // With key rows 3 and 10, frame 7 lies between 3 and 10, frame 1 between the base mesh at 0
    // and row 3, and frame 12 holds row 10 as both A and B.
    const auto next = std::lower_bound(keys_.begin(), keys_.end(), f);
    if (next != keys_.end() && *next == f) {
        pair.A = pair.B = objectOf(*app_.Frames[static_cast<std::size_t>(f)]);
        return pair;
    }
    // Before the first key frame the base mesh stands at frame 0; after the last key frame
    // the animation holds it.
    int32_t p = 0;
    if (next == keys_.begin()) {
        pair.A = app_.Model->Objects.empty() ? nullptr : app_.Model->Objects.front().get();
    } else {
        p = *(next - 1);
        pair.A = objectOf(*app_.Frames[static_cast<std::size_t>(p)]);
    }
    int32_t n = p;
    pair.B = pair.A;
    if (next != keys_.end()) {
        n = *next;
        pair.B = objectOf(*app_.Frames[static_cast<std::size_t>(n)]);
    }
    // For a held frame p equals n; A and B are then one object and TFrameBlend ignores the factor.
    pair.Factor = MakeInterpolationFactor(p, n, f);
    return pair;
}

void TDrawnFrameKeys::Vertices(int32_t f, std::span<const int32_t> points, float scale,
                               std::span<Vec3> out) const
{
    DrawBetween(Around(f), f, points, scale, out);
}
