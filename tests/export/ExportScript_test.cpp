// Run-length coder, script writer and the script fragments on hand-built meshes.
#include "base/VorError.h"
#include "export/max/RleCoder.h"
#include "export/max/ScriptFile.h"
#include "export/max/ScriptFragments.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// The block starts with three numbers. A packed block has 1, its own total length and the count of
// values, then a pair of length and value for each run. A raw block has 0 and the count twice,
// then the values as they are.
struct RleCase {
    std::vector<int32_t> values;
    std::vector<int32_t> block;
};

class RleTest : public ::testing::TestWithParam<RleCase> {};

TEST_P(RleTest, EncodesAsDocumented)
{
    const RleCase& c = GetParam();
    EXPECT_EQ(RleEncode(c.values.data(), static_cast<int32_t>(c.values.size())), c.block);
}

// Packing is used only when 3 + 2 * runs is less than the count of values. Eight ones and a two
// make two runs: 3 + 4 = 7 is below 9, so the block is packed. Four threes and three fours also
// cost 7, which saves nothing on 7 values, so they stay raw. One run already costs 5, which is why
// five or fewer values are never packed.
INSTANTIATE_TEST_SUITE_P(
    Cases, RleTest,
    ::testing::Values(
        RleCase{{7, 7, 7, 7, 7, 7}, {1, 5, 6, 6, 7}},                         // one run
        RleCase{{1, 1, 1, 1, 1, 1, 1, 1, 2}, {1, 7, 9, 8, 1, 1, 2}},          // last value alone
        RleCase{{1, 2, 1, 2, 1, 2, 1, 2}, {0, 8, 8, 1, 2, 1, 2, 1, 2, 1, 2}}, // no gain
        RleCase{{3, 3, 3, 3, 4, 4, 4}, {0, 7, 7, 3, 3, 3, 3, 4, 4, 4}},       // 3 + 2*2 == 7
        RleCase{{5, 5, 5, 5, 5}, {0, 5, 5, 5, 5, 5, 5, 5}},                   // five or fewer
        RleCase{{9}, {0, 1, 1, 9}},
        RleCase{{-1, -1, -1, -1, -1, -1, 0, 0}, {1, 7, 8, 6, -1, 2, 0}})); // negatives

TEST(Rle, EmptyInputRaisesInsteadOfEndingTheProcess)
{
    // A real address is passed, so the zero count alone causes the error.
    int32_t dummy = 0;
    try {
        RleEncode(&dummy, 0);
        FAIL() << "no exception";
    } catch (const TVorError& e) {
        EXPECT_STREQ(e.what(), "Cannot compress an empty array");
    }
}

TEST(ScriptFile, LineEndsAreCrLfAndNumbersIgnoreTheLocale)
{
    // A comma-decimal locale must not leak into %f (skipped when the machine lacks it).
    const char* old = std::setlocale(LC_ALL, nullptr);
    // The name is copied because the next setlocale call may overwrite the storage it points to.
    std::string saved = old ? old : "C";
    // Where this locale is missing, the call changes nothing and the checks below run under the
    // current one.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    TScriptFile script;
    script.Put("a = ", Fixed6{2.5}, "\nb = ", -7, "\n", Fixed6{std::nan("")}, " ",
               Fixed6{std::numeric_limits<double>::infinity()}, "\n");
    // The locale belongs to the whole process, so it is put back before anything else runs.
    std::setlocale(LC_ALL, saved.c_str());
    // Each line feed comes out as CR LF, and NaN and infinity are both written as zero, which
    // keeps the script readable as numbers.
    EXPECT_EQ(script.Text(), "a = 2.500000\r\nb = -7\r\n0.000000 0.000000\r\n");
}

TEST(ScriptFile, StringLiteralEscaping)
{
    TScriptFile script;
    // The outer quotes are put as plain text; MaxString escapes only what is between them. Its
    // line end becomes backslash letters instead of a real CR LF, the tab becomes \t, and the 0x01
    // byte is dropped.
    script.Put("\"", MaxString{"C:\\tex\\new \"x\".bmp\r\nline\x01\tend"}, "\"");
    EXPECT_EQ(script.Text(), "\"C:\\\\tex\\\\new \\\"x\\\".bmp\\r\\nline\\tend\"");
}

TEST(Prologue, VertexMultiplierFollowsTheScale)
{
    // The multiplier is the scale divided by a million: 2500 gives 0.002500. Only the first row
    // spells out std::pair, because the list's type is deduced from it and the other braces
    // convert to it.
    for (auto [scale, text] :
         {std::pair{100.0f, "0.000100"}, {2500.0f, "0.002500"}, {1.0f, "0.000001"}}) {
        TScriptFile script;
        WriteScriptPrologue(script, scale);
        // A std::string is needed here, as two character pointers cannot be joined with +.
        const std::string m = text;
        EXPECT_NE(script.Text().find("\tSetVert cMesh i [(A * " + m + "),(B * " + m + "),(C * " +
                                     m + ") ]\r\n"),
                  std::string::npos);
        EXPECT_NE(script.Text().find("    local z = (C * " + m + ") + LastVert.z\r\n"),
                  std::string::npos);
        EXPECT_TRUE(script.Text().ends_with(
            ")\r\n\r\nfn VersionIs3x = ( isSceneRedrawDisabled != undefined )\r\n"));
    }
}

// Makes one face per id. The maps argument sets only how many texture vertices there are, not
// their coordinates. The object belongs to the mesh, so the reference must not outlive it.
TVorMeshObject& ObjectWithMaterials(TVorMesh& mesh, const std::vector<int32_t>& ids, int maps)
{
    TVorMeshObject& o = *mesh.AddObject("o");
    o.Faces.SetCount(static_cast<int32_t>(ids.size()));
    for (std::size_t f = 0; f < ids.size(); ++f)
        o.Faces.At(static_cast<int32_t>(f))->MaterialIndex = ids[f];
    o.Maps.SetCount(maps);
    return o;
}

TEST(MaterialIds, RunsBecomeLoops)
{
    TVorMesh mesh;
    // Nine faces in two runs cost 7 numbers packed, so the block is written as loops. Face numbers
    // and ids both count from 1 in the script: id 0 on the first eight faces becomes "for j = 1 to
    // 8" with "l 1".
    TVorMeshObject& o = ObjectWithMaterials(mesh, {0, 0, 0, 0, 0, 0, 0, 0, 1}, 0);
    TScriptFile script;
    WriteMaterialIdBlock(script, o);
    EXPECT_EQ(script.Text(), "-- Building Mesh MaterialIDs --\r\ncMesh = BaseMesh\r\ni = 1\r\n"
                             "for j = 1 to 8 do\r\n(l 1)\r\nfor j = 9 to 9 do\r\n(l 2)\r\n");
}

TEST(MaterialIds, UncompressedFormSetsOneFaceAtATime)
{
    TVorMesh mesh;
    // Three faces are too few to pack. The shift by one also turns id -1 into "l 0".
    TVorMeshObject& o = ObjectWithMaterials(mesh, {0, 1, -1}, 0);
    TScriptFile script;
    WriteMaterialIdBlock(script, o);
    EXPECT_EQ(
        script.Text(),
        "-- Building Mesh MaterialIDs --\r\ncMesh = BaseMesh\r\ni = 1\r\nl 1\r\nl 2\r\nl 0\r\n");
}

TEST(MaterialIds, ObjectWithoutFacesWritesOnlyTheHeading)
{
    TVorMesh mesh;
    // RleEncode raises on an empty array, but this block must be written without an error, and
    // even the "i = 1" line is left out.
    TVorMeshObject& o = ObjectWithMaterials(mesh, {}, 0);
    TScriptFile script;
    WriteMaterialIdBlock(script, o);
    EXPECT_EQ(script.Text(), "-- Building Mesh MaterialIDs --\r\ncMesh = BaseMesh\r\n");
}

TVorMaterial& AddMaterial(TVorMesh& mesh, const std::string& name, const std::string& texture,
                          const std::string& bump)
{
    TVorMaterial& m = *mesh.Materials.NewMaterial(name);
    m.TextureMap = texture;
    m.BumpMap = bump;
    return m;
}

TEST(MaterialBlock, NoMaterials)
{
    TVorMesh mesh;
    // The mesh has a face and texture vertices, so the missing materials alone lead to numsubs:0.
    // The empty set is still assigned to the mesh.
    ObjectWithMaterials(mesh, {0}, 3);
    TScriptFile script;
    WriteMaterialBlock(script, "Walk", true, mesh);
    EXPECT_EQ(script.Text(),
              "-- Building Mesh Materials --\r\nMaterialSet = multimaterial "
              "name:\"Walk_Materials\" numsubs:0\r\nBaseMesh.Material = MaterialSet\r\n");
}

TEST(MaterialBlock, MapLinesNeedTextureVerticesAndFileNames)
{
    struct Case {
        int maps;
        bool preserve;
        std::string texture, bump;
        bool bumpLine, tintLines, plainDiffuseLine;
    };
    // With preserve on, a textured material gets the RGB_Tint lines in place of the plain diffuse
    // map line, never both. The bump line depends on its own file name, not on the texture.
    const Case cases[] = {
        {3, true, "skin.bmp", "", false, true, false},
        {3, false, "skin.bmp", "", false, false, true},
        {3, true, "", "skin.bmp", true, false, false}, // no texture: no diffuse map, tint or not
        {0, true, "skin.bmp", "bump.bmp", false, false, false}, // no texture vertices: no maps
    };
    for (const Case& c : cases) {
        TVorMesh mesh;
        ObjectWithMaterials(mesh, {0}, c.maps);
        AddMaterial(mesh, "Skin", c.texture, c.bump);
        TScriptFile script;
        WriteMaterialBlock(script, "Walk", c.preserve, mesh);
        const std::string& t = script.Text();
        // Each search result is compared with the row's flag, so a line that should be absent
        // fails the test as well as one that is missing.
        EXPECT_EQ(t.find("Mat1.bumpmap = bitmaptexture") != std::string::npos, c.bumpLine) << t;
        EXPECT_EQ(t.find("RGB_Tint()") != std::string::npos, c.tintLines) << t;
        EXPECT_EQ(t.find("Mat1.diffusemap = bitmaptexture") != std::string::npos,
                  c.plainDiffuseLine)
            << t;
    }
}

TEST(MaterialBlock, NamesAndFilesAreEscapedAndShininessIsAlwaysANumber)
{
    TVorMesh mesh;
    ObjectWithMaterials(mesh, {0}, 1);
    TVorMaterial& m = AddMaterial(mesh, "a\"b\\c", "C:\\tex\\new.bmp", "");
    m.Shininess = std::numeric_limits<float>::quiet_NaN();
    // Infinity is written as 0, not as the brightest 255, and 0.5 * 255 = 127.5 is cut to 127.
    m.Diffuse = {std::numeric_limits<float>::infinity(), 0.5f, 1.0f};
    TScriptFile script;
    WriteMaterialBlock(script, "Fig\"ure", false, mesh);
    const std::string& t = script.Text();
    EXPECT_NE(t.find("multimaterial name:\"Fig\\\"ure_Materials\" numsubs:1\r\n"),
              std::string::npos);
    EXPECT_NE(
        t.find("\tMat1 = standardmaterial name:\"a\\\"b\\\\c\"\r\nMat1.Name = \"a\\\"b\\\\c\"\r\n"),
        std::string::npos);
    EXPECT_NE(t.find("Mat1.diffusemap = bitmaptexture filename:\"C:\\\\tex\\\\new.bmp\"\r\n"),
              std::string::npos);
    EXPECT_NE(t.find("Mat1.shininess = 0.000000\r\n"), std::string::npos);
    EXPECT_NE(t.find("Mat1.Glossiness = 0.000000\r\n"), std::string::npos);
    EXPECT_NE(t.find("Mat1.diffuse = [0,127,255]\r\n"), std::string::npos);
    // These two searches cover the whole script, so the names and paths used above must not
    // contain "nan" or "inf" themselves.
    EXPECT_EQ(t.find("nan"), std::string::npos);
    EXPECT_EQ(t.find("inf"), std::string::npos);
}

} // namespace
