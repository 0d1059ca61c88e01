// The preview's arithmetic without OpenGL: camera, look-at, auto-look centres, bounds, and
// which triangles, positions, normals and colours a paint draws.
#include "preview/PreviewScene.h"
#include "base/VorError.h"
#include "preview/PreviewCamera.h"
#include "preview/PreviewData.h"
#include "preview/TickPacing.h"
#include "project/DrawnFrame.h"
#include "project/TTarvo_Application.h"
#include "support/ExpectVec.h"
#include "support/RecordingHost.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Absolute tolerance for coordinates of a few units. The eye test works with look-at points as far
// out as 100, where float steps are coarser, and passes 1e-4 instead.
constexpr float kTol = 1e-5f;

// Resizes the list to the number of values before writing, so nothing from an earlier fill remains
// and an empty vector leaves an empty list.
void Fill(TVorVertices& list, const std::vector<Vec3>& values)
{
    list.SetCount(static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        *list.At(static_cast<int32_t>(i)) = values[i];
}

// The material index defaults to 0, so tests that do not look at colours can give just the three
// corners.
struct Face {
    int32_t p, q, r;
    int32_t material = 0;
};

// Builds small models in memory and runs the preview's arithmetic on them. The host must stay
// declared before app: members are constructed in that order and app takes the host in its
// initializer. Centres, bounds and scene persist between builds, so a test that changes app or
// controls has to build again before it looks at the scene.
class PreviewFixture : public ::testing::Test {
  protected:
    RecordingHost host;
    TTarvo_Application app{host};
    TPreviewControls controls;
    TVorVertices centres;
    TAnimationBounds bounds;
    TPreviewScene scene;

    // The base object: the given vertices and faces, one normal (0, 0, 1) per vertex.
    TVorMeshObject& SetBase(const std::vector<Vec3>& vertices, const std::vector<Face>& faces)
    {
        TVorMeshObject* base = app.Model->AddObject("Base");
        Fill(base->Vertices, vertices);
        base->Faces.SetCount(static_cast<int32_t>(faces.size()));
        for (size_t i = 0; i < faces.size(); ++i) {
            TVorFace& face = *base->Faces.At(static_cast<int32_t>(i));
            face.VertexIndex[0] = faces[i].p;
            face.VertexIndex[1] = faces[i].q;
            face.VertexIndex[2] = faces[i].r;
            face.MaterialIndex = faces[i].material;
        }
        // Normals are a separate, optional list. A smoothed paint needs one for each vertex: a
        // list that is one short raises an error, and no list at all makes the base draw flat.
        base->Normals = std::make_unique<TVorVertices>();
        Fill(*base->Normals, std::vector<Vec3>(vertices.size(), Vec3{0, 0, 1}));
        // Has to come after the vertices are filled, since the camera target without frames is
        // read from the centre of the base.
        base->ComputeBounds();
        return *base;
    }

    // Frame number at: vertices, all normals equal to normal, switched on or off.
    TVorMesh& SetFrame(int32_t at, const std::vector<Vec3>& vertices, bool on,
                       Vec3 normal = {0, 0, 1})
    {
        // Grows the list but never shrinks it. Slots that are skipped hold null pointers, and that
        // is how the tests make missing frames: setting 0, 1 and 3 leaves 2 missing.
        if (static_cast<int32_t>(app.Frames.size()) <= at) app.Frames.resize(at + 1);
        // Replaces a frame already stored at this number, so references and pointers to the old
        // one become invalid.
        app.Frames[at] = std::make_unique<TVorMesh>();
        TVorMesh& frame = *app.Frames[at];
        frame.FrameNumber = at;
        // A frame that is off keeps its vertices. They still count for the auto-look centres and
        // the bounds, but the paint shows a blend of the key frames instead.
        frame.KeyFrame = on ? 1 : 0;
        TVorMeshObject* object = frame.AddObject("Frame");
        Fill(object->Vertices, vertices);
        object->Normals = std::make_unique<TVorVertices>();
        Fill(*object->Normals, std::vector<Vec3>(vertices.size(), normal));
        object->ComputeBounds();
        return frame;
    }

    // The centres and bounds are inputs of the scene, so both are computed afresh first. Tests can
    // therefore change frames and call this again without stale values.
    void Build()
    {
        ComputeAutoLookCentres(app, centres);
        bounds = ComputeAnimationBounds(app);
        BuildPreviewScene(app, controls, centres, bounds, scene);
    }

    // Paints with the centres and bounds as they stand, unlike Build, so a test can hand the paint
    // an outdated or emptied list. Only TVorError becomes text; another exception type would fail
    // the test.
    std::string BuildError()
    {
        try {
            BuildPreviewScene(app, controls, centres, bounds, scene);
        } catch (const TVorError& error) {
            return error.what();
        }
        return "(no error)";
    }
};

// A strip of n triangles over vertices 0..n+1 along x, each with its own material index.
std::vector<Face> Strip(int n)
{
    std::vector<Face> faces;
    for (int i = 0; i < n; ++i)
        faces.push_back({i, i + 1, i + 2, i});
    return faces;
}

// With the default y of 0, vertex i lies at x = i. Corner 0 of strip triangle i is vertex i, so
// its x tells which face was drawn. All points are on one line, so the triangles have no area,
// which does not matter to tests of positions and counts.
std::vector<Vec3> StripVertices(int n, float y = 0)
{
    std::vector<Vec3> vertices;
    for (int i = 0; i < n + 2; ++i)
        vertices.push_back({static_cast<float>(i), y, 0});
    return vertices;
}

} // namespace

TEST(PreviewCamera, BarPositionsGiveZoomSpinAndTilt)
{
    struct Row {
        int32_t position;
        float zoom, spin, tilt;
    };
    // Zoom is position / 100. Spin and tilt are zero at 500 and grow linearly: position 3000 is
    // (3000 - 500) / 500 = 5 times the value at 1000, so 5 x 3.1428 = 15.7140. Positions beyond
    // 1000 are not clamped.
    const Row rows[] = {
        {0, 0.0f, -3.1428f, -1.5405882f},
        {500, 5.0f, 0.0f, 0.0f},
        {1000, 10.0f, 3.1428f, 1.5405882f},
        {3000, 30.0f, 15.7140f, 7.7029412f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.position);
        EXPECT_FLOAT_EQ(ZoomDistance(row.position), row.zoom);
        EXPECT_NEAR(SpinAngle(row.position), row.spin, 1e-5);
        EXPECT_NEAR(TiltAngle(row.position), row.tilt, 1e-5);
    }
}

TEST(PreviewCamera, EyeAtMiddleSpinAndTiltIsCentrePlusZoomWhereverTheLookIs)
{
    const Vec3 centre{1.5f, -2.0f, 0.25f};
    // At bar 500 both angles are zero, so turning about the look-at point changes nothing and the
    // point drops out of the result, even 100 units away.
    for (const Vec3 look : {Vec3{0, 0, 0}, Vec3{10, -3, 7}, Vec3{-0.5f, 100, 2}}) {
        for (int32_t zoom : {0, 500, 2750}) {
            const float z = ZoomDistance(zoom);
            const Vec3 eye = ComputeEye(centre, look, z, SpinAngle(500), TiltAngle(500));
            ExpectVec(eye, {centre.x, centre.y, centre.z + z}, 1e-4f);
        }
    }
}

TEST(PreviewCamera, SpinKeepsHeightAndDistanceTiltKeepsX)
{
    const Vec3 centre{0, 1, 0};
    const Vec3 look{0, 1, 0};
    // Bar 750 is a quarter turn to the side, 0.5 x 3.1428 = 1.5714, so nearly the whole distance
    // of 5 ends up in x.
    const Vec3 spun = ComputeEye(centre, look, 5.0f, SpinAngle(750), 0.0f);
    EXPECT_NEAR(spun.y, 1.0f, kTol);
    EXPECT_NEAR(std::hypot(spun.x, spun.z), 5.0f, kTol);
    EXPECT_NEAR(spun.x, 5.0f * std::sin(SpinAngle(750)), kTol); // +spin swings toward +x
    const Vec3 tilted = ComputeEye(centre, look, 5.0f, 0.0f, TiltAngle(750));
    EXPECT_NEAR(tilted.x, 0.0f, kTol);
    EXPECT_NEAR(tilted.y - 1.0f, 5.0f * std::sin(TiltAngle(750)), kTol); // +tilt lifts it
}

TEST(PreviewCamera, LookAtBarsSpanTheBounds)
{
    const TAnimationBounds b{{-2, 0, -1}, {1, 3, 1}, {3, 3, 2}};
    struct Row {
        int axis;
        int32_t position;
        float expected;
    };
    // The value is smallest + extent x position / 200. On axis 0, bar 100 gives -2 + 3 x 0.5 =
    // -0.5.
    const Row rows[] = {
        {0, 0, -2.0f},  {0, 100, -0.5f}, {0, 200, 1.0f}, {1, 0, 0.0f},   {1, 100, 1.5f},
        {1, 200, 3.0f}, {2, 0, -1.0f},   {2, 100, 0.0f}, {2, 200, 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "axis " << row.axis << " bar " << row.position);
        EXPECT_NEAR(LookAtFromBar(b, row.position, 200, row.axis), row.expected, kTol);
    }
    // With no extent the result is 0, not the coordinate 5 where the bounds lie.
    const TAnimationBounds flat{{5, 5, 5}, {5, 5, 5}, {0, 0, 0}};
    for (int32_t position : {0, 100, 200})
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(LookAtFromBar(flat, position, 200, axis), 0.0f);
}

TEST(TickPacing, PauseIsIntervalMinusTickButAtLeastTenMilliseconds)
{
    EXPECT_EQ(NextTickDelay(20, 0), 20);
    EXPECT_EQ(NextTickDelay(20, 4), 16);
    EXPECT_EQ(NextTickDelay(20, 10), 10);
    EXPECT_EQ(NextTickDelay(20, 11), 10); // from here on one tick every tick + 10 ms
    EXPECT_EQ(NextTickDelay(20, 250), 10);
    EXPECT_EQ(NextTickDelay(20, -3), 20); // a clock step backwards is no negative tick
}

TEST_F(PreviewFixture, AutoLookCentresAreSmoothedForward)
{
    SetBase(StripVertices(1), Strip(1));
    // Each frame is a single vertex, so its unsmoothed centre is just this x.
    const float xs[] = {0, 6, 0, 0};
    for (int i = 0; i < 4; ++i)
        SetFrame(i, {{xs[i], 0, 0}}, true);
    ComputeAutoLookCentres(app, centres);
    ASSERT_EQ(centres.Count(), 4);
    // Each inner centre is the mean of the smoothed one before it, its own and the unsmoothed one
    // after it: (0 + 6 + 0) / 3 = 2, then (2 + 0 + 0) / 3 = 0.667. The first and last keep their
    // own values.
    const float expected[] = {0.0f, 2.0f, 0.6666667f, 0.0f};
    for (int i = 0; i < 4; ++i)
        ExpectVec(*centres.At(i), {expected[i], 0, 0});
}

TEST_F(PreviewFixture, AutoLookUsesSwitchedOffFramesAndBlendsMissingOnes)
{
    SetBase(StripVertices(1), Strip(1));
    // 0: x 0 on; 1: x 9 off (still its own centre); 2: missing; 3: x 3 on.
    SetFrame(0, {{0, 0, 0}}, true);
    SetFrame(1, {{9, 0, 0}}, false);
    SetFrame(3, {{3, 0, 0}}, true);
    ComputeAutoLookCentres(app, centres);
    ASSERT_EQ(centres.Count(), 4);
    // Unsmoothed 0, 9, 2 (frame 2 between the key frames 0 and 3 at 2/3), 3; then forward
    // smoothing.
    const float e1 = (9.0f + 0.0f + 2.0f) / 3.0f;
    // Takes e1 (3.667) and not the unsmoothed 9, because smoothing runs forward in place: (2 +
    // 3.667 + 3) / 3 = 2.889.
    const float e2 = (2.0f + e1 + 3.0f) / 3.0f;
    ExpectVec(*centres.At(1), {e1, 0, 0});
    ExpectVec(*centres.At(2), {e2, 0, 0});
    ExpectVec(*centres.At(3), {3, 0, 0});
}

TEST_F(PreviewFixture, BoundsCoverBaseAndEveryFrame)
{
    SetBase({{-1, 0, -1}, {1, 2, 1}, {0, 1, 0}}, {{0, 1, 2}});
    // The smallest x of -2 and largest y of 3 occur in this frame alone, so the result shows that
    // a switched-off frame counts and that null frames are passed over.
    SetFrame(2, {{-2, 0, -1}, {1, 3, 1}, {0, 1, 0}}, false); // frames 0 and 1 missing
    const TAnimationBounds b = ComputeAnimationBounds(app);
    ExpectVec(b.Smallest, {-2, 0, -1});
    ExpectVec(b.Largest, {1, 3, 1});
    ExpectVec(b.Extent, {3, 3, 2});
}

TEST_F(PreviewFixture, NoFramesDrawsTheBaseAndLooksAtItsCentre)
{
    SetBase(StripVertices(2, 4.0f), Strip(2));
    controls.ZPos = 1200;
    Build();
    EXPECT_EQ(centres.Count(), 0);
    ExpectVec(scene.Camera.Target, app.BaseObject()->Center);
    // The strip's four vertices run from x 0 to 3 at y 4, so the centre is (1.5, 4, 0), and ZPos
    // 1200 puts the eye 12 in front of it.
    ExpectVec(scene.Camera.Eye, {1.5f, 4.0f, 12.0f});
    EXPECT_DOUBLE_EQ(scene.Camera.Near, 11.0);
    EXPECT_DOUBLE_EQ(scene.Camera.Far, 1000000.0);
    EXPECT_DOUBLE_EQ(scene.Camera.FieldOfView, 10.0);
    EXPECT_DOUBLE_EQ(scene.Camera.Aspect, 377.0 / 257.0);
    ExpectVec(scene.Camera.Up, {0, 1, 0});
    EXPECT_FLOAT_EQ(scene.LightAmbient[0], 0.3f);
    EXPECT_FLOAT_EQ(scene.LightDiffuse[0], 1.0f);
    ASSERT_EQ(scene.TriangleCount(), 2);
    ExpectVec(scene.Position(1, 2), {3, 4, 0});
}

TEST_F(PreviewFixture, ManualLookAtAxisUsesItsBar)
{
    SetBase({{-1, 0, -1}, {1, 2, 1}, {0, 1, 0}}, {{0, 1, 2}});
    SetFrame(0, {{-1, 0, -1}, {1, 2, 1}, {0, 1, 0}}, true);
    controls.AutoLook[1] = false;
    // Bar 200 is the top end of the range, here the largest y of 2.
    controls.LookAt[1] = 200;
    Build();
    ExpectVec(scene.Camera.Target, {0, 2, 0}); // y from the bar, x and z automatic
}

TEST_F(PreviewFixture, SwitchedOffFrameIsDrawnAsTheBlendOfItsKeys)
{
    // Base at x 0..2; frames 0..3 loaded but off, frame 4 on and moved by +8 in x. Frame 2
    // is therefore half way from the base (standing at frame 0) to frame 4.
    SetBase(StripVertices(1), Strip(1));
    // The y of 50 is a marker: if a switched-off frame's own vertices were drawn, the positions
    // expected at y 0 would not match.
    for (int i = 0; i < 4; ++i)
        SetFrame(i, StripVertices(1, 50.0f), false);
    std::vector<Vec3> moved = StripVertices(1);
    for (Vec3& v : moved)
        v.x += 8;
    SetFrame(4, moved, true, {1, 0, 0});
    app.CurrentFrame = 2;
    for (bool smoothing : {true, false}) {
        SCOPED_TRACE(smoothing ? "smoothing" : "flat");
        controls.Smoothing = smoothing;
        Build();
        ASSERT_EQ(scene.TriangleCount(), 1);
        EXPECT_EQ(scene.Indexed, smoothing);
        ExpectVec(scene.Position(0, 0), {4, 0, 0});
        ExpectVec(scene.Position(0, 2), {6, 0, 0});
        // Half of (0, 0, 1) plus half of (1, 0, 0) has a length of about 0.71, not 1.
        if (smoothing) // blended normals are not re-normalised
            ExpectVec(scene.Normal(0, 1), {0.5f, 0, 0.5f});
    }
    // A frame after the last key holds it; the key itself draws its own vertices.
    app.CurrentFrame = 4;
    Build();
    ExpectVec(scene.Position(0, 0), {8, 0, 0});
}

// The preview draws every frame exactly as the exports sample it (DrawnFrameVertices): the
// same blend, bit for bit, before the first key, between keys at uneven factors, on a key and
// after the last one, smoothed or flat.
TEST_F(PreviewFixture, EveryFrameIsDrawnAsTheExportsSampleIt)
{
    SetBase(StripVertices(2), Strip(2));
    for (int i = 0; i < 10; ++i) {
        // Uneven steps in y and z give blends that round, so arithmetic done in another order is
        // likely to show in the bits.
        std::vector<Vec3> v = StripVertices(2, 0.37f * float(i * i));
        for (Vec3& p : v)
            p.z = 1.0f / float(i + 3);
        SetFrame(i, v, i == 3 || i == 7);
    }
    const std::vector<int32_t> points = {0, 1, 2, 3};
    for (bool smoothing : {true, false}) {
        controls.Smoothing = smoothing;
        for (int32_t f = 0; f < 12; ++f) {
            SCOPED_TRACE(std::string(smoothing ? "smoothing" : "flat") + ", frame " +
                         std::to_string(f));
            // The last two rounds repeat frame 9, the highest that exists, which lies after the
            // last key at 7.
            app.CurrentFrame = std::min(f, 9);
            Build();
            std::vector<Vec3> sampled;
            DrawnFrameVertices(app, app.CurrentFrame, points, 1.0f, sampled);
            for (int32_t t = 0; t < scene.TriangleCount(); ++t)
                for (int k = 0; k < 3; ++k) {
                    const Vec3 drawn = scene.Position(t, k);
                    // Corner k of strip triangle t is vertex t + k, and the sampled points are the
                    // vertices 0 to 3 in order.
                    const Vec3 expected = sampled[static_cast<std::size_t>(t + k)];
                    EXPECT_EQ(std::memcmp(&drawn, &expected, sizeof(Vec3)), 0) << t << " " << k;
                }
        }
    }
}

TEST_F(PreviewFixture, DetailStepDrawsEveryPthTriangle)
{
    SetBase(StripVertices(7), Strip(7));
    struct Row {
        int32_t step;
        std::vector<int> faces;
    };
    // Faces 0, P, 2P and so on are drawn while they are below 7. A step larger than the face count
    // still draws face 0.
    const Row rows[] = {{1, {0, 1, 2, 3, 4, 5, 6}}, {3, {0, 3, 6}}, {100, {0}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.step);
        app.DetailLevel = row.step;
        for (bool smoothing : {true, false}) {
            controls.Smoothing = smoothing;
            Build();
            ASSERT_EQ(scene.TriangleCount(), static_cast<int32_t>(row.faces.size()));
            for (size_t t = 0; t < row.faces.size(); ++t)
                ExpectVec(scene.Position(static_cast<int32_t>(t), 0),
                          {static_cast<float>(row.faces[t]), 0, 0});
        }
    }
}

TEST(PreviewFlatNormal, CounterClockwiseTrianglePointsDownZ)
{
    ExpectVec(TriangleNormal({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), {0, 0, -1});
    ExpectVec(TriangleNormal({0, 0, 0}, {2, 0, 0}, {4, 0, 0}), {0, 0, 0}); // degenerate: left 0
}

TEST_F(PreviewFixture, FlatDrawingGivesEachTriangleItsOwnNormal)
{
    // SetBase stores normals of (0, 0, 1), the opposite of what the triangle itself gives, so the
    // expected -1 shows that the stored ones are not used.
    SetBase({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    controls.Smoothing = false;
    Build();
    for (int k = 0; k < 3; ++k)
        ExpectVec(scene.Normal(0, k), {0, 0, -1});
}

TEST_F(PreviewFixture, MaterialColoursFollowTheFaces)
{
    // Faces with materials 0, 0, 5 (none), 1.
    SetBase(StripVertices(4), {{0, 1, 2, 0}, {1, 2, 3, 0}, {2, 3, 4, 5}, {3, 4, 5, 1}});
    TVorMaterial* skin = app.Model->Materials.NewMaterial("Skin");
    skin->Ambient = {0.2f, 0.2f, 0.2f};
    skin->Diffuse = {0.8f, 0.5f, 0.4f};
    TVorMaterial* cloth = app.Model->Materials.NewMaterial("Cloth");
    cloth->Ambient = {0, 0.1f, 0};
    cloth->Diffuse = {0.1f, 0.2f, 0.9f};
    Build();
    // The face without a material keeps the colours before it, so it joins the first run.
    ASSERT_EQ(scene.Runs.size(), 2u);
    EXPECT_EQ(scene.Runs[0].First, 0);
    // First and Count are in corners, not faces: three faces make 9 corners, and the second run
    // starts at corner 9.
    EXPECT_EQ(scene.Runs[0].Count, 9);
    // Each ambient channel is the material's own plus 0.3, so 0.2 becomes 0.5; alpha is 1.
    const TRgba skinAmbient{0.5f, 0.5f, 0.5f, 1.0f};
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(scene.Runs[0].Ambient[c], skinAmbient[c], kTol);
        EXPECT_NEAR(scene.Runs[0].Diffuse[c], (TRgba{0.8f, 0.5f, 0.4f, 1.0f})[c], kTol);
        EXPECT_NEAR(scene.Runs[1].Ambient[c], (TRgba{0.3f, 0.4f, 0.3f, 1.0f})[c], kTol);
    }
    EXPECT_EQ(scene.Runs[1].First, 9);

    controls.UseColors = false; // grey: black ambient, white diffuse everywhere
    Build();
    // With one colour for all faces nothing splits the runs, and the four faces make a single run
    // of 12 corners.
    ASSERT_EQ(scene.Runs.size(), 1u);
    EXPECT_EQ(scene.Runs[0].Count, 12);
    EXPECT_EQ(scene.Runs[0].Ambient, (TRgba{0, 0, 0, 1}));
    EXPECT_EQ(scene.Runs[0].Diffuse, (TRgba{1, 1, 1, 1}));
}

TEST_F(PreviewFixture, FirstFaceWithoutMaterialUsesTheDefaults)
{
    // The material list is empty, so index 3 finds nothing and no earlier face has set colours to
    // keep.
    SetBase(StripVertices(1), {{0, 1, 2, 3}});
    Build();
    ASSERT_EQ(scene.Runs.size(), 1u);
    EXPECT_EQ(scene.Runs[0].Ambient, (TRgba{0, 0, 0, 1}));
    EXPECT_EQ(scene.Runs[0].Diffuse, (TRgba{1, 1, 1, 1}));
}

TEST_F(PreviewFixture, PaintErrors)
{
    EXPECT_EQ(BuildError(), "There is no mesh loaded or it is invalid");

    SetBase(StripVertices(2), Strip(2));
    SetFrame(0, StripVertices(2), true);
    centres.SetCount(0); // frames exist but the centres were never computed
    EXPECT_EQ(BuildError(), "Error in AutoLook");

    ComputeAutoLookCentres(app, centres);
    EXPECT_EQ(BuildError(), "(no error)");
    // The strip has vertices 0 to 3. Both drawing modes have to reject the index.
    app.BaseObject()->Faces.At(1)->VertexIndex[2] = 4; // one past the last vertex
    for (bool smoothing : {true, false}) {
        controls.Smoothing = smoothing;
        EXPECT_EQ(BuildError(), "Null vertices!");
    }
    // Restores the valid index, so that the next error can come only from the normals.
    app.BaseObject()->Faces.At(1)->VertexIndex[2] = 3;
    app.Frames[0]->Objects.front()->Normals->SetCount(3); // a normal short
    controls.Smoothing = true;
    EXPECT_EQ(BuildError(), "Null vertices!");
}

TEST_F(PreviewFixture, SmoothingWithoutNormalsDrawsFlat)
{
    SetBase({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    app.BaseObject()->Normals.reset();
    Build();
    EXPECT_FALSE(scene.Indexed);
    ExpectVec(scene.Normal(0, 0), {0, 0, -1});
}

// Frames are stored without normals: a smoothed paint computes those of the two key frames
// around the frame shown, over the base faces, and a flat one none.
TEST_F(PreviewFixture, SmoothedPaintComputesTheKeyFramesNormalsOnce)
{
    const std::vector<Vec3> triangle{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    SetBase(triangle, {{0, 1, 2}});
    // SetFrame always adds normals; they are dropped here to match frames as stored. Frames 0 and
    // 2 are keys and frame 1 is off.
    for (const int32_t f : {0, 1, 2})
        SetFrame(f, triangle, f != 1).Objects.front()->Normals.reset();
    app.CurrentFrame = 1;
    controls.Smoothing = false;
    Build();
    for (const int32_t f : {0, 1, 2})
        EXPECT_EQ(app.Frame(f)->Objects.front()->Normals, nullptr) << f;

    controls.Smoothing = true;
    Build();
    EXPECT_TRUE(scene.Indexed);
    EXPECT_EQ(app.Frame(1)->Objects.front()->Normals, nullptr); // drawn as a blend
    for (const int32_t f : {0, 2}) {
        const TVorVertices* normals = app.Frame(f)->Objects.front()->Normals.get();
        ASSERT_NE(normals, nullptr) << f;
        ASSERT_EQ(normals->Count(), 3) << f;
        ExpectVec(*normals->At(2), {0, 0, -1});
    }
    // The address of the data is kept because equal values alone would not reveal a second
    // computation.
    const Vec3* kept = app.Frame(0)->Objects.front()->Normals->Data();
    Build();
    EXPECT_EQ(app.Frame(0)->Objects.front()->Normals->Data(), kept); // not computed again
    ExpectVec(scene.Normals[0], {0, 0, -1});
}

// The written-out arithmetic of TriangleNormal gives the very bits of the vector functions.
TEST(PreviewFlatNormal, SameBitsAsTheVectorFunctions)
{
    // A fixed start gives the same triangles on every run, so a failing round number can be
    // reproduced.
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits, shifted to be centred on zero and divided by 2^14, give coordinates
        // from -512 to just under 512. Each fits a float exactly, so the inputs add no rounding of
        // their own.
        return float(int32_t(state >> 8) - (1 << 23)) / float(1 << 14);
    };
    for (int i = 0; i < 10000; ++i) {
        const Vec3 p{next(), next(), next()}, q{next(), next(), next()}, r{next(), next(), next()};
        Vec3 qr, pq, n;
        Vec3Difference(Ptr(qr), Ptr(q), Ptr(r));
        Vec3Difference(Ptr(pq), Ptr(p), Ptr(q));
        Vec3Cross(Ptr(n), Ptr(qr), Ptr(pq));
        Vec3Normalize(Ptr(n));
        const Vec3 flat = TriangleNormal(p, q, r);
        // Compares bytes, so even a zero of the other sign counts as a difference.
        ASSERT_EQ(std::memcmp(&flat, &n, sizeof n), 0) << i;
    }
}
