// The glTF export read back with an independent reader (tinygltf) and checked against the
// preview's own drawing of every frame: key choices, the .glb container, split and tight
// vertices, sparse and empty targets, large meshes, refused options and failures that leave
// nothing half-written. Every file written also goes through the Khronos validator.
#include "export/GltfReadBack.h"

#include <gtest/gtest.h>

namespace {

using namespace tarvo_gltf_test;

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
    const std::vector<int32_t> keys = KeyFrameIndices(app);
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

} // namespace
