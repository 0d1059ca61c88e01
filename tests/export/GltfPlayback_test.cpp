// The glTF export as players show it: normals facing out at every key, the keys at the files'
// numbers for the whole sequence, three.js playing every frame, and target names that do not
// depend on what ran before.
#include "export/GltfReadBack.h"

#include <gtest/gtest.h>

namespace {

using namespace tarvo_gltf_test;

std::vector<Vec3> MorphedPositions(const ReadBack& r, const std::vector<double>& w)
{
    std::vector<Vec3> out(r.positions.size() / 3);
    for (std::size_t i = 0; i < out.size(); ++i) {
        double p[3];
        for (std::size_t c = 0; c < 3; ++c) {
            p[c] = r.positions[i * 3 + c];
            for (std::size_t k = 0; k < r.targets.size(); ++k)
                p[c] += w[k] * r.targets[k][i * 3 + c];
        }
        out[i] = {float(p[0]), float(p[1]), float(p[2])};
    }
    return out;
}

Vec3 CounterClockwiseNormal(const Vec3& a, const Vec3& b, const Vec3& c)
{
    const double u[3] = {double{b.x} - a.x, double{b.y} - a.y, double{b.z} - a.z};
    const double v[3] = {double{c.x} - a.x, double{c.y} - a.y, double{c.z} - a.z};
    return UnitLength({float(u[1] * v[2] - u[2] * v[1]), float(u[2] * v[0] - u[0] * v[2]),
                       float(u[0] * v[1] - u[1] * v[0])});
}

double Dot(const Vec3& a, const Vec3& b)
{
    return double{a.x} * b.x + double{a.y} * b.y + double{a.z} * b.z;
}

// Per glTF vertex at weights w: NORMAL (plus the weighted deltas) against the counter-clockwise
// normals of the triangles around the vertex. convex: each triangle's normal must agree (a
// closed convex figure); otherwise their sum over every glTF vertex at the same place (a
// vertex split at a texture seam has faces on both sides) must. Returns the share of
// vertices that agree.
double ShareFacingOut(const ReadBack& r, const std::vector<double>& w, bool convex)
{
    const std::vector<Vec3> positions = MorphedPositions(r, w);
    const std::size_t count = positions.size();
    std::vector<Vec3> normals(count);
    for (std::size_t i = 0; i < count; ++i) {
        double n[3];
        for (std::size_t c = 0; c < 3; ++c) {
            n[c] = r.normals[i * 3 + c];
            for (std::size_t k = 0; k < r.normalTargets.size(); ++k)
                n[c] += w[k] * r.normalTargets[k][i * 3 + c];
        }
        normals[i] = {float(n[0]), float(n[1]), float(n[2])};
    }
    std::map<std::tuple<float, float, float>, Vec3> aroundPlace;
    const auto place = [&](uint32_t i) {
        const Vec3& p = positions[i];
        return std::tuple{p.x, p.y, p.z};
    };
    std::vector<bool> agrees(count, true);
    for (const auto& primitive : r.indices)
        for (std::size_t t = 0; t + 2 < primitive.size(); t += 3) {
            const uint32_t* c = &primitive[t];
            const Vec3 face =
                CounterClockwiseNormal(positions[c[0]], positions[c[1]], positions[c[2]]);
            for (int k = 0; k < 3; ++k) {
                Vec3& sum = aroundPlace[place(c[k])];
                sum = {sum.x + face.x, sum.y + face.y, sum.z + face.z};
                if (!(Dot(normals[c[k]], face) > 0)) agrees[c[k]] = false;
            }
        }
    std::size_t out = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (convex ? agrees[i] : Dot(normals[i], aroundPlace[place(uint32_t(i))]) > 0) ++out;
    return count == 0 ? 0.0 : double(out) / double(count);
}

// A closed box, its faces counter-clockwise seen from outside, and frames that stretch it
// (still convex): every normal points out of it, at the base and at every key frame.
TEST_F(GltfExportTest, NormalsPointOutOfAClosedFigureAtEveryKey)
{
    const std::string box = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\n"
                            "v 0 1 1\n"
                            "f 1 4 3\nf 1 3 2\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\n"
                            "f 4 8 7\nf 4 7 3\nf 1 5 8\nf 1 8 4\nf 2 3 7\nf 2 7 6\n";
    app.LoadBaseMesh(Write("box_0.obj", box));
    std::vector<std::string> frames;
    for (int f = 1; f <= 4; ++f) {
        std::string text;
        for (const auto& corner :
             {"0 0 0", "1 0 0", "1 1 0", "0 1 0", "0 0 1", "1 0 1", "1 1 1", "0 1 1"}) {
            float x, y, z;
            std::sscanf(corner, "%f %f %f", &x, &y, &z);
            text += "v " + std::to_string(x * (1 + f)) + " " + std::to_string(y) + " " +
                    std::to_string(z * (1 + 0.5f * f) + f) + "\n";
        }
        frames.push_back(Write("box_" + std::to_string(f) + ".obj", text));
    }
    app.ConvertObjFrames(frames);
    app.TurnFrameOff(2);
    for (const char* name : {"box.glb", "box.gltf"}) {
        SCOPED_TRACE(name);
        const ReadBack r = ExportAndCheck(name);
        ASSERT_EQ(r.targets.size(), 3u); // frames 1, 3, 4
        EXPECT_EQ(ShareFacingOut(r, std::vector<double>(3, 0.0), true), 1.0) << "the base";
        for (std::size_t k = 0; k < 3; ++k) {
            std::vector<double> w(3, 0.0);
            w[k] = 1.0;
            EXPECT_EQ(ShareFacingOut(r, w, true), 1.0) << "target " << k;
        }
    }
}

// The welded sample: each vertex's normal on the outward side of the faces around it, at
// every frame.
TEST_F(GltfExportTest, NormalsOfTheSampleFaceOutAtEveryFrame)
{
    LoadSample("--vertices 600", 6);
    KeysOnly({0, 2, 5});
    const ReadBack r = ExportAndCheck("walk.glb");
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(ShareFacingOut(r, WeightsAt(r.model, f / 24.0, r.targets.size()), false), 1.0)
            << "frame " << f;
}

// A sequence keeps its files' numbers in time: file n at n / fps, the base mesh at 0, and a
// last key holding the last key frame when the last file is none, so a looping viewer shows
// the whole sequence.
struct TimingCase {
    const char* name;
    int firstFile;               // the sequence is files firstFile .. firstFile + 29
    std::vector<int> keys;       // counted from the first file
    std::vector<float> times;    // in frames (times fps)
    std::vector<int> keyTargets; // per key, the target at weight 1; -1 for the base mesh
};

class GltfTimingTest : public GltfExportTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(GltfTimingTest, KeysAtTheFilesNumbersForTheWholeSequence)
{
    const TimingCase& c = GetParam();
    const std::string base = MakeSample(dir.string(), "--vertices 300 --frames 31");
    app.LoadBaseMesh(base);
    app.Weld(0.0001f);
    std::vector<std::string> files;
    for (int f = c.firstFile; f < c.firstFile + 30; ++f)
        files.push_back(PathOf(tarvo_test::SampleFrameName(f)));
    app.FirstFrame = c.firstFile; // counted from the first file, as --first-frame auto does
    app.ConvertObjFrames(files);
    ASSERT_EQ(app.Frames.size(), 30u);
    KeysOnly(c.keys);
    host.Clear();
    const TModernExportOptions options{24.0f, 1.0f};
    for (const char* name : {"walk.glb", "walk.gltf"}) {
        SCOPED_TRACE(name);
        const ReadBack r = ExportAndCheck(name, options);
        ASSERT_EQ(r.model.animations.size(), 1u);
        const tinygltf::AnimationSampler& sampler = r.model.animations[0].samplers.at(0);
        const std::vector<double> times = ReadAccessor(r.model, sampler.input);
        std::vector<double> want;
        for (const float t : c.times)
            want.push_back(static_cast<float>(t) / 24.0f);
        EXPECT_EQ(times, want);
        const std::vector<double> weights = ReadAccessor(r.model, sampler.output);
        ASSERT_EQ(weights.size(), c.keyTargets.size() * c.keys.size());
        for (std::size_t key = 0; key < c.keyTargets.size(); ++key)
            for (std::size_t k = 0; k < c.keys.size(); ++k)
                EXPECT_EQ(weights[key * c.keys.size() + k],
                          static_cast<int>(k) == c.keyTargets[key] ? 1.0 : 0.0)
                    << "key " << key << ", target " << k;
        // The clip lasts until the last file's frame.
        EXPECT_EQ(times.back(), static_cast<float>(c.firstFile + 29) / 24.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, GltfTimingTest,
    ::testing::Values(TimingCase{"FromZeroLastKeyed", 0, {0, 10, 29}, {0, 10, 29}, {0, 1, 2}},
                      TimingCase{"FromZeroEveryFive",
                                 0,
                                 {0, 5, 10, 15, 20, 25},
                                 {0, 5, 10, 15, 20, 25, 29},
                                 {0, 1, 2, 3, 4, 5, 5}},
                      TimingCase{"FromOneLastKeyed", 1, {0, 10, 29}, {0, 1, 11, 30}, {-1, 0, 1, 2}},
                      TimingCase{"FromOneEveryFive",
                                 1,
                                 {0, 5, 10, 15, 20, 25},
                                 {0, 1, 6, 11, 16, 21, 26, 30},
                                 {-1, 0, 1, 2, 3, 4, 5, 5}},
                      // The first file is no key frame: the base mesh stands at time 0 and at the
                      // first file, as the preview draws it there.
                      TimingCase{
                          "FromOneFirstOff", 1, {4, 20}, {0, 1, 5, 21, 30}, {-1, -1, 0, 1, 1}},
                      TimingCase{"FromZeroFirstOff", 0, {4, 29}, {0, 4, 29}, {-1, 0, 1}}),
    [](const auto& param) { return std::string(param.param.name); });

// A web viewer plays a sequence numbered 1..30 as the preview draws it, each file at its own
// number's time, and loops at the last file.
TEST_F(GltfExportTest, ThreeJsPlaysEveryFrameAtItsFilesNumber)
{
    const std::string base = MakeSample(dir.string(), "--vertices 300 --frames 31");
    app.LoadBaseMesh(base);
    app.Weld(0.0001f);
    std::vector<std::string> files;
    for (int f = 1; f <= 30; ++f)
        files.push_back(PathOf(tarvo_test::SampleFrameName(f)));
    app.FirstFrame = 1;
    app.ConvertObjFrames(files);
    KeysOnly({0, 5, 10, 15, 20, 25}); // files 1, 6, ... 26; file 30 is no key frame
    const ReadBack r = ExportAndCheck("walk.glb");
    std::vector<double> times;
    for (int f = 0; f < 30; ++f)
        times.push_back((f + 1) / 24.0);
    const ThreePlay play = PlayWithThree(PathOf("walk.glb"), times);
    EXPECT_NEAR(play.duration, 30 / 24.0, 1e-6);
    ASSERT_EQ(play.frames.size(), 30u);

    // glTF vertex -> base vertex, from the faces.
    const TVorMeshObject& object = *app.BaseObject();
    std::vector<int32_t> baseOf(r.positions.size() / 3, -1);
    std::size_t corner = 0;
    for (const auto& primitive : r.indices)
        for (const uint32_t index : primitive) {
            baseOf.at(index) =
                object.Faces.At(static_cast<int32_t>(corner / 3))->VertexIndex[corner % 3];
            ++corner;
        }
    std::vector<int32_t> all(static_cast<std::size_t>(object.Vertices.Count()));
    for (std::size_t v = 0; v < all.size(); ++v)
        all[v] = static_cast<int32_t>(v);
    std::vector<Vec3> drawn;
    for (int f = 0; f < 30; ++f) {
        DrawnFrameVertices(app, f, all, 1.0f, drawn);
        const std::vector<double>& shown = play.frames[static_cast<std::size_t>(f)];
        ASSERT_EQ(shown.size(), r.positions.size()) << "file " << f + 1;
        int failures = 0;
        for (std::size_t i = 0; i < baseOf.size() && failures < 5; ++i)
            for (std::size_t c = 0; c < 3; ++c) {
                const float want = (&drawn[static_cast<std::size_t>(baseOf[i])].x)[c];
                if (std::abs(shown[i * 3 + c] - want) > 1e-5 * (1 + std::abs(want))) {
                    ADD_FAILURE() << "file " << f + 1 << ", glTF vertex " << i << ": "
                                  << shown[i * 3 + c] << ", the preview draws " << want;
                    ++failures;
                }
            }
    }
}

// Target names come from the frame numbers alone, whatever ran before: a load, or an export
// of another format that named the frames for itself.
TEST_F(GltfExportTest, TargetNamesDoNotDependOnWhatRanBefore)
{
    const std::string base = MakeSample(dir.string(), "--vertices 200 --frames 3 --pad 4");
    app.LoadBaseMesh(base);
    app.ConvertObjFrames({PathOf(tarvo_test::SampleFrameName(1, "walk", 4)),
                          PathOf(tarvo_test::SampleFrameName(2, "walk", 4))});
    app.SetName("Walk");
    ASSERT_EQ(app.Frame(1)->FrameName, "Figure_0001"); // the frame list's name, from the file
    const std::vector<std::string> want = {"Walk_1", "Walk_2"};
    KeysOnly({1, 2});
    EXPECT_EQ(TargetNames(ExportAndCheck("first.glb").model), want);
    ExportAnimation(app, PathOf("cache.pc2"), TExportFormat::Pc2, {});
    EXPECT_EQ(TargetNames(ExportAndCheck("second.glb").model), want);
}

// A target is stored sparse exactly when fewer than a third of the vertices move: a target
// moving between a third and a half of them is dense.

} // namespace
