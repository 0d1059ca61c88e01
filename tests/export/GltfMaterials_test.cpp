// The glTF export's materials and textures: images used as they are, converted or warned
// about, copies beside a .gltf that never replace a texture in place, the base colour under a
// texture, and roughness from Ns.
#include "export/GltfReadBack.h"

#include <gtest/gtest.h>

namespace {

using namespace tarvo_gltf_test;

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

TEST(GltfRoughnessTest, NsMapsAsSuitesReadIt)
{
    const std::pair<float, float> rows[] = {{0.0f, 1.0f},    {-5.0f, 1.0f},  {10.0f, 0.9f},
                                            {250.0f, 0.5f},  {640.0f, 0.2f}, {1000.0f, 0.0f},
                                            {5000.0f, 0.0f}, {NAN, 1.0f},    {INFINITY, 0.0f}};
    for (const auto& [ns, roughness] : rows)
        EXPECT_NEAR(GltfRoughnessOf(ns), roughness, 1e-6) << "Ns " << ns;
}

} // namespace
