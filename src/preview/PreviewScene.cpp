#include "preview/PreviewScene.h"

#include "base/VorError.h"
#include "processing/Interpolation.h"
#include "project/DrawnFrame.h"
#include "project/SolvedFrames.h"
#include "project/TTarvo_Application.h"

#include <algorithm>

namespace {

constexpr double kFieldOfView = 10.0;
constexpr double kFarDistance = 1000000.0;

[[noreturn]] void NullVertices()
{
    throw TVorError("Null vertices!");
}

bool SameColours(const TPreviewRun& run, const TRgba& ambient, const TRgba& diffuse)
{
    return run.Ambient == ambient && run.Diffuse == diffuse;
}

} // namespace

int32_t TPreviewScene::TriangleCount() const
{
    return static_cast<int32_t>((Indexed ? Indices.size() : Positions.size()) / 3);
}

Vec3 TPreviewScene::Position(int32_t t, int k) const
{
    const size_t element = static_cast<size_t>(t) * 3 + k;
    return Indexed ? Positions[Indices[element]] : Positions[element];
}

Vec3 TPreviewScene::Normal(int32_t t, int k) const
{
    const size_t element = static_cast<size_t>(t) * 3 + k;
    return Indexed ? Normals[Indices[element]] : Normals[element];
}

TRgba ErrorColour(const TRgba& material, float d, float largest)
{
    if (!(largest > 0.0f) || !(d > 0.0f)) return material;
    const float t = std::min(1.0f, d / largest);
    return {material[0] + (1.0f - material[0]) * t, material[1] * (1.0f - t),
            material[2] * (1.0f - t), 1.0f};
}

namespace {

// Ambient and diffuse light from the sliders (percent); returns the ambient level, which the
// materials' ambient colours add.
float SetLights(const TPreviewControls& controls, TPreviewScene& scene)
{
    const auto a = static_cast<float>(controls.Ambient * 0.01);
    const auto d = static_cast<float>(controls.Diffuse * 0.01);
    scene.LightAmbient = {a, a, a, 1.0f};
    scene.LightDiffuse = {d, d, d, 1.0f};
    return a;
}

// The camera around the base mesh, looking at the current frame's centre (auto look) or at
// the look-at bars. False when the current frame has no auto-look centre.
bool SetCamera(const TTarvo_Application& app, const TPreviewControls& controls,
               const TVorVertices& autoLookCentres, const TAnimationBounds& bounds,
               TPreviewCamera& camera)
{
    const TVorMeshObject* base = app.BaseObject();
    const float z = ZoomDistance(controls.ZPos) * controls.ZoomScale;
    const float spin = SpinAngle(controls.YRot);
    const float tilt = TiltAngle(controls.XRot);
    Vec3 centre = base->Center;
    if (!app.Frames.empty()) {
        const Vec3* element = autoLookCentres.At(app.CurrentFrame);
        if (!element) return false;
        centre = *element;
    }
    Vec3 look;
    for (int axis = 0; axis < 3; ++axis) {
        (&look.x)[axis] = controls.AutoLook[axis] ? (&centre.x)[axis]
                                                  : LookAtFromBar(bounds, controls.LookAt[axis],
                                                                  controls.LookAtMaximum, axis);
    }
    camera.Eye = ComputeEye(base->Center, look, z, spin, tilt);
    camera.Target = look;
    camera.Up = {0.0f, 1.0f, 0.0f};
    camera.FieldOfView = kFieldOfView;
    camera.Aspect = static_cast<double>(controls.ViewWidth) / controls.ViewHeight;
    camera.Near = (static_cast<double>(ZoomDistance(controls.ZPos)) - 1.0) * controls.ZoomScale;
    camera.Far = kFarDistance;
    return true;
}

// The current frame's vertices as drawn, each blended once: smooth, one position and normal
// per vertex for the faces to index; flat, the blended positions in scene.Blended for the
// faces to copy to their corners, with room for drawn triangles. Returns the corner source
// of the flat scene.
const Vec3* BlendVertices(const TFrameBlend& positions, const TFrameBlend& normals, bool smooth,
                          std::size_t drawn, TPreviewScene& scene)
{
    const int32_t positionCount = positions.Count();
    if (smooth) {
        scene.Positions.resize(positionCount);
        scene.Normals.resize(positionCount);
        for (int32_t v = 0; v < positionCount; ++v)
            scene.Positions[v] = positions.At(v);
        const int32_t withNormal = std::min(positionCount, normals.Count());
        for (int32_t v = 0; v < withNormal; ++v)
            scene.Normals[v] = normals.At(v);
        std::fill(scene.Normals.begin() + withNormal, scene.Normals.end(), Vec3{});
        scene.Indices.reserve(drawn * 3);
        return nullptr;
    }
    scene.Positions.resize(drawn * 3);
    scene.Normals.resize(drawn * 3);
    if (!positions.Blending) return positions.A;
    scene.Blended.resize(positionCount);
    for (int32_t v = 0; v < positionCount; ++v)
        scene.Blended[v] = positions.At(v);
    return scene.Blended.data();
}

// What the face loop draws with: the base mesh's faces every step-th, the corners of a flat
// scene (the blended positions), the materials' colours and the error shading.
struct TFaceDrawing {
    const TVorMeshObject& base;
    int32_t step;
    bool smooth;
    uint32_t drawable; // corners below it name a position (and a normal when smoothing)
    const Vec3* corners;
    const TVorMaterialList& materials;
    bool useColors;
    float ambientLight;
    const TErrorShading* shading;
};

// The triangles, their colour runs and colours: indices into the per-vertex arrays of a
// smooth scene, or each triangle's corners and own normal in a flat one.
void DrawFaces(const TFaceDrawing& drawing, TPreviewScene& scene)
{
    const int32_t faceCount = drawing.base.Faces.Count();
    const TVorFace* faces = drawing.base.Faces.Data();
    const int32_t step = drawing.step;
    const bool smooth = drawing.smooth;
    const auto drawable = drawing.drawable;
    const Vec3* const corners = drawing.corners;
    const TErrorShading* const shading = drawing.shading;
    const float a = drawing.ambientLight;
    TRgba ambient{0, 0, 0, 1};
    TRgba diffuse{1, 1, 1, 1};
    int32_t lastMaterial = -1;
    bool coloursChanged = true; // the first face opens a run
    // The arrays are sized above and do not move in the loop; raw pointers let the compiler
    // keep the corners in registers across the stores.
    Vec3* const outPositions = scene.Positions.data();
    Vec3* const outNormals = scene.Normals.data();
    if (shading) scene.Colours.resize(scene.Positions.size());
    const auto distanceOf = [shading](int32_t v) {
        return static_cast<std::size_t>(v) < shading->Distances.size()
                   ? shading->Distances[static_cast<std::size_t>(v)]
                   : 0.0f;
    };
    int32_t element = 0;
    for (int32_t f = 0; f < faceCount; f += step) {
        const TVorFace& face = faces[f];
        const int32_t* v = face.VertexIndex;
        if (static_cast<uint32_t>(v[0]) >= drawable || static_cast<uint32_t>(v[1]) >= drawable ||
            static_cast<uint32_t>(v[2]) >= drawable) {
            // What is left of the corner arrays reads as zeros, as in a fresh scene.
            if (!smooth) {
                std::fill(scene.Positions.begin() + element, scene.Positions.end(), Vec3{});
                std::fill(scene.Normals.begin() + element, scene.Normals.end(), Vec3{});
            }
            NullVertices();
        }
        if (drawing.useColors && face.MaterialIndex != lastMaterial) {
            if (const TVorMaterial* material = drawing.materials.At(face.MaterialIndex)) {
                diffuse = {material->Diffuse.x, material->Diffuse.y, material->Diffuse.z, 1.0f};
                ambient = {material->Ambient.x + a, material->Ambient.y + a,
                           material->Ambient.z + a, 1.0f};
                coloursChanged = true;
            }
            lastMaterial = face.MaterialIndex;
        }
        // The colours change only above, so a run ends only there.
        if (coloursChanged) {
            if (scene.Runs.empty() || !SameColours(scene.Runs.back(), ambient, diffuse))
                scene.Runs.push_back({element, 0, ambient, diffuse});
            coloursChanged = false;
        }
        scene.Runs.back().Count += 3;
        if (shading) {
            for (int k = 0; k < 3; ++k) {
                const TRgba colour = ErrorColour(diffuse, distanceOf(v[k]), shading->Largest);
                scene.Colours[smooth ? static_cast<std::size_t>(v[k])
                                     : static_cast<std::size_t>(element + k)] = colour;
            }
        }

        if (smooth) {
            for (int k = 0; k < 3; ++k)
                scene.Indices.push_back(static_cast<uint32_t>(v[k]));
        } else {
            const Vec3 p0 = corners[v[0]];
            const Vec3 p1 = corners[v[1]];
            const Vec3 p2 = corners[v[2]];
            Vec3* const corner = outPositions + element;
            corner[0] = p0;
            corner[1] = p1;
            corner[2] = p2;
            const Vec3 n = TriangleNormal(p0, p1, p2);
            Vec3* const normal = outNormals + element;
            normal[0] = n;
            normal[1] = n;
            normal[2] = n;
        }
        element += 3;
    }
}

} // namespace

void BuildPreviewScene(TTarvo_Application& app, const TPreviewControls& controls,
                       const TVorVertices& autoLookCentres, const TAnimationBounds& bounds,
                       TPreviewScene& scene, const TErrorShading* shading)
{
    // Positions and Normals keep their size until they are refilled: resizing an emptied
    // vector would zero every element of a frame only to overwrite it.
    scene.Indices.clear();
    scene.Runs.clear();
    scene.Colours.clear();
    auto fail = [&scene](const char* message) {
        scene.Positions.clear();
        scene.Normals.clear();
        throw TVorError(message);
    };

    const float a = SetLights(controls, scene);
    const TVorMeshObject* base = app.BaseObject();
    const TTarvo_Application::KeyFramePair keys = app.FindKeyFrames(app.CurrentFrame, true);
    if (!SetCamera(app, controls, autoLookCentres, bounds, scene.Camera)) fail("Error in AutoLook");
    // A frame mesh without an object cannot be drawn either way.
    if (!keys.A || !keys.B) fail("Error in interpolation (2)");
    if (controls.Smoothing) EnsureDrawnNormals(app, app.CurrentFrame);

    TFrameBlend positions = VertexBlend(keys);
    // Smoothing needs normals on both key objects; without them the triangles are drawn
    // with their own normals.
    bool smooth = controls.Smoothing && keys.A->Normals && keys.B->Normals;
    TFrameBlend normals = smooth ? NormalBlend(keys) : TFrameBlend{};
    // With solved weights the frame is drawn as the file plays it, from every target.
    if (const auto table = app.SolvedWeights()) {
        if (controls.Smoothing) EnsureTargetNormals(app, *table);
        if (!SolvedFrameLists(app, *table, app.CurrentFrame, scene.SolvedPositions,
                              controls.Smoothing ? &scene.SolvedNormals : nullptr))
            fail("Error in interpolation (2)");
        const auto listOf = [](const std::vector<Vec3>& list) {
            TFrameBlend blend;
            blend.A = list.data();
            blend.CountA = static_cast<int32_t>(list.size());
            return blend;
        };
        positions = listOf(scene.SolvedPositions);
        smooth = controls.Smoothing && !scene.SolvedNormals.empty();
        normals = smooth ? listOf(scene.SolvedNormals) : TFrameBlend{};
    }
    const int32_t positionCount = positions.Count();
    const int32_t normalCount = normals.Count();
    const int32_t faceCount = base->Faces.Count();
    const int32_t step = std::max<int32_t>(1, app.DetailLevel);
    const size_t drawn = faceCount > 0 ? static_cast<size_t>((faceCount - 1) / step + 1) : 0;

    scene.Indexed = smooth;
    const Vec3* corners = BlendVertices(positions, normals, smooth, drawn, scene);

    // A corner is drawable when it names a position (and a normal when smoothing).
    const auto drawable =
        static_cast<uint32_t>(smooth ? std::min(positionCount, normalCount) : positionCount);
    DrawFaces({*base, step, smooth, drawable, corners, app.Model->Materials, controls.UseColors, a,
               shading},
              scene);
}
