// JSON strings of names in any encoding: valid UTF-8 passes through whole, every byte that is
// not part of a valid sequence becomes the Latin-1 character of that byte.
#include "base/JsonWriter.h"

#include <gtest/gtest.h>

#include <cctype>
#include <limits>
#include <ostream>
#include <string>

namespace {

// A row pairs raw input bytes with the text expected between the quotes. The name labels failures
// through PrintTo and becomes part of the test name through CaseName, so two rows must still
// differ once their punctuation is replaced.
struct Case {
    const char* name;
    // A plain literal ends at its first zero byte, so a row whose text holds one must build the
    // string with an explicit length.
    std::string text;
    std::string json; // without the quotes
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class JsonStringTest : public testing::TestWithParam<Case> {};

TEST_P(JsonStringTest, EscapesExactlyTheBytesThatAreNotValidUtf8)
{
    EXPECT_EQ(JsonString(GetParam().text), "\"" + GetParam().json + "\"");
}

// On the json side a doubled backslash puts the six characters of an escape in the expected text.
// A hex escape in a literal takes in every hex digit that follows, so "\x82x" works only because x
// is not one. In "\xc3\xc3\xa9" the first C3 lacks its continuation byte and is escaped alone;
// reading resumes at the second C3, which forms a valid pair with A9 and passes unchanged.
const Case kCases[] = {
    // The shortest and the longest code point of each length pass through.
    {"two bytes, lowest", "\xc2\x80", "\xc2\x80"},
    {"two bytes, highest", "\xdf\xbf", "\xdf\xbf"},
    {"three bytes, lowest", "\xe0\xa0\x80", "\xe0\xa0\x80"},
    {"three bytes before the surrogates", "\xed\x9f\xbf", "\xed\x9f\xbf"},
    {"three bytes after the surrogates", "\xee\x80\x80", "\xee\x80\x80"},
    {"three bytes, highest", "\xef\xbf\xbf", "\xef\xbf\xbf"},
    {"four bytes, lowest", "\xf0\x90\x80\x80", "\xf0\x90\x80\x80"},
    {"four bytes, highest", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
    // Overlong forms: the same character in more bytes than it needs.
    {"overlong slash in two", "\xc0\xaf", "\\u00c0\\u00af"},
    {"overlong two-byte lead C1", "\xc1\xbf", "\\u00c1\\u00bf"},
    {"overlong slash in three", "\xe0\x80\xaf", "\\u00e0\\u0080\\u00af"},
    {"overlong U+07FF in three", "\xe0\x9f\xbf", "\\u00e0\\u009f\\u00bf"},
    {"overlong slash in four", "\xf0\x80\x80\xaf", "\\u00f0\\u0080\\u0080\\u00af"},
    {"overlong U+FFFF in four", "\xf0\x8f\xbf\xbf", "\\u00f0\\u008f\\u00bf\\u00bf"},
    // Not characters at all.
    {"lowest surrogate", "\xed\xa0\x80", "\\u00ed\\u00a0\\u0080"},
    {"highest surrogate", "\xed\xbf\xbf", "\\u00ed\\u00bf\\u00bf"},
    {"past U+10FFFF", "\xf4\x90\x80\x80", "\\u00f4\\u0090\\u0080\\u0080"},
    {"lead F5", "\xf5\x80\x80\x80", "\\u00f5\\u0080\\u0080\\u0080"},
    {"lead FF", "\xff", "\\u00ff"},
    {"stray continuation bytes", "a\x80\xbf", "a\\u0080\\u00bf"},
    // Cut short, at the end or by another character.
    {"two-byte lead at the end", "caf\xc3", "caf\\u00c3"},
    {"three bytes cut after two", "\xe2\x82", "\\u00e2\\u0082"},
    {"four bytes cut after three", "\xf0\x9f\x98", "\\u00f0\\u009f\\u0098"},
    {"lead before a letter", "\xe2\x82x", "\\u00e2\\u0082x"},
    {"lead before a valid sequence", "\xc3\xc3\xa9", "\\u00c3\xc3\xa9"},
    {"Latin-1 e acute", "caf\xe9", "caf\\u00e9"},
    // The ASCII escapes.
    {"quote and backslash", "a\"b\\c", "a\\\"b\\\\c"},
    {"line ends and tab", "\n\r\t", "\\n\\r\\t"},
    {"other controls and delete", std::string("\x00\x01\x1f\x7f", 4),
     "\\u0000\\u0001\\u001f\\u007f"},
    {"empty", "", ""},
};

// GoogleTest takes only letters, digits and underscores in these names and refuses duplicates.
// "two bytes, lowest" becomes "two_bytes__lowest".
std::string CaseName(const testing::TestParamInfo<Case>& param)
{
    std::string name;
    // The cast to unsigned char keeps isalnum defined for bytes above 0x7F where char is signed.
    for (const char* p = param.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Json, JsonStringTest, testing::ValuesIn(kCases), CaseName);

TEST(JsonNumber, ShortestTextOrNull)
{
    // The nearest float to 0.1 is slightly larger, but the fewest digits that read back as the
    // same float are enough.
    EXPECT_EQ(JsonNumber(0.1f), "0.1");
    EXPECT_EQ(JsonNumber(-2.5f), "-2.5");
    EXPECT_EQ(JsonNumber(1e30f), "1e+30");
    // JSON has no literal for infinity or NaN, so null takes their place.
    EXPECT_EQ(JsonNumber(std::numeric_limits<float>::infinity()), "null");
    EXPECT_EQ(JsonNumber(std::numeric_limits<float>::quiet_NaN()), "null");
}

} // namespace

// The layouts the --json answers and glTF files use, each from one small document.
TEST(JsonWriter, LaysOutEveryStyleAsDocumented)
{
    // Each call uses a fresh writer. The list layout goes to both arrays, the filled and the empty
    // one, and the text is returned by value, so it outlives the writer.
    const auto document = [](TJsonStyle style, TJsonLayout outer, TJsonLayout list) {
        TJsonWriter json(style);
        json.BeginObject(outer);
        json.Member("name", "a\"b");
        json.Key("list");
        json.BeginArray(list);
        json.Int(1);
        // No layout is given here, and the object stays on one line in all four results.
        json.BeginObject();
        json.Member("ok", true);
        json.Key("none");
        json.Null();
        json.EndObject();
        json.EndArray();
        json.Key("empty");
        // An empty array is written as [] even under Lines and Wrapped, with no line break inside.
        json.BeginArray(list);
        json.EndArray();
        json.EndObject();
        return json.Text();
    };
    EXPECT_EQ(document(TJsonStyle::Compact, TJsonLayout::Inline, TJsonLayout::Inline),
              R"({"name":"a\"b","list":[1,{"ok":true,"none":null}],"empty":[]})");
    EXPECT_EQ(document(TJsonStyle::Spaced, TJsonLayout::Inline, TJsonLayout::Inline),
              R"({"name": "a\"b", "list": [1, {"ok": true, "none": null}], "empty": []})");
    // Lines gives each item its own line, two spaces deeper per level, and the closing bracket a
    // line too.
    EXPECT_EQ(document(TJsonStyle::Spaced, TJsonLayout::Lines, TJsonLayout::Lines),
              "{\n  \"name\": \"a\\\"b\",\n  \"list\": [\n    1,\n    {\"ok\": true, \"none\": "
              "null}\n  ],\n  \"empty\": []\n}");
    // Wrapped keeps the first item beside the opening bracket and the closing bracket beside the
    // last item; only later items start new lines.
    EXPECT_EQ(document(TJsonStyle::Spaced, TJsonLayout::Lines, TJsonLayout::Wrapped),
              "{\n  \"name\": \"a\\\"b\",\n  \"list\": [1,\n    {\"ok\": true, \"none\": "
              "null}],\n  \"empty\": []\n}");
}

TEST(JsonWriter, FloatsAreShortestOrExactAndNeverNaN)
{
    TJsonWriter json;
    json.BeginArray();
    json.Float(0.1f);
    // The exact form has the digits that identify the same value as a double, hence the longer
    // text for the same 0.1f.
    json.ExactFloat(0.1f);
    json.Float(std::numeric_limits<float>::quiet_NaN());
    json.ExactFloat(std::numeric_limits<float>::infinity());
    json.EndArray();
    EXPECT_EQ(json.Text(), "[0.1,0.10000000149011612,null,null]");
}
