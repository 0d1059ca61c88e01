// Flat triangles (smoothing off) of random figures, plain and blended frames, every detail
// step, reused buffers and a face naming a missing vertex: the corners are the key frames'
// positions (blended once per vertex) and each normal is the triangle's own, to the bit.
#include "base/VorError.h"
#include "preview/PreviewData.h"
#include "preview/PreviewScene.h"
#include "processing/Interpolation.h"
#include "project/TTarvo_Application.h"
#include "support/RecordingHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Comparing the raw bytes tells 0 from -0 and lets a NaN match itself, neither of which a float
// comparison does.
bool SameBits(const Vec3& a, const Vec3& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Each test gets a fresh fixture: MakeProject fills app, centres and bounds once, the test builds
// scene as often as it likes, and ExpectTriangles recomputes the result from the keys. As scene
// outlives a single build, stale data left in its buffers would show up.
class FlatScene : public ::testing::Test {
  protected:
    RecordingHost host;
    TTarvo_Application app{host};
    TPreviewControls controls;
    TVorVertices centres;
    TAnimationBounds bounds;
    TPreviewScene scene;
    std::mt19937 random{29};

    void RandomVertices(TVorVertices& list, int32_t count)
    {
        std::uniform_real_distribution<float> coordinate(-3.0f, 3.0f);
        list.SetCount(count);
        // Calls inside braces run left to right, so x, y and z take their random numbers in a
        // fixed order.
        for (int32_t v = 0; v < count; ++v)
            *list.At(v) = {coordinate(random), coordinate(random), coordinate(random)};
    }

    // Base and frames get the same number of vertices, so a face index valid in one is valid in
    // the others. vertices must be above 0, as it is the divisor of the random corners.
    void MakeProject(int32_t vertices, int32_t faces, int32_t frames)
    {
        TVorMeshObject* base = app.Model->AddObject("Base");
        RandomVertices(base->Vertices, vertices);
        base->Faces.SetCount(faces);
        for (int32_t f = 0; f < faces; ++f) {
            TVorFace& face = *base->Faces.At(f);
            for (int32_t& corner : face.VertexIndex)
                corner = static_cast<int32_t>(random() % static_cast<unsigned>(vertices));
            // Blocks of seven faces share a material: faces 0 to 6 use 0, 7 to 13 use 1, 14 to 20
            // use 2, and face 21 starts again at 0, so neighbouring blocks differ.
            face.MaterialIndex = static_cast<int32_t>(f / 7 % 3);
        }
        base->ComputeBounds();
        for (int m = 0; m < 3; ++m) {
            std::string name = "m";
            name += std::to_string(m);
            TVorMaterial* material = app.Model->Materials.NewMaterial(name);
            material->Diffuse = {0.1f * m, 0.5f, 1.0f - 0.2f * m};
        }
        for (int32_t i = 0; i < frames; ++i) {
            app.Frames.push_back(std::make_unique<TVorMesh>());
            TVorMesh& frame = *app.Frames.back();
            frame.FrameNumber = i;
            // With an odd number of frames the last is a key too: of five, frames 1 and 3 both lie
            // between two keys.
            frame.KeyFrame = i % 2 == 0 ? 1 : 0; // odd frames are blends of their keys
            TVorMeshObject* object = frame.AddObject("Frame");
            RandomVertices(object->Vertices, vertices);
            object->ComputeBounds();
        }
        // The tests call BuildPreviewScene directly, so centres and bounds must be ready here,
        // after the last frame is added.
        ComputeAutoLookCentres(app, centres);
        bounds = ComputeAnimationBounds(app);
    }

    // The corners and normals of the drawn triangles, worked out one triangle at a time.
    void ExpectTriangles(int32_t drawnFaces)
    {
        const TTarvo_Application::KeyFramePair keys = app.FindKeyFrames(app.CurrentFrame, true);
        const TVorMeshObject& base = *app.BaseObject();
        // The lower limit of 1 keeps the loop below moving. f counts faces and t drawn triangles:
        // at step 3, face 6 is triangle 2.
        const int32_t step = std::max<int32_t>(1, app.DetailLevel);
        int32_t t = 0;
        for (int32_t f = 0; f < drawnFaces; f += step, ++t) {
            Vec3 p[3];
            for (int k = 0; k < 3; ++k) {
                const int32_t v = base.Faces.At(f)->VertexIndex[k];
                // A lone key is compared as stored, with no arithmetic in between.
                p[k] = keys.A == keys.B
                           ? *keys.A->Vertices.At(v)
                           : Blend(keys.Factor, *keys.A->Vertices.At(v), *keys.B->Vertices.At(v));
            }
            const Vec3 n = TriangleNormal(p[0], p[1], p[2]);
            for (int k = 0; k < 3; ++k) {
                // A failing ASSERT leaves only this helper; the calling test carries on.
                ASSERT_TRUE(SameBits(scene.Position(t, k), p[k])) << "face " << f;
                ASSERT_TRUE(SameBits(scene.Normal(t, k), n)) << "face " << f;
            }
        }
    }
};

TEST_F(FlatScene, TrianglesAreTheKeysPositionsWithTheirOwnNormals)
{
    MakeProject(500, 1500, 5);
    controls.Smoothing = false;
    const TTarvo_Application::KeyFramePair blend = app.FindKeyFrames(1, true);
    ASSERT_NE(blend.A, blend.B); // frame 1 is drawn as a blend
    // The scene shrinks and grows between builds: 1500, 500, 1500 and then 215 triangles.
    for (const int32_t detail : {1, 3, 1, 7})
        for (const int32_t frame : {0, 1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << "detail " << detail << ", frame " << frame);
            app.DetailLevel = detail;
            app.CurrentFrame = frame;
            BuildPreviewScene(app, controls, centres, bounds, scene);
            ASSERT_FALSE(scene.Indexed);
            ASSERT_EQ(scene.TriangleCount(), (1500 - 1) / detail + 1);
            ExpectTriangles(1500);
            // A run per stretch of one material (seven faces each), covering every corner.
            int32_t covered = 0;
            // Runs count corners, not triangles, and must follow each other without gap or
            // overlap.
            for (const TPreviewRun& run : scene.Runs) {
                EXPECT_EQ(run.First, covered);
                covered += run.Count;
            }
            EXPECT_EQ(covered, scene.TriangleCount() * 3);
            if (detail == 1) {
                // 1500 / 7 rounded up is 215: 214 full blocks and a last one of two faces.
                EXPECT_EQ(scene.Runs.size(), (1500 + 6) / 7);
            }
        }
}

TEST_F(FlatScene, AMissingVertexKeepsTheTrianglesBeforeItAndZeroesTheRest)
{
    MakeProject(300, 400, 3);
    controls.Smoothing = false;
    app.CurrentFrame = 1;                                     // a blend
    BuildPreviewScene(app, controls, centres, bounds, scene); // buffers hold a whole frame
    // The vertices are numbered 0 to 299, so 300 is one past the end.
    app.BaseObject()->Faces.At(250)->VertexIndex[1] = 300;
    try {
        BuildPreviewScene(app, controls, centres, bounds, scene);
        FAIL() << "no error";
    } catch (const TVorError& error) {
        EXPECT_STREQ(error.what(), "Null vertices!");
    }
    ASSERT_EQ(scene.TriangleCount(), 400);
    // Stops short of face 250, whose second corner has no vertex to compare with.
    ExpectTriangles(250);
    // The first build left real values here, so the zeros must come from the build that threw.
    for (int32_t t = 250; t < 400; ++t)
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(SameBits(scene.Position(t, k), Vec3{0, 0, 0}));
            ASSERT_TRUE(SameBits(scene.Normal(t, k), Vec3{0, 0, 0}));
        }
    int32_t covered = 0;
    for (const TPreviewRun& run : scene.Runs)
        covered += run.Count;
    // The zeroed triangles still count in TriangleCount but belong to no run.
    EXPECT_EQ(covered, 250 * 3);
}

} // namespace
