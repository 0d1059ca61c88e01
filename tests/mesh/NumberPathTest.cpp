/*
 * Checks the helpers that scan numbers out of text, print numbers and take file paths apart or
 * compare them, mostly with tables of inputs and expected results. The scanners take a position by
 * reference and move it past what they read; on failure they leave both position and value alone.
 * Outputs are therefore preset, to 42 or "old", so that a missing or unwanted write shows up. Only
 * the SameFile test touches the disk.
 */
#include "base/NumberFormat.h"
#include "base/VorPath.h"
#include "mesh/VorNumber.h"
#include "support/SampleFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

namespace {

// value and end count only when ok is true; a failing case is checked against the preset 42 and
// position 0 instead.
struct FloatCase {
    const char* text;
    bool ok;
    float value;
    std::size_t end; // position after the number
};

TEST(ScanFloat, ReadsTheLongestNumberPrefixLikeScanf)
{
    // An exponent or hex prefix without digits is given back: "1e" reads 1 and ends at 1, "0x"
    // reads 0 and ends before the x. A comma ends the number. Out-of-range values still succeed,
    // as infinity or zero.
    const FloatCase cases[] = {
        {"1.5", true, 1.5f, 3},
        {"  \t-2.25 rest", true, -2.25f, 8},
        {"+3", true, 3.0f, 2},
        {"\n\r\v\f7", true, 7.0f, 5},
        {".5", true, 0.5f, 2},
        {"5.", true, 5.0f, 2},
        {"1e3", true, 1000.0f, 3},
        {"1E-2x", true, 0.01f, 4},
        {"1e", true, 1.0f, 1},
        {"1e+", true, 1.0f, 1},
        {"2,5", true, 2.0f, 1},
        {"0.1", true, 0.1f, 3},
        {"0x10", true, 16.0f, 4},
        {"0x", true, 0.0f, 1},
        {"1e60", true, std::numeric_limits<float>::infinity(), 4},
        {"-1e60", true, -std::numeric_limits<float>::infinity(), 5},
        {"1e-60", true, 0.0f, 5},
        {"inf", true, std::numeric_limits<float>::infinity(), 3},
        {"-Infinity", true, -std::numeric_limits<float>::infinity(), 9},
        {"", false, 0, 0},
        {"   ", false, 0, 0},
        {"x1", false, 0, 0},
        {"-", false, 0, 0},
        {"+-1", false, 0, 0},
        {".", false, 0, 0},
        {"e5", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::size_t pos = 0;
        float value = 42.0f;
        EXPECT_EQ(ScanFloat(c.text, pos, value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(pos, c.end);
        } else {
            EXPECT_EQ(value, 42.0f);
            EXPECT_EQ(pos, 0u);
        }
    }
    // NaN compares unequal even to itself, so it cannot sit in the table. The bracketed part
    // belongs to the number: nan(abc) is 8 characters long.
    std::size_t pos = 0;
    float value = 0;
    EXPECT_TRUE(ScanFloat("nan(abc) 1", pos, value));
    EXPECT_TRUE(std::isnan(value));
    EXPECT_EQ(pos, 8u);
}

TEST(ScanFloat, RoundsCorrectlyToFloat)
{
    // Halfway between 1 and the next float: ties to even; a hair above rounds up.
    std::size_t pos = 0;
    float value = 0;
    // Floats just above 1 are 2^-23 apart, so this text, exactly 1 + 2^-24, is the halfway point,
    // and the even neighbour is 1.
    ASSERT_TRUE(ScanFloat("1.000000059604644775390625", pos, value));
    EXPECT_EQ(value, 1.0f);
    pos = 0;
    // Only the last digit differs. Reading through a double first would lose it, land on the tie
    // again and give 1.
    ASSERT_TRUE(ScanFloat("1.000000059604644775390626", pos, value));
    EXPECT_EQ(value, std::nextafter(1.0f, 2.0f));
}

TEST(ScanFloat, ContinuesFromPosition)
{
    const std::string_view text = "0 1.5 -2";
    std::size_t pos = 0;
    float xyz[3];
    // Each call skips the blank left by the one before. After the third, pos is 8, the end of the
    // text, so a fourth call has nothing to read.
    for (float& v : xyz)
        ASSERT_TRUE(ScanFloat(text, pos, v));
    EXPECT_EQ(xyz[1], 1.5f);
    EXPECT_EQ(xyz[2], -2.0f);
    EXPECT_FALSE(ScanFloat(text, pos, xyz[0]));
}

TEST(ScanInt, ReadsLikePercentDAndSaturates)
{
    // A number too large for int32_t is clamped to the nearest limit, yet all its digits are
    // consumed: twenty nines end at 20. In "12/3" the slash ends the number.
    const struct {
        const char* text;
        bool ok;
        int32_t value;
        std::size_t end;
    } cases[] = {
        {"12/3", true, 12, 2},
        {" -7", true, -7, 3},
        {"+5", true, 5, 2},
        {"2147483647", true, 2147483647, 10},
        {"-2147483648", true, std::numeric_limits<int32_t>::min(), 11},
        {"99999999999999999999", true, std::numeric_limits<int32_t>::max(), 20},
        {"-99999999999999999999", true, std::numeric_limits<int32_t>::min(), 21},
        {"/3", false, 0, 0},
        {"-", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::size_t pos = 0;
        int32_t value = 42;
        EXPECT_EQ(ScanInt(c.text, pos, value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : 42);
        // Failing rows have end 0, so a lone "-" must not leave the position after the sign.
        EXPECT_EQ(pos, c.end);
    }
}

TEST(LeadingNumbers, ReadWhatThePromptsRead)
{
    EXPECT_EQ(ReadLeadingFloat(" 2.5 units"), 2.5f);
    // Text without a number reads as 0, so the caller cannot tell it from a typed 0.
    EXPECT_EQ(ReadLeadingFloat("abc"), 0.0f);
    EXPECT_EQ(ReadLeadingInt("  42x"), 42);
    EXPECT_EQ(ReadLeadingInt("-3"), -3);
    EXPECT_EQ(ReadLeadingInt(""), 0);
}

// Prints after a two-character prefix and strips it again. If AppendFixed6 replaced the string,
// substr would cut two characters off the number and the comparison would fail.
template <typename Value> std::string Fixed6(Value value)
{
    std::string out = "x="; // appended, never replaced
    AppendFixed6(out, static_cast<double>(value));
    return out.substr(2);
}

TEST(NumberFormat, Fixed6PrintsLikePrintfWithADot)
{
    EXPECT_EQ(Fixed6(0.0), "0.000000");
    EXPECT_EQ(Fixed6(1.5), "1.500000");
    EXPECT_EQ(Fixed6(-0.1f), "-0.100000");
    EXPECT_EQ(Fixed6(2.0000005), "2.000001");
    EXPECT_EQ(Fixed6(123456789.0), "123456789.000000");
    // 1e300 has 301 digits before the dot; the dot and six decimals add 7. The largest double has
    // 309, so the output can run past 300 characters.
    EXPECT_EQ(Fixed6(1e300).size(), 301u + 7u);
    EXPECT_EQ(Fixed6(std::numeric_limits<double>::max()).size(), 309u + 7u);
    // No reader of the written files takes a NaN or an infinity.
    EXPECT_EQ(Fixed6(std::nan("")), "0.000000");
    EXPECT_EQ(Fixed6(-std::numeric_limits<double>::infinity()), "0.000000");
}

TEST(NumberFormat, ShortestAndIntegersReadBackTheSame)
{
    // Includes a subnormal (1e-38), the largest finite float, and 2^24 + 1, which a float cannot
    // hold and which is already rounded to 16777216 here.
    for (const float value : {0.1f, -3.125f, 1e-38f, 3.4028235e38f, 16777217.0f}) {
        std::string text;
        AppendShortest(text, value);
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
    }
    std::string text;
    AppendShortest(text, 0.1);
    // The double overload must give the fewest digits that read back the same, not the long
    // expansion of the stored value.
    EXPECT_EQ(text, "0.1");
    text.clear();
    // The minimum has no positive counterpart in int64_t, so printing it by negating first would
    // overflow.
    for (const int64_t value : {int64_t{0}, int64_t{-7}, std::numeric_limits<int64_t>::min()}) {
        AppendInteger(text, value);
        text += ' ';
    }
    EXPECT_EQ(text, "0 -7 -9223372036854775808 ");
}

TEST(SplitPath, SplitsAtTheLastSlashOrBackslash)
{
    // The separator stays with the folder, so dir followed by name gives the path back. A
    // separator at index 0 does not split: "/walk.obj" is all name.
    const struct {
        const char* path;
        const char* dir;
        const char* name;
    } cases[] = {
        {R"(C:\anim\walk_0001.obj)", R"(C:\anim\)", "walk_0001.obj"},
        {"walk.obj", "", "walk.obj"},
        {R"(\walk.obj)", "", R"(\walk.obj)"},
        {"/walk.obj", "", "/walk.obj"},
        {"/home/a/walk.obj", "/home/a/", "walk.obj"},
        {R"(C:\x/y\z.obj)", R"(C:\x/y\)", "z.obj"},
        {"dir/", "dir/", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Preset so that an empty result has to be written, not just left alone.
        std::string dir = "old";
        std::string name = "old";
        SplitPath(c.path, dir, name);
        EXPECT_EQ(dir, c.dir);
        EXPECT_EQ(name, c.name);
    }
}

// The one rule every export and the vertex data file use to put their own ending on a name.
TEST(PathWithoutExtension, CutsTheFileNamesLastExtensionOnly)
{
    // Only a dot after the last separator counts, and not one that begins the name, so .hidden
    // stays whole. "my.walk.ms" loses just ".ms".
    const struct {
        const char* path;
        const char* stem;
    } cases[] = {
        {"/out/walk.pc2", "/out/walk"},
        {R"(C:\out\my.walk.ms)", R"(C:\out\my.walk)"},
        {"/out.d/walk", "/out.d/walk"}, // a dot in the folder is not an extension
        {"/out/.hidden", "/out/.hidden"},
        {"walk.", "walk"},
        {"walk", "walk"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathWithoutExtension(c.path), c.stem) << c.path;
}

// The one rule for telling file kinds apart by name: frames, export formats, plots.
TEST(LowerCaseExtension, IsTheFileNamesLastDotOnInLowerCase)
{
    // The extension includes its dot, so "walk." gives "." while a name without a dot gives an
    // empty string.
    const struct {
        const char* path;
        const char* extension;
    } cases[] = {
        {"walk_0.OBJ", ".obj"},
        {"/out/Errors.Svg", ".svg"},
        {R"(C:\out.d\walk)", ""}, // a dot in a folder, either separator, is not an extension
        {"/out.d/walk", ""},
        {"/out/.hidden", ""},
        {"a.b.DAT", ".dat"},
        {"walk.", "."},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LowerCaseExtension(c.path), c.extension) << c.path;
}

TEST(SplitAtLast, SplitsAtTheLastSeparator)
{
    // result is the separator's index, 9 for the dot in walk_0001.obj, or -1 when nothing was
    // split. With drop the separator goes to neither part; without it, it ends the head. A
    // separator at index 0 does not split, so ".obj" goes whole to the tail.
    const struct {
        const char* text;
        char separator;
        bool drop;
        const char* head;
        const char* tail;
        int result;
    } cases[] = {
        {"walk_0001.obj", '.', true, "walk_0001", "obj", 9},
        {"walk_0001.obj", '.', false, "walk_0001.", "obj", 9},
        {"walk_0001", '_', false, "walk_", "0001", 4},
        {"walk", '.', true, "", "walk", -1},
        {".obj", '.', true, "", ".obj", -1},
        {"a.b.c", '.', true, "a.b", "c", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string head = "old";
        std::string tail = "old";
        EXPECT_EQ(SplitAtLast(c.text, head, tail, c.separator, c.drop), c.result);
        EXPECT_EQ(head, c.head);
        EXPECT_EQ(tail, c.tail);
    }
    // The result may be written over the text it came from.
    std::string text = "walk_0001.obj";
    std::string tail;
    SplitAtLast(text, text, tail, '.', true);
    EXPECT_EQ(text, "walk_0001");
}

// One file under several names is one file; an export must see that before it writes.
TEST(SameFile, NamesOfOneFileAreOneFile)
{
    // The root is made canonical because ResolvedPath's result is compared with it as text below;
    // a link in the temporary folder's own path would make the two differ.
    const std::filesystem::path root = std::filesystem::canonical(tarvo_test::TestTempDir());
    std::filesystem::create_directories(root / "take" / "sub");
    tarvo_test::WriteFileBytes((root / "take" / "walk.mtl").string(), "newmtl skin\n");
    // The file must exist before it can be linked, and both link calls throw if the new name is
    // already taken. A hard link has an unrelated path, so comparing resolved names alone would
    // miss it.
    std::filesystem::create_hard_link(root / "take" / "walk.mtl", root / "hard.mtl");
    std::filesystem::create_directory_symlink(root / "take", root / "link");
    const std::string mtl = (root / "take" / "walk.mtl").string();
    const struct {
        std::string other;
        bool same;
    } cases[] = {
        {mtl, true},
        {(root / "take" / "sub" / ".." / "walk.mtl").string(), true},
        {(root / "link" / "walk.mtl").string(), true}, // through a linked folder
        {(root / "hard.mtl").string(), true},          // a hard link
        {(root / "take" / "walk.obj").string(), false},
        {(root / "take" / "sub" / "walk.mtl").string(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SameFile(c.other, mtl), c.same) << c.other;
    // Files that do not exist yet compare by their resolved names.
    EXPECT_TRUE(SameFile((root / "link" / "new.pc2").string(),
                         (root / "take" / "sub" / ".." / "new.pc2").string()));
    // Nothing called x exists: the linked folder is resolved and the missing last part is kept as
    // written.
    EXPECT_EQ(ResolvedPath((root / "link" / "x").string()), (root / "take" / "x").string());
}

} // namespace
