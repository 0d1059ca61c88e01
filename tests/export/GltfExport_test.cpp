// The glTF export read back with an independent reader (tinygltf) and checked against the
// preview's own drawing of every frame; every file written also goes through the Khronos
// validator.
#include "base/TarvoVersion.h"
#include "base/VorError.h"
#include "export/ExportAnimation.h"
#include "export/GltfClients.h"
#include "export/gltf/GltfDocument.h"
#include "export/gltf/GltfExport.h"
#include "export/gltf/GltfPlan.h"
#include "processing/Interpolation.h"
#include "project/DrawnFrame.h"
#include "project/TTarvo_Application.h"
#include "support/RecordingHost.h"
#include "support/SampleFiles.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

namespace fs = std::filesystem;

namespace {

using tarvo_test::ExpectValidGltf;
using tarvo_test::PlayWithThree;
using tarvo_test::ThreePlay;

// Keeps the image bytes as stored instead of decoding them.
bool KeepImageBytes(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                    const unsigned char* bytes, int size, void*)
{
    image->image.assign(bytes, bytes + size);
    return true;
}

tinygltf::Model LoadGltf(const std::string& path)
{
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(KeepImageBytes, nullptr);
    tinygltf::Model model;
    std::string error, warning;
    const bool binary = fs::path(path).extension() == ".glb";
    const bool ok = binary ? loader.LoadBinaryFromFile(&model, &error, &warning, path)
                           : loader.LoadASCIIFromFile(&model, &error, &warning, path);
    if (!ok) ADD_FAILURE() << "tinygltf cannot read " << path << ": " << error << warning;
    return model;
}

// An accessor's values as floats (or as integers for indices), with sparse values applied.
std::vector<double> ReadAccessor(const tinygltf::Model& model, int index)
{
    const tinygltf::Accessor& accessor = model.accessors.at(static_cast<std::size_t>(index));
    const std::size_t components = static_cast<std::size_t>(
        tinygltf::GetNumComponentsInType(static_cast<uint32_t>(accessor.type)));
    std::vector<double> values(accessor.count * components, 0.0);
    const auto element = [&](int componentType, const unsigned char* p) -> double {
        switch (componentType) {
        case TINYGLTF_COMPONENT_TYPE_FLOAT: {
            float f;
            std::memcpy(&f, p, 4);
            return f;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
            uint32_t u;
            std::memcpy(&u, p, 4);
            return u;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            uint16_t u;
            std::memcpy(&u, p, 2);
            return u;
        }
        }
        ADD_FAILURE() << "component type " << componentType;
        return 0.0;
    };
    const auto viewData = [&](int view, std::size_t offset) {
        const tinygltf::BufferView& v = model.bufferViews.at(static_cast<std::size_t>(view));
        return model.buffers.at(static_cast<std::size_t>(v.buffer)).data.data() + v.byteOffset +
               offset;
    };
    const int size =
        tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(accessor.componentType));
    if (accessor.bufferView >= 0) {
        const unsigned char* p = viewData(accessor.bufferView, accessor.byteOffset);
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = element(accessor.componentType, p + i * static_cast<std::size_t>(size));
    }
    if (accessor.sparse.isSparse) {
        const auto& sparse = accessor.sparse;
        const unsigned char* indices = viewData(
            sparse.indices.bufferView, static_cast<std::size_t>(sparse.indices.byteOffset));
        const unsigned char* data =
            viewData(sparse.values.bufferView, static_cast<std::size_t>(sparse.values.byteOffset));
        const int indexSize =
            tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(sparse.indices.componentType));
        for (int s = 0; s < sparse.count; ++s) {
            const auto at = static_cast<std::size_t>(
                element(sparse.indices.componentType, indices + s * indexSize));
            for (std::size_t c = 0; c < components; ++c)
                values.at(at * components + c) =
                    element(accessor.componentType, data + (s * components + c) * 4);
        }
    }
    return values;
}

// The morph weights of the animation at time t: linear between keys, held outside them.
std::vector<double> WeightsAt(const tinygltf::Model& model, double t, std::size_t targets)
{
    if (model.animations.empty()) return std::vector<double>(targets, 0.0);
    const tinygltf::AnimationSampler& sampler = model.animations[0].samplers.at(0);
    EXPECT_EQ(sampler.interpolation, "LINEAR");
    const std::vector<double> times = ReadAccessor(model, sampler.input);
    const std::vector<double> weights = ReadAccessor(model, sampler.output);
    const auto key = [&](std::size_t k) {
        return std::vector<double>(weights.begin() + static_cast<long>(k * targets),
                                   weights.begin() + static_cast<long>((k + 1) * targets));
    };
    if (t <= times.front()) return key(0);
    if (t >= times.back()) return key(times.size() - 1);
    std::size_t k = 0;
    while (times[k + 1] < t)
        ++k;
    const double s = (t - times[k]) / (times[k + 1] - times[k]);
    std::vector<double> out(targets);
    for (std::size_t i = 0; i < targets; ++i)
        out[i] = (1 - s) * weights[k * targets + i] + s * weights[(k + 1) * targets + i];
    return out;
}

// Every primitive's vertices one after another, as a reader that merges them sees the mesh;
// each primitive's indices counted from its first vertex there.
struct ReadBack {
    tinygltf::Model model;
    std::vector<double> positions, normals, texCoords;
    std::vector<std::vector<double>> targets;       // POSITION deltas per target
    std::vector<std::vector<double>> normalTargets; // NORMAL deltas per target
    std::vector<std::vector<uint32_t>> indices;     // per primitive
    std::vector<std::size_t> firstVertex;           // per primitive
};

ReadBack ReadGltf(const std::string& path)
{
    ReadBack r;
    r.model = LoadGltf(path);
    if (r.model.meshes.size() != 1) {
        ADD_FAILURE() << "expected one mesh in " << path;
        return r;
    }
    const tinygltf::Mesh& mesh = r.model.meshes[0];
    const std::size_t targetCount = mesh.primitives.at(0).targets.size();
    r.targets.resize(targetCount);
    r.normalTargets.resize(targetCount);
    const auto append = [](std::vector<double>& all, const std::vector<double>& part) {
        all.insert(all.end(), part.begin(), part.end());
    };
    for (const tinygltf::Primitive& primitive : mesh.primitives) {
        const std::size_t first = r.positions.size() / 3;
        r.firstVertex.push_back(first);
        append(r.positions, ReadAccessor(r.model, primitive.attributes.at("POSITION")));
        append(r.normals, ReadAccessor(r.model, primitive.attributes.at("NORMAL")));
        if (primitive.attributes.count("TEXCOORD_0"))
            append(r.texCoords, ReadAccessor(r.model, primitive.attributes.at("TEXCOORD_0")));
        EXPECT_EQ(primitive.targets.size(), targetCount);
        for (std::size_t k = 0; k < std::min(targetCount, primitive.targets.size()); ++k) {
            append(r.targets[k], ReadAccessor(r.model, primitive.targets[k].at("POSITION")));
            append(r.normalTargets[k], ReadAccessor(r.model, primitive.targets[k].at("NORMAL")));
        }
        const std::vector<double> values = ReadAccessor(r.model, primitive.indices);
        std::vector<uint32_t>& indices = r.indices.emplace_back();
        for (const double index : values)
            indices.push_back(static_cast<uint32_t>(first + static_cast<std::size_t>(index)));
    }
    return r;
}

Vec3 Outward(const Vec3& meshNormal)
{
    return {-meshNormal.x, -meshNormal.y, -meshNormal.z};
}

// A smoothing normal at unit length, as glTF needs it; a zero one (a vertex whose faces
// cancel out) points along z.
Vec3 UnitLength(const Vec3& n)
{
    const double length = std::sqrt(double{n.x} * n.x + double{n.y} * n.y + double{n.z} * n.z);
    if (!(length > 0.0)) return {0.0f, 0.0f, 1.0f};
    return {static_cast<float>(n.x / length), static_cast<float>(n.y / length),
            static_cast<float>(n.z / length)};
}

// The normals a viewer should shade frame f with, per base vertex: the key objects' normals
// around f (the base object's before the first key frame), turned to the side from which the
// faces run counter-clockwise (the mesh's own point the other way), blended as the positions
// are, each at unit length first.
void ExpectedNormals(const TTarvo_Application& app, int32_t f, std::vector<Vec3>& out)
{
    const TTarvo_Application::KeyFramePair keys = app.FindKeyFrames(f, true);
    out.clear();
    if (!keys.A || !keys.B || !keys.A->Normals || !keys.B->Normals) {
        ADD_FAILURE() << "frame " << f << " has no smoothing normals on its key objects";
        return;
    }
    const int32_t count = app.BaseObject()->Vertices.Count();
    if (keys.A->Normals->Count() < count || keys.B->Normals->Count() < count) {
        ADD_FAILURE() << "frame " << f << ": the key objects' normals are fewer than the vertices";
        return;
    }
    for (int32_t v = 0; v < count; ++v) {
        const Vec3 a = UnitLength(Outward(*keys.A->Normals->At(v)));
        const Vec3 b = UnitLength(Outward(*keys.B->Normals->At(v)));
        out.push_back(keys.A == keys.B ? a : Blend(keys.Factor, a, b));
    }
}

// One attribute of frame f as a player morphs it (the base value plus each target's delta
// times its weight) against the expected value of the base vertex each glTF vertex stands for.
void ExpectMorphed(const char* what, int32_t f, const std::vector<double>& base,
                   const std::vector<std::vector<double>>& targets, const std::vector<double>& w,
                   const std::vector<int32_t>& baseOf, const std::vector<Vec3>& expected)
{
    int failures = 0;
    for (std::size_t i = 0; i < baseOf.size() && failures < 5; ++i)
        for (std::size_t c = 0; c < 3; ++c) {
            double value = base.at(i * 3 + c);
            double magnitude = std::abs(value);
            for (std::size_t k = 0; k < targets.size(); ++k) {
                value += w[k] * targets[k].at(i * 3 + c);
                magnitude += std::abs(w[k] * targets[k][i * 3 + c]);
            }
            const float want = (&expected.at(static_cast<std::size_t>(baseOf[i])).x)[c];
            const double tolerance = 8 * FLT_EPSILON * (magnitude + std::abs(want)) + 1e-30;
            if (std::abs(value - want) > tolerance) {
                ADD_FAILURE() << "frame " << f << ", glTF vertex " << i << " (base vertex "
                              << baseOf[i] << "), " << what << " coordinate " << c << ": " << value
                              << ", expected " << want;
                ++failures;
            }
        }
}

// Compares every frame 0..last row, positions and normals, corner by corner through the faces
// (so the reader's mapping from glTF vertices back to base vertices comes from the file
// alone), with the preview's drawing, each frame at the time of its file's number (the frame
// plus the first frame, over fps); checks the texture coordinates and that glTF vertices
// follow the base vertices in ascending order.
void ExpectPlaysAsThePreview(TTarvo_Application& app, const ReadBack& r, float fps, float scale)
{
    const TVorMeshObject& base = *app.BaseObject();
    std::vector<uint32_t> corners;
    for (const auto& primitive : r.indices)
        corners.insert(corners.end(), primitive.begin(), primitive.end());
    ASSERT_EQ(corners.size(), static_cast<std::size_t>(base.Faces.Count()) * 3);
    const std::size_t vertexCount = r.positions.size() / 3;
    std::vector<int32_t> baseOf(vertexCount, -1);
    for (std::size_t c = 0; c < corners.size(); ++c) {
        const TVorFace& face = *base.Faces.At(static_cast<int32_t>(c / 3));
        const int32_t v = face.VertexIndex[c % 3];
        ASSERT_LT(corners[c], vertexCount);
        ASSERT_TRUE(baseOf[corners[c]] == -1 || baseOf[corners[c]] == v)
            << "glTF vertex " << corners[c] << " stands for two base vertices";
        baseOf[corners[c]] = v;
        if (base.Maps.Count() > 0) {
            const TVorMap& map = *base.Maps.At(face.TexVertexIndex[c % 3]);
            EXPECT_EQ(r.texCoords.at(corners[c] * 2), map.u);
            EXPECT_EQ(r.texCoords.at(corners[c] * 2 + 1), 1.0f - map.v);
        }
    }
    // Tight arrays: every primitive's vertices are used by its own faces.
    for (std::size_t i = 0; i < vertexCount; ++i) {
        ASSERT_NE(baseOf[i], -1) << "glTF vertex " << i << " is used by no face";
        const bool starts =
            std::find(r.firstVertex.begin(), r.firstVertex.end(), i) != r.firstVertex.end();
        if (!starts) {
            EXPECT_LE(baseOf[i - 1], baseOf[i]) << "glTF vertices out of order at " << i;
        }
    }
    for (std::size_t p = 0; p < r.indices.size(); ++p) {
        const std::size_t end = p + 1 < r.firstVertex.size() ? r.firstVertex[p + 1] : vertexCount;
        for (const uint32_t index : r.indices[p])
            ASSERT_TRUE(index >= r.firstVertex[p] && index < end)
                << "primitive " << p << " draws another primitive's vertex " << index;
    }

    std::vector<int32_t> all(static_cast<std::size_t>(base.Vertices.Count()));
    for (std::size_t v = 0; v < all.size(); ++v)
        all[v] = static_cast<int32_t>(v);
    std::vector<Vec3> expected, expectedNormals;
    const auto lastRow = static_cast<int32_t>(app.Frames.size()) - 1;
    for (int32_t f = 0; f <= std::max(lastRow, 0); ++f) {
        DrawnFrameVertices(app, f, all, scale, expected);
        ExpectedNormals(app, f, expectedNormals);
        const float t = static_cast<float>(f + app.FirstFrame) / fps;
        const std::vector<double> w = WeightsAt(r.model, t, r.targets.size());
        ExpectMorphed("position", f, r.positions, r.targets, w, baseOf, expected);
        ExpectMorphed("normal", f, r.normals, r.normalTargets, w, baseOf, expectedNormals);
    }
}

std::vector<std::string> TargetNames(const tinygltf::Model& model)
{
    std::vector<std::string> names;
    const tinygltf::Value& list = model.meshes.at(0).extras.Get("targetNames");
    for (int i = 0; i < static_cast<int>(list.ArrayLen()); ++i)
        names.push_back(list.Get(i).Get<std::string>());
    return names;
}

class GltfExportTest : public ::testing::Test {
  protected:
    RecordingHost host;
    TTarvo_Application app{host};
    fs::path dir = tarvo_test::TestTempDir();

    std::string PathOf(const std::string& name) const { return (dir / name).string(); }
    std::string Write(const std::string& name, const std::string& text) const
    {
        tarvo_test::WriteFileBytes(PathOf(name), text);
        return PathOf(name);
    }
    // The generated walk with frames 0..frames-1, welded.
    void LoadSample(const std::string& args, int frames)
    {
        const std::string base =
            MakeSample(dir.string(), args + " --frames " + std::to_string(frames));
        app.LoadBaseMesh(base);
        app.Weld(0.0001f);
        std::vector<std::string> files;
        for (int f = 0; f < frames; ++f)
            files.push_back(PathOf(tarvo_test::SampleFrameName(f)));
        app.ConvertObjFrames(files);
        host.Clear();
    }
    void KeysOnly(const std::vector<int>& keys)
    {
        for (std::size_t i = 0; i < app.Frames.size(); ++i)
            app.TurnFrameOff(static_cast<int32_t>(i));
        for (const int k : keys)
            app.TurnFrameOn(k);
    }
    // Exports, validates and checks every frame; returns what was read back.
    ReadBack ExportAndCheck(const std::string& name, const TModernExportOptions& options = {})
    {
        const std::string path = PathOf(name);
        const bool binary = fs::path(name).extension() == ".glb";
        const std::vector<std::string> files = ExportGltf(app, path, binary, options);
        EXPECT_EQ(files.at(0), path);
        for (const std::string& file : files)
            EXPECT_TRUE(fs::is_regular_file(file)) << file;
        ExpectValidGltf(path);
        ReadBack r = ReadGltf(path);
        ExpectPlaysAsThePreview(app, r, options.Fps, options.UnitScale);
        return r;
    }
};

enum class KeyChoice { ByHand, EveryN, Optimizer };
struct SampleCase {
    KeyChoice keys;
    const char* file;
};

class GltfSampleTest : public GltfExportTest, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(GltfSampleTest, EveryFramePlaysAsThePreviewDrawsIt)
{
    LoadSample("--vertices 600", 13);
    switch (GetParam().keys) {
    case KeyChoice::ByHand:
        KeysOnly({3, 4, 9}); // frame 0 is no key frame: the base mesh stands there
        break;
    case KeyChoice::EveryN:
        KeysOnly({});
        app.TurnOnEveryN(5);
        break;
    case KeyChoice::Optimizer:
        app.Optimize(0.05f);
        break;
    }
    std::vector<int> keys;
    for (std::size_t i = 0; i < app.Frames.size(); ++i)
        if (app.Frames[i]->KeyFrame) keys.push_back(static_cast<int>(i));
    ASSERT_FALSE(keys.empty());

    const TModernExportOptions options{24.0f, 0.01f};
    const ReadBack r = ExportAndCheck(GetParam().file, options);
    std::vector<std::string> names;
    for (const int k : keys)
        names.push_back("Figure_" + std::to_string(k));
    EXPECT_EQ(TargetNames(r.model), names);
    EXPECT_EQ(r.model.meshes[0].weights, std::vector<double>(keys.size(), 0.0));
    ASSERT_EQ(r.model.animations.size(), 1u);
    EXPECT_EQ(r.model.animations[0].name, app.AnimationName);
    EXPECT_EQ(r.model.nodes.at(0).name, app.AnimationName);
    EXPECT_EQ(r.model.asset.generator, std::string("Tarvo ") + kTarvoVersion);
    // The sample's textures are not there: each one named in a warning, no texture written.
    EXPECT_TRUE(r.model.images.empty());
    const std::vector<std::string> warnings = host.Texts(RecordingHost::Kind::Message);
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const std::string& text) {
        return text.find("skin tone.bmp") != std::string::npos;
    })) << warnings[0];
}

std::string SampleCaseName(const ::testing::TestParamInfo<SampleCase>& param)
{
    static const char* const kKeys[] = {"ByHand", "EveryN", "Optimizer"};
    const bool binary = fs::path(param.param.file).extension() == ".glb";
    return std::string(kKeys[static_cast<int>(param.param.keys)]) + (binary ? "_glb" : "_gltf");
}

void PrintTo(const SampleCase& sample, std::ostream* out)
{
    *out << sample.file;
}

INSTANTIATE_TEST_SUITE_P(KeyChoices, GltfSampleTest,
                         ::testing::Values(SampleCase{KeyChoice::ByHand, "walk.glb"},
                                           SampleCase{KeyChoice::EveryN, "walk.gltf"},
                                           SampleCase{KeyChoice::Optimizer, "walk.glb"},
                                           SampleCase{KeyChoice::ByHand, "walk.gltf"}),
                         SampleCaseName);

// The .glb's container holds exactly what the .gltf and its .bin hold: the same JSON but for
// the buffer's URI, and the same buffer bytes.
TEST_F(GltfExportTest, GlbChunksHoldTheGltfAndItsBin)
{
    LoadSample("--vertices 300", 6);
    KeysOnly({2, 5});
    ExportAndCheck("walk.glb");
    ExportAndCheck("walk.gltf");
    const std::string glb = tarvo_test::ReadFileBytes(PathOf("walk.glb"));
    const auto word = [&](std::size_t at) {
        uint32_t value = 0;
        if (at + 4 <= glb.size()) std::memcpy(&value, glb.data() + at, 4);
        return static_cast<std::size_t>(value);
    };
    ASSERT_GE(glb.size(), 28u);
    EXPECT_EQ(glb.substr(0, 4), "glTF");
    EXPECT_EQ(word(4), 2u);
    EXPECT_EQ(word(8), glb.size());
    const std::size_t jsonLength = word(12);
    EXPECT_EQ(glb.substr(16, 4), "JSON");
    EXPECT_EQ(jsonLength % 4, 0u);
    ASSERT_LE(20 + jsonLength + 8, glb.size());
    std::string json = glb.substr(20, jsonLength);
    json.erase(json.find_last_not_of(' ') + 1);
    const std::size_t binAt = 20 + jsonLength;
    EXPECT_EQ(glb.substr(binAt + 4, 4), std::string("BIN\0", 4));
    EXPECT_EQ(binAt + 8 + word(binAt), glb.size());

    std::string gltf = tarvo_test::ReadFileBytes(PathOf("walk.gltf"));
    const std::string uri = R"(,"uri":"walk.bin")";
    const std::size_t at = gltf.find(uri);
    ASSERT_NE(at, std::string::npos)
        << gltf.substr(gltf.size() - std::min<std::size_t>(200, gltf.size()));
    gltf.erase(at, uri.size());
    EXPECT_EQ(json, gltf);
    EXPECT_EQ(glb.substr(binAt + 8), tarvo_test::ReadFileBytes(PathOf("walk.bin")));
}

// Five vertices, the last used by no face; vertex 1 is used with two texture vertices.
const char* kSeamObj = R"(mtllib seam.mtl
v 0 0 0
v 1 0 0
v 0 1 0
v 1 1 0
v 5 5 5
vt 0 0
vt 1 0
vt 0 1
vt 1 1
vt 0.5 0.25
usemtl skin
f 1/1 2/2 4/4
usemtl hair
f 1/5 4/4 3/3
)";

std::string SeamFrame(const std::vector<Vec3>& moves)
{
    const float corners[5][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {5, 5, 5}};
    std::string text;
    for (int i = 0; i < 5; ++i) {
        const Vec3 m =
            i < static_cast<int>(moves.size()) ? moves[static_cast<std::size_t>(i)] : Vec3{};
        text += "v " + std::to_string(corners[i][0] + m.x) + " " +
                std::to_string(corners[i][1] + m.y) + " " + std::to_string(corners[i][2] + m.z) +
                "\n";
    }
    return text;
}

class GltfSeamTest : public GltfExportTest {
  protected:
    void LoadSeam(const std::string& mtl, const std::string& obj = kSeamObj)
    {
        Write("seam.mtl", mtl);
        app.LoadBaseMesh(Write("seam_0.obj", obj));
        app.ConvertObjFrames({
            Write("seam_1.obj", SeamFrame({{}, {0, 0, 0.5f}})), // one vertex: sparse
            Write("seam_2.obj", SeamFrame({})),                 // nothing moves
            Write("seam_3.obj", SeamFrame({{1, 0, 0}, {1, 0, 0}, {1, 2, 0}, {1, 0, 3}})),
            Write("seam_4.obj", SeamFrame({{0, 0, 0.25f}})),
        });
        app.TurnFrameOff(0);
        app.TurnFrameOff(4);
        host.Clear();
    }
};

TEST_F(GltfSeamTest, SplitVerticesSparseAndEmptyTargetsAndMaterials)
{
    LoadSeam("newmtl skin\nKd 0.5 0.25 1.5\nNs 0\nd 0.5\nnewmtl hair\nKd 0 0 0\nNs 98\n");
    for (const char* name : {"seam.glb", "seam.gltf"}) {
        SCOPED_TRACE(name);
        const ReadBack r = ExportAndCheck(name);
        // Vertex 0 once per primitive (two texture vertices), vertex 3 in both primitives,
        // vertex 4 not at all.
        EXPECT_EQ(r.positions.size(), 6u * 3);
        EXPECT_EQ(TargetNames(r.model),
                  (std::vector<std::string>{"Figure_1", "Figure_2", "Figure_3"}));
        const auto& targets = r.model.meshes[0].primitives[0].targets;
        ASSERT_EQ(targets.size(), 3u);
        EXPECT_TRUE(
            r.model.accessors[static_cast<std::size_t>(targets[0].at("POSITION"))].sparse.isSparse);
        EXPECT_EQ(r.model.accessors[static_cast<std::size_t>(targets[1].at("POSITION"))].bufferView,
                  -1);
        ASSERT_EQ(r.model.materials.size(), 2u);
        const tinygltf::Material& skin = r.model.materials[0];
        EXPECT_EQ(skin.name, "skin");
        EXPECT_EQ(skin.pbrMetallicRoughness.baseColorFactor,
                  (std::vector<double>{0.5, 0.25, 1.0, 0.5}));
        EXPECT_EQ(skin.pbrMetallicRoughness.metallicFactor, 0.0);
        EXPECT_EQ(skin.pbrMetallicRoughness.roughnessFactor, 1.0);
        EXPECT_EQ(skin.alphaMode, "BLEND");
        const tinygltf::Material& hair = r.model.materials[1];
        EXPECT_NEAR(hair.pbrMetallicRoughness.roughnessFactor, 1 - std::sqrt(0.098), 1e-6);
        EXPECT_EQ(hair.alphaMode, "OPAQUE");
        ASSERT_EQ(r.model.meshes[0].primitives.size(), 2u);
        EXPECT_EQ(r.model.meshes[0].primitives[1].material, 1);
        EXPECT_EQ(
            r.model.accessors[static_cast<std::size_t>(r.model.meshes[0].primitives[0].indices)]
                .componentType,
            TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT);
    }
}

TEST_F(GltfSeamTest, NoKeyFrameGivesTheBaseMeshAlone)
{
    LoadSeam("newmtl skin\n");
    for (int f = 0; f < 5; ++f)
        app.TurnFrameOff(f);
    const ReadBack r = ExportAndCheck("still.glb");
    EXPECT_TRUE(r.model.animations.empty());
    EXPECT_TRUE(r.model.meshes[0].primitives[0].targets.empty());
    EXPECT_TRUE(r.model.meshes[0].weights.empty());
}

TEST_F(GltfSeamTest, MeshWithoutTextureVertices)
{
    LoadSeam("newmtl skin\nmap_Kd skin.png\n", "mtllib seam.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                               "v 1 1 0\nv 5 5 5\nusemtl skin\nf 1 2 4\nf 1 4 3\n");
    const ReadBack r = ExportAndCheck("plain.gltf");
    EXPECT_TRUE(r.texCoords.empty());
    EXPECT_EQ(r.positions.size(), 4u * 3);
}

TEST_F(GltfExportTest, MoreThan65535VerticesUseUnsignedIntIndices)
{
    LoadSample("--vertices 70000", 3);
    KeysOnly({2});
    // One material, so one primitive holds them all.
    TVorMeshObject& object = *app.BaseObject();
    for (int32_t f = 0; f < object.Faces.Count(); ++f)
        object.Faces.At(f)->MaterialIndex = 0;
    const ReadBack r = ExportAndCheck("large.glb");
    ASSERT_EQ(r.indices.size(), 1u);
    ASSERT_GT(r.positions.size() / 3, 65535u);
    for (const auto& primitive : r.model.meshes[0].primitives)
        EXPECT_EQ(r.model.accessors[static_cast<std::size_t>(primitive.indices)].componentType,
                  TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT);
}

// A 2 x 2 RGB picture written by stb in the given format; red tells pictures apart.
std::string Picture(const char* format, unsigned char red = 255)
{
    const unsigned char pixels[12] = {red, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    std::string bytes;
    const auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                   static_cast<std::size_t>(size));
    };
    if (std::string(format) == "png")
        stbi_write_png_to_func(append, &bytes, 2, 2, 3, pixels, 6);
    else
        stbi_write_bmp_to_func(append, &bytes, 2, 2, 3, pixels);
    return bytes;
}

std::vector<unsigned char> Pixels(const std::vector<unsigned char>& bytes)
{
    int w = 0, h = 0, n = 0;
    unsigned char* data =
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 3);
    if (!data) return {};
    std::vector<unsigned char> out(data, data + w * h * 3);
    stbi_image_free(data);
    return out;
}

TEST_F(GltfSeamTest, TexturesUsedAsTheyAreConvertedOrWarnedAbout)
{
    fs::create_directories(dir / "maps");
    const std::string png = Picture("png");
    tarvo_test::WriteFileBytes(PathOf("maps/skin.png"), png);
    tarvo_test::WriteFileBytes(PathOf("hair.bmp"), Picture("bmp"));
    // skin relative to the MTL file's folder; hair under a path of another machine, found by
    // its bare name beside the library; beard missing.
    LoadSeam("newmtl skin\nmap_Kd maps/skin.png\nnewmtl hair\nmap_Kd C:\\Textures\\hair.bmp\n"
             "newmtl beard\nmap_Kd beard.tga\n");
    ASSERT_EQ(app.Model->Materials.Count(), 3);

    for (const char* name : {"tex.glb", "tex.gltf"}) {
        SCOPED_TRACE(name);
        host.Clear();
        const ReadBack r = ExportAndCheck(name);
        ASSERT_EQ(r.model.images.size(), 2u);
        const auto& materials = r.model.materials;
        ASSERT_EQ(materials.size(), 3u);
        const auto imageOf = [&](std::size_t m) -> const tinygltf::Image& {
            const int texture = materials[m].pbrMetallicRoughness.baseColorTexture.index;
            EXPECT_GE(texture, 0);
            return r.model.images.at(static_cast<std::size_t>(
                r.model.textures.at(static_cast<std::size_t>(texture)).source));
        };
        EXPECT_EQ(std::string(imageOf(0).image.begin(), imageOf(0).image.end()), png);
        // Importers show an image by its name: the file's, not Image_0.
        EXPECT_EQ(imageOf(0).name, "skin");
        EXPECT_EQ(imageOf(1).name, "hair");
        const tinygltf::Image& hair = imageOf(1);
        ASSERT_GE(hair.image.size(), 8u);
        EXPECT_EQ(std::string(hair.image.begin(), hair.image.begin() + 4), "\x89PNG");
        EXPECT_EQ(Pixels(hair.image), Pixels(std::vector<unsigned char>(png.begin(), png.end())));
        EXPECT_EQ(materials[2].pbrMetallicRoughness.baseColorTexture.index, -1);
        const std::vector<std::string> warnings = host.Texts(RecordingHost::Kind::Message);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("beard.tga"), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find("beard"), std::string::npos);
    }
    // The .gltf names its textures by relative URIs, copied beside it.
    EXPECT_TRUE(fs::is_regular_file(dir / "tex_skin.png"));
    EXPECT_TRUE(fs::is_regular_file(dir / "tex_hair.png"));
}

// The base colour a viewer multiplies the texture with: white under a texture the file
// carries (the texture alone, as painted), Kd without one or when the texture is missing.
struct BaseColorCase {
    const char* label;
    const char* mtl;
    std::vector<double> skin; // baseColorFactor
};

class GltfBaseColorTest : public GltfSeamTest,
                          public ::testing::WithParamInterface<BaseColorCase> {};

TEST_P(GltfBaseColorTest, WhiteUnderATextureKdWithout)
{
    tarvo_test::WriteFileBytes(PathOf("skin.png"), Picture("png"));
    LoadSeam(GetParam().mtl);
    const ReadBack r = ExportAndCheck("color.glb");
    ASSERT_FALSE(r.model.materials.empty());
    EXPECT_EQ(r.model.materials[0].pbrMetallicRoughness.baseColorFactor, GetParam().skin);
}

INSTANTIATE_TEST_SUITE_P(
    Materials, GltfBaseColorTest,
    ::testing::Values(
        BaseColorCase{"KdAlone", "newmtl skin\nKd 0.25 0.5 0.75\n", {0.25, 0.5, 0.75, 1.0}},
        BaseColorCase{"KdUnderTexture",
                      "newmtl skin\nKd 0.25 0.5 0.75\nmap_Kd skin.png\n",
                      {1.0, 1.0, 1.0, 1.0}},
        BaseColorCase{"DissolveKept",
                      "newmtl skin\nKd 0.25 0.5 0.75\nd 0.5\nmap_Kd skin.png\n",
                      {1.0, 1.0, 1.0, 0.5}},
        BaseColorCase{"TextureMissing",
                      "newmtl skin\nKd 0.25 0.5 0.75\nmap_Kd gone.png\n",
                      {0.25, 0.5, 0.75, 1.0}}),
    [](const auto& param) { return std::string(param.param.label); });

// A texture that sits elsewhere is copied beside the .gltf under the export's name; a texture
// already beside it under that very name is used in place and never written over.
TEST_F(GltfSeamTest, ACopyNeverReplacesATextureUsedInPlace)
{
    fs::create_directories(dir / "maps");
    const std::string skin = Picture("png", 10);
    const std::string hair = Picture("png", 20);
    tarvo_test::WriteFileBytes(PathOf("maps/skin.png"), skin);
    tarvo_test::WriteFileBytes(PathOf("out_skin.png"), hair);
    LoadSeam("newmtl skin\nmap_Kd maps/skin.png\nnewmtl hair\nmap_Kd out_skin.png\n");
    const ReadBack r = ExportAndCheck("out.gltf");
    EXPECT_EQ(tarvo_test::ReadFileBytes(PathOf("out_skin.png")), hair);
    ASSERT_EQ(r.model.materials.size(), 2u);
    for (const auto& [m, bytes] : {std::pair{0, &skin}, std::pair{1, &hair}}) {
        const int texture = r.model.materials[static_cast<std::size_t>(m)]
                                .pbrMetallicRoughness.baseColorTexture.index;
        ASSERT_GE(texture, 0) << m;
        const tinygltf::Image& image = r.model.images.at(static_cast<std::size_t>(
            r.model.textures.at(static_cast<std::size_t>(texture)).source));
        EXPECT_EQ(std::string(image.image.begin(), image.image.end()), *bytes) << m;
    }
}

// A PNG cut short keeps its valid header: it is still no image to store.
TEST_F(GltfSeamTest, ADamagedTextureIsWarnedAboutAndLeftOut)
{
    fs::create_directories(dir / "maps");
    tarvo_test::WriteFileBytes(PathOf("maps/skin.png"), Picture("png").substr(0, 40));
    LoadSeam("newmtl skin\nmap_Kd maps/skin.png\n");
    for (const char* name : {"cut.glb", "cut.gltf"}) {
        SCOPED_TRACE(name);
        host.Clear();
        const ReadBack r = ExportAndCheck(name);
        EXPECT_TRUE(r.model.images.empty());
        ASSERT_FALSE(r.model.materials.empty());
        EXPECT_EQ(r.model.materials[0].pbrMetallicRoughness.baseColorTexture.index, -1);
        const std::vector<std::string> warnings = host.Texts(RecordingHost::Kind::Message);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("skin.png"), std::string::npos) << warnings[0];
    }
}

// Options that are valid numbers but give values glTF cannot store: an error naming the
// option, and no file.
struct OutOfRangeCase {
    const char* name;
    TModernExportOptions options;
    const char* named;
};

class GltfOutOfRangeTest : public GltfSeamTest,
                           public ::testing::WithParamInterface<OutOfRangeCase> {};

TEST_P(GltfOutOfRangeTest, RefusedWithTheOptionNamed)
{
    LoadSeam("newmtl skin\n");
    for (const bool binary : {true, false}) {
        const std::string path = PathOf(binary ? "far.glb" : "far.gltf");
        try {
            ExportGltf(app, path, binary, GetParam().options);
            ADD_FAILURE() << "no error";
        } catch (const TVorError& error) {
            EXPECT_NE(std::string(error.what()).find(GetParam().named), std::string::npos)
                << error.what();
        }
        EXPECT_FALSE(fs::exists(path));
    }
    EXPECT_FALSE(fs::exists(PathOf("far.bin")));
}

INSTANTIATE_TEST_SUITE_P(
    Options, GltfOutOfRangeTest,
    ::testing::Values(OutOfRangeCase{"ScaleOverflowsFloats", {30.0f, 2e38f}, "unit scale"},
                      OutOfRangeCase{"FpsOverflowsKeyTimes", {1e-44f, 1.0f}, "frames per second"}),
    [](const auto& param) { return std::string(param.param.name); });

// No file under a target name, no temporary left, an earlier export untouched.
TEST_F(GltfSeamTest, AFailureLeavesNothingHalfWritten)
{
    fs::create_directories(dir / "maps");
    tarvo_test::WriteFileBytes(PathOf("maps/skin.png"), Picture("png"));
    LoadSeam("newmtl skin\nmap_Kd maps/skin.png\n");
    EXPECT_THROW(ExportGltf(app, PathOf("missing/x.glb"), true, {}), TVorError);
    EXPECT_THROW(ExportGltf(app, PathOf("missing/x.gltf"), false, {}), TVorError);
    EXPECT_FALSE(fs::exists(dir / "missing"));

    const std::vector<std::string> first = ExportGltf(app, PathOf("out.gltf"), false, {});
    std::map<std::string, std::string> before;
    for (const std::string& file : first)
        before[file] = tarvo_test::ReadFileBytes(file);
    // The texture's target is a folder now: renaming over it fails after the texture was
    // written, before the buffer and the .gltf are put in place.
    fs::remove(dir / "out_skin.png");
    fs::create_directories(dir / "out_skin.png" / "blocked");
    app.TurnFrameOff(3);
    try {
        ExportGltf(app, PathOf("out.gltf"), false, {});
        ADD_FAILURE() << "no error";
    } catch (const TVorError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("out_skin.png"), std::string::npos) << text;
        EXPECT_NE(text.find("saving the files"), std::string::npos) << text;
    }
    for (const auto& [file, bytes] : before) {
        if (file == PathOf("out_skin.png")) continue;
        EXPECT_EQ(tarvo_test::ReadFileBytes(file), bytes) << file;
    }
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
}

// A new export over an earlier one whose rename of one file fails: every file of the earlier
// export is as it was, whichever of them could not be replaced (they are renamed texture,
// buffer, .gltf).
class GltfGroupFailureTest : public GltfSeamTest,
                             public ::testing::WithParamInterface<const char*> {};

TEST_P(GltfGroupFailureTest, EveryEarlierFileKeptWhenOneCannotBeReplaced)
{
    fs::create_directories(dir / "maps");
    tarvo_test::WriteFileBytes(PathOf("maps/skin.png"), Picture("png"));
    LoadSeam("newmtl skin\nmap_Kd maps/skin.png\n");
    const std::vector<std::string> first = ExportGltf(app, PathOf("out.gltf"), false, {});
    ASSERT_EQ(first.size(), 3u);
    std::map<std::string, std::string> before;
    for (const std::string& file : first)
        before[file] = tarvo_test::ReadFileBytes(file);

    // Every file of the new export differs from the earlier one (the texture is used as it is,
    // bytes after its end and all).
    tarvo_test::WriteFileBytes(PathOf("maps/skin.png"), Picture("png") + "changed");
    app.TurnFrameOff(3);
    const std::string blocked = PathOf(GetParam());
    fs::rename(blocked, PathOf("moved"));
    fs::create_directories(fs::path(blocked) / "inside");
    try {
        ExportGltf(app, PathOf("out.gltf"), false, {});
        ADD_FAILURE() << "no error";
    } catch (const TVorError& error) {
        EXPECT_NE(std::string(error.what()).find(blocked), std::string::npos) << error.what();
    }
    fs::remove_all(blocked);
    fs::rename(PathOf("moved"), blocked);
    for (const auto& [file, bytes] : before)
        EXPECT_EQ(tarvo_test::ReadFileBytes(file), bytes) << file;
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Blocked, GltfGroupFailureTest,
                         ::testing::Values("out_skin.png", "out.bin", "out.gltf"),
                         [](const auto& param) {
                             std::string name = param.param;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// The counter-clockwise unit normal of each triangle of the file's first primitive list, with
// its positions as morphed by weights w.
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
struct SparseCase {
    const char* name;
    int moved; // of 60 vertices
    bool sparse;
};

class GltfSparseTest : public GltfExportTest, public ::testing::WithParamInterface<SparseCase> {};

TEST_P(GltfSparseTest, ThresholdIsAThirdOfTheVertices)
{
    constexpr int kVertices = 60; // a strip of triangles, every vertex used
    std::string obj, frame;
    for (int v = 0; v < kVertices; ++v)
        obj += "v " + std::to_string(v / 2) + " " + std::to_string(v % 2) + " 0\n";
    frame = obj;
    for (int f = 0; f + 2 < kVertices; ++f)
        obj += f % 2 == 0 ? "f " + std::to_string(f + 1) + " " + std::to_string(f + 2) + " " +
                                std::to_string(f + 3) + "\n"
                          : "f " + std::to_string(f + 2) + " " + std::to_string(f + 1) + " " +
                                std::to_string(f + 3) + "\n";
    app.LoadBaseMesh(Write("strip_0.obj", obj));
    std::string moved;
    for (int v = 0; v < kVertices; ++v)
        moved += "v " + std::to_string(v / 2) + " " + std::to_string(v % 2) + " " +
                 (v < GetParam().moved ? "0.5" : "0") + "\n";
    app.ConvertObjFrames({Write("strip_1.obj", moved)});
    app.TurnFrameOff(0);
    EXPECT_EQ(GltfStoresSparse(static_cast<std::size_t>(GetParam().moved), kVertices),
              GetParam().sparse);
    const ReadBack r = ExportAndCheck("strip.glb");
    const auto& target = r.model.meshes[0].primitives[0].targets.at(0);
    const tinygltf::Accessor& position =
        r.model.accessors[static_cast<std::size_t>(target.at("POSITION"))];
    EXPECT_EQ(position.sparse.isSparse, GetParam().sparse);
    if (GetParam().sparse) {
        EXPECT_EQ(position.sparse.count, GetParam().moved);
    }
}

INSTANTIATE_TEST_SUITE_P(Moved, GltfSparseTest,
                         ::testing::Values(SparseCase{"OneVertex", 1, true},
                                           SparseCase{"JustBelowAThird", 19, true},
                                           SparseCase{"AThird", 20, false},
                                           SparseCase{"BetweenAThirdAndAHalf", 25, false},
                                           SparseCase{"JustBelowAHalf", 29, false},
                                           SparseCase{"All", 60, false}),
                         [](const auto& param) { return std::string(param.param.name); });

// Roughness as suites read MTL files: Ns 250 is 0.5, and the ends clamp.
TEST(GltfRoughnessTest, NsMapsAsSuitesReadIt)
{
    const std::pair<float, float> rows[] = {{0.0f, 1.0f},    {-5.0f, 1.0f},  {10.0f, 0.9f},
                                            {250.0f, 0.5f},  {640.0f, 0.2f}, {1000.0f, 0.0f},
                                            {5000.0f, 0.0f}, {NAN, 1.0f},    {INFINITY, 0.0f}};
    for (const auto& [ns, roughness] : rows)
        EXPECT_NEAR(GltfRoughnessOf(ns), roughness, 1e-6) << "Ns " << ns;
}

} // namespace
