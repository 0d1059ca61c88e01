#pragma once
// The one way Tarvo writes JSON (glTF files, the --json answers of tarvo-batch): a document
// written front to back, objects, arrays, keys and values, with commas, blanks and line
// breaks put in by the writer. The caller opens and closes in matching pairs.
//
// Compact style has no blanks at all. Spaced style puts ": " after a key and ", " between
// the items of an inline container; a container laid out in lines puts each item on its own
// line, indented by two blanks per level, and its closing bracket on a line of its own; a
// wrapped one starts its second and later items on new lines but keeps the brackets beside
// the first and last item.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What a string's bytes that are not valid UTF-8 become. AsLatin1: the Latin-1 character of
// that byte (\u00XX), so names written in a Windows code page stay readable in a report.
// AsTheyAre: the byte itself, for Tarvo's own documents, whose file names must read back as
// the very bytes the file system holds (ParseJson keeps such bytes).
enum class TJsonBytes { AsLatin1, AsTheyAre };

// A quoted JSON string. Quote, backslash and control characters are escaped; valid UTF-8
// passes through; other bytes as bytes says.
std::string JsonString(std::string_view text, TJsonBytes bytes = TJsonBytes::AsLatin1);
// The shortest text that reads back as the same float, independent of the locale; null for
// a NaN or an infinity, which JSON cannot carry.
std::string JsonNumber(float value);

enum class TJsonStyle { Compact, Spaced };
enum class TJsonLayout { Inline, Lines, Wrapped };

class TJsonWriter {
  public:
    explicit TJsonWriter(TJsonStyle style = TJsonStyle::Compact,
                         TJsonBytes bytes = TJsonBytes::AsLatin1)
        : spaced_(style == TJsonStyle::Spaced), bytes_(bytes)
    {
    }

    void BeginObject(TJsonLayout layout = TJsonLayout::Inline);
    void EndObject();
    void BeginArray(TJsonLayout layout = TJsonLayout::Inline);
    void EndArray();
    // The name of the next member of the open object; the next call writes its value.
    void Key(std::string_view name);
    void String(std::string_view text);
    void Int(int64_t value);
    void Bool(bool value);
    void Null();
    // JsonNumber's text: the shortest that reads back as the same float (colours, factors).
    void Float(float value);
    // The float's exact value as a double: a reader comparing in double precision (min and
    // max of an accessor against its data) sees the stored float itself.
    void ExactFloat(float value);

    // Shorthands for a member: Key(name) then the value.
    void Member(std::string_view name, std::string_view text);
    void Member(std::string_view name, const char* text) { Member(name, std::string_view(text)); }
    void Member(std::string_view name, const std::string& text)
    {
        Member(name, std::string_view(text));
    }
    void Member(std::string_view name, int64_t value);
    void Member(std::string_view name, int32_t value) { Member(name, int64_t{value}); }
    void Member(std::string_view name, std::size_t value)
    {
        Member(name, static_cast<int64_t>(value));
    }
    void Member(std::string_view name, bool value);

    const std::string& Text() const { return out_; }

  private:
    struct Open {
        TJsonLayout layout;
        bool empty; // nothing written into it yet
    };
    void BeforeValue();
    void NewLine(std::size_t level);
    void End(char bracket);

    std::string out_;
    std::vector<Open> open_;
    bool afterKey_ = false;
    bool spaced_;
    TJsonBytes bytes_;
};
