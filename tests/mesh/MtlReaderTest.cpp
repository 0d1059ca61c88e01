/*
 * Runs small material-library texts through ReadMtlText and checks the names, colours and maps
 * that land in a TVorMaterialList. The reader adds to whatever the list already holds, so each
 * text gets a list of its own. A "newmtl" makes its material the current one, and the keywords
 * after it write to that material until the next "newmtl". Most tests pass the text in memory; the
 * last one goes through LoadMtl and files in a temporary folder.
 */
#include "support/ExpectVec.h"
#include "support/TempDir.h"

#include "mesh/MtlReader.h"
#include "mesh/ObjReader.h"

#include <gtest/gtest.h>

namespace {

TEST(MtlReader, KeywordsColoursAndMaps)
{
    TVorMaterialList list;
    // Keywords match in either case, hence KA, ks and MAP_BUMP. The illum and map_Ka lines are
    // there to show that they leave the fields checked below alone.
    ReadMtlText(list, "# library\n"
                      "newmtl skin\n"
                      "Kd 0.8 0.6 0.5\n"
                      "KA 0.1 0.1 0.1\n"
                      "ks 0.3\n0.2 0.1\n"
                      "Ns 12.5\n"
                      "illum 2\n"
                      "map_Kd C:\\tex\\skin map.bmp\n"
                      "MAP_BUMP \t  skin.bum  \n"
                      "map_Ka ignored.bmp\n");
    ASSERT_EQ(list.Count(), 1);
    const TVorMaterial& skin = *list.At(0);
    EXPECT_EQ(skin.Name, "skin");
    ExpectVec(skin.Diffuse, 0.8f, 0.6f, 0.5f);
    ExpectVec(skin.Ambient, 0.1f, 0.1f, 0.1f);
    ExpectVec(skin.Specular, 0.3f, 0.2f, 0.1f); // numbers may run over lines
    EXPECT_EQ(skin.Shininess, 12.5f);
    EXPECT_EQ(skin.TextureMap, "C:\\tex\\skin map.bmp");
    // Blanks before the value are skipped but those after it are kept, so the two spaces at the
    // end of the MAP_BUMP line stay in the name.
    EXPECT_EQ(skin.BumpMap, "skin.bum  ");
}

TEST(MtlReader, DissolveIsTheOpacityAndAMissingNumberChangesNothing)
{
    TVorMaterialList list;
    ReadMtlText(list, "newmtl glass\nd 0.25\nnewmtl plain\nd\nnewmtl later\nD 0.5\n");
    ASSERT_EQ(list.Count(), 3);
    // The number after d is stored as it stands: 0.25 stays 0.25 and does not become 1 - 0.25 =
    // 0.75.
    EXPECT_EQ(list.At(0)->Dissolve, 0.25f);
    EXPECT_EQ(list.At(1)->Dissolve, 1.0f); // "newmtl" after the bare d is read as a keyword
    EXPECT_EQ(list.At(2)->Dissolve, 0.5f);
}

TEST(MtlReader, ShortColourChangesNothingAndItsWordsReadAgain)
{
    TVorMaterialList list;
    ReadMtlText(list, "newmtl a\nKd 0.5 0.5\nnewmtl b\nKs 0.5 x Kd 0.1 0.2 0.3\nNs\nnewmtl c\n");
    ASSERT_EQ(list.Count(), 3);
    // A colour is stored only when all three numbers read. The word in third place here is
    // "newmtl", so Diffuse keeps its initial 1 1 1 instead of becoming 0.5 0.5 1, and material b
    // still begins.
    ExpectVec(list.At(0)->Diffuse, 1, 1, 1);
    ExpectVec(list.At(1)->Specular, 0, 0, 0);
    // After Ks stops at x, reading goes on within the same line, so the Kd that follows x takes
    // effect.
    ExpectVec(list.At(1)->Diffuse, 0.1f, 0.2f, 0.3f);
    EXPECT_EQ(list.At(1)->Shininess, 0.0f);
    EXPECT_EQ(list.At(2)->Name, "c");
}

TEST(MtlReader, NamesMaterialsAndComments)
{
    TVorMaterialList list;
    list.NewMaterial("skin");                        // made by the OBJ file's usemtl
    ReadMtlText(list, "Kd 0 0 0\nmap_Kd early.bmp\n" // no current material yet
                      "newmtl Skin\nKd 0.2 0.2 0.2\n"
                      "# newmtl old\n"
                      "newmtl skin\nKd 0.4 0.4 0.4\n"
                      "newmtl unused\n"
                      "newmtl skin\nKd 0.6 0.6 0.6\n"
                      "newmtl " +
                          std::string(300, 'n') + "\n");
    // The five are skin, Skin, old, unused and the long name. Names are case-sensitive, and a
    // repeated "newmtl skin" returns to entry 0 instead of adding another.
    ASSERT_EQ(list.Count(), 5);
    EXPECT_EQ(list.At(0)->Name, "skin");
    ExpectVec(list.At(0)->Diffuse, 0.6f, 0.6f, 0.6f); // the last block wins
    // An entry that is already in the list is not current until a newmtl names it, so early.bmp
    // went nowhere.
    EXPECT_TRUE(list.At(0)->TextureMap.empty());
    EXPECT_EQ(list.At(1)->Name, "Skin");
    ExpectVec(list.At(1)->Diffuse, 0.2f, 0.2f, 0.2f);
    // The # does not hide the words after it: "# newmtl old" still makes a material.
    EXPECT_EQ(list.At(2)->Name, "old");
    EXPECT_EQ(list.At(3)->Name, "unused");
    EXPECT_EQ(list.At(3)->Index, 3);
    // Material names are cut at 255 characters, so 300 n's leave 255.
    EXPECT_EQ(list.At(4)->Name, std::string(255, 'n'));
}

TEST(MtlReader, RestOfLineForms)
{
    // A CR before the newline is not part of the value, and a missing line end is accepted. A
    // value of blanks alone is kept whole, as in the three-space case. The keyword must match as a
    // full word, so map_Kdx sets nothing.
    const struct {
        const char* text;
        const char* map;
    } cases[] = {
        {"newmtl m\nmap_Kd tex.bmp\n", "tex.bmp"}, {"newmtl m\nmap_Kd tex.bmp\r\n", "tex.bmp"},
        {"newmtl m\nmap_Kd tex.bmp", "tex.bmp"},   {"newmtl m\nmap_Kd\n", ""},
        {"newmtl m\nmap_Kd   \n", "   "},          {"newmtl m\nmap_Kd \t a b \r\n", "a b "},
        {"newmtl m\nmap_Kdx tex.bmp\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TVorMaterialList list;
        ReadMtlText(list, c.text);
        EXPECT_EQ(list.At(0)->TextureMap, c.map);
    }
    // An image path is never cut: a cut path would name another file.
    const std::string longPath = "C:\\textures\\" + std::string(300, 'p') + ".bmp";
    TVorMaterialList longList;
    ReadMtlText(longList, "newmtl m\nmap_Bump " + longPath + "\n");
    EXPECT_EQ(longList.At(0)->BumpMap, longPath);

    // The rest of the line is consumed: a keyword in a file name is not acted upon.
    TVorMaterialList list;
    ReadMtlText(list, "newmtl m\nmap_Kd newmtl x.bmp\nKd 0.5 0.5 0.5\n");
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.At(0)->TextureMap, "newmtl x.bmp");
    ExpectVec(list.At(0)->Diffuse, 0.5f, 0.5f, 0.5f);
}

// The map options that suites write before the file name are skipped, each with its
// arguments; the rest of the line is the file name, blanks included.
TEST(MtlReader, MapOptionsBeforeTheFileNameAreSkipped)
{
    // An option with a variable count of numbers stops at the first word that is not one: "-o 1
    // t.png" gives t.png. A leading word that is no known option, such as -x.png, is already the
    // name, and an option after the name belongs to it.
    const struct {
        const char* line;
        const char* map;
    } cases[] = {
        {"-bm 0.500000 ../textures/bump.png", "../textures/bump.png"},
        {"-bm 1 -clamp on C:\\tex\\skin map.bmp", "C:\\tex\\skin map.bmp"},
        {"-blendu off -blendv on -boost 1.5 -cc on t.png", "t.png"},
        {"-imfchan l -texres 512 -mm 0 1 t.png", "t.png"},
        {"-o 0.1 0.2 0.3 -s 2 2 -t 0.5 my file.png", "my file.png"},
        {"-s 2 2 2 4.png", "4.png"}, // three numbers at most: the fourth word is the name
        {"-o 1 t.png", "t.png"},
        {"\t-bm\t0.5\tbump.png", "bump.png"},
        {"-bm 0.5", ""}, // options and no file
        // Lines without options read as before.
        {"-x.png", "-x.png"},
        {"skin -bm 0.5.png", "skin -bm 0.5.png"},
        {"a b ", "a b "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        for (const char* keyword : {"map_Kd ", "map_Bump "}) {
            TVorMaterialList list;
            ReadMtlText(list, std::string("newmtl m\n") + keyword + c.line + "\r\nKd 0.5 0 0\n");
            const TVorMaterial& m = *list.At(0);
            // Index 4 is the first letter after "map_": K for map_Kd, B for map_Bump.
            EXPECT_EQ(keyword[4] == 'K' ? m.TextureMap : m.BumpMap, c.map);
            ExpectVec(m.Diffuse, 0.5f, 0.0f, 0.0f); // the next line is read as before
        }
    }
}

TEST(MtlReader, BrokenInputEndsQuietly)
{
    const std::string sample =
        "newmtl a\r\nKd 0.1 0.2 0.3\nNs 4\nmap_Kd t.bmp\nnewmtl b\nmap_Bump b.bum\n";
    // Every prefix is tried, from empty to the whole text, so the input also ends inside keywords,
    // numbers and the CR LF pair. The sample holds two newmtl lines, hence at most two materials.
    for (std::size_t n = 0; n <= sample.size(); ++n) {
        TVorMaterialList list;
        ReadMtlText(list, std::string_view(sample).substr(0, n));
        EXPECT_LE(list.Count(), 2);
    }
    using namespace std::string_literals;
    TVorMaterialList list;
    // The s suffix keeps the embedded NULs; as a plain C string the text would end after the first
    // "newmtl".
    ReadMtlText(list, "newmtl\0x\nKd\0 1 1 1\nnewmtl"s);
    EXPECT_EQ(list.Count(), 1);
}

TEST(LoadMtl, FileAndMissingFile)
{
    TempDir dir;
    TVorMaterialList list;
    // A file that cannot be found is reported by the return value alone, and the list stays empty.
    EXPECT_FALSE(LoadMtl(list, dir.File("missing.mtl")));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(LoadMtl(list, dir.Write("walk.mtl", "newmtl skin\r\nmap_Bump skin.bum\r\n")));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.At(0)->BumpMap, "skin.bum");
}

} // namespace
