/*
 * Parses a JSON text by recursive descent in a single forward pass and builds a tree of values
 * that holds its own copies of the strings. ParseJson makes a parser for one call; Document asks
 * for one value, and Value picks the reading method from the next character, with Object and Array
 * calling Value again for what they hold. They share one position in the text, which only moves
 * forward, so the order of the calls must be the order of the text. A failure throws at once and
 * leaves no partial tree.
 */
#include "base/JsonReader.h"

#include "base/VorError.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

// Nesting costs stack, since Value calls itself through Object and Array, so this keeps a long run
// of '[' from exhausting it. The outermost value has depth 0: a number inside 64 arrays is at
// depth 64 and passes, inside 65 it is refused.
constexpr int kMaxDepth = 64;

class TParser {
  public:
    explicit TParser(std::string_view text) : text_(text) {}

    TJsonValue Document()
    {
        TJsonValue value = Value(0);
        SkipBlanks();
        if (pos_ != text_.size()) Fail("more text after the end of the document");
        return value;
    }

  private:
    [[noreturn]] void Fail(const std::string& what) const
    {
        int64_t line = 1;
        for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i)
            line += text_[i] == '\n' ? 1 : 0;
        throw TVorError("line " + std::to_string(line) + ": " + what);
    }

    void SkipBlanks()
    {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }

    // Blanks stay skipped even when the answer is false. That is harmless between tokens, but
    // inside a string it would lose text.
    bool Take(char c)
    {
        SkipBlanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    void Expect(char c, const char* what)
    {
        if (!Take(c)) Fail(std::string("expected ") + what);
    }

    // Does not skip blanks, because StringText uses it between the two halves of a surrogate pair.
    // What follows the word is not looked at: in "truex" the x is left to the next step, which
    // refuses it.
    bool Word(std::string_view word)
    {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    TJsonValue Value(int depth)
    {
        if (depth > kMaxDepth) Fail("nested deeper than " + std::to_string(kMaxDepth) + " levels");
        SkipBlanks();
        if (pos_ >= text_.size()) Fail("the document ends where a value should be");
        const char c = text_[pos_];
        if (c == '{') return Object(depth);
        if (c == '[') return Array(depth);
        if (c == '"') return TJsonValue::MakeString(StringText());
        if (Word("true")) return TJsonValue::MakeBool(true);
        if (Word("false")) return TJsonValue::MakeBool(false);
        if (Word("null")) return TJsonValue::MakeNull();
        if (c == '-' || (c >= '0' && c <= '9')) return TJsonValue::MakeNumber(NumberValue());
        Fail(std::string("unexpected character '") + c + "'");
    }

    TJsonValue Object(int depth)
    {
        ++pos_;
        std::vector<std::pair<std::string, TJsonValue>> members;
        // The empty object is settled here because the loop needs a member on each round. That is
        // also how a comma right before '}' is refused.
        if (Take('}')) return TJsonValue::MakeObject(std::move(members));
        do {
            SkipBlanks();
            if (pos_ >= text_.size() || text_[pos_] != '"') Fail("expected a member name");
            // Read in a statement of its own: name, colon and value each move pos_ and must be
            // taken in this order.
            std::string name = StringText();
            Expect(':', "':' after a member name");
            members.emplace_back(std::move(name), Value(depth + 1));
        } while (Take(','));
        Expect('}', "',' or '}' in an object");
        return TJsonValue::MakeObject(std::move(members));
    }

    TJsonValue Array(int depth)
    {
        ++pos_;
        std::vector<TJsonValue> items;
        if (Take(']')) return TJsonValue::MakeArray(std::move(items));
        do
            items.push_back(Value(depth + 1));
        while (Take(','));
        Expect(']', "',' or ']' in an array");
        return TJsonValue::MakeArray(std::move(items));
    }

    // Walks the number's grammar first and converts the marked text afterwards, so from_chars
    // never sees forms it would take but JSON does not, such as "inf". Value has already seen a
    // '-' or a digit at pos_, so the first read is inside the text. For "-1.5e3," the walk stops
    // at the comma and the result is -1500.
    double NumberValue()
    {
        const std::size_t start = pos_;
        const auto digits = [&] {
            const std::size_t from = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9')
                ++pos_;
            return pos_ > from;
        };
        if (text_[pos_] == '-') ++pos_;
        if (!digits()) Fail("a number without digits");
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            if (!digits()) Fail("a number without digits after its point");
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            if (!digits()) Fail("a number without digits in its exponent");
        }
        // from_chars reads '.' whatever the locale.
        const std::string_view number = text_.substr(start, pos_ - start);
        double value = 0.0;
        const auto [end, error] =
            std::from_chars(number.data(), number.data() + number.size(), value);
        // 1e400 passes the grammar but overflows a double; it is refused here and does not become
        // an infinity.
        if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value))
            Fail("the number " + std::string(number) + " cannot be read");
        return value;
    }

    // Cuts code into groups of six bits behind a lead byte that tells the length. U+00E9 takes two
    // bytes: 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9. The caller must have joined or refused
    // surrogates.
    static void AppendUtf8(std::string& out, uint32_t code)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    uint32_t Hex4()
    {
        // This one check covers the four reads in the loop.
        if (pos_ + 4 > text_.size()) Fail("a \\u escape with fewer than four digits");
        uint32_t code = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text_[pos_++];
            code <<= 4;
            if (h >= '0' && h <= '9')
                code |= static_cast<uint32_t>(h - '0');
            else if (h >= 'a' && h <= 'f')
                code |= static_cast<uint32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                code |= static_cast<uint32_t>(h - 'A' + 10);
            else
                Fail("a \\u escape with a character that is no hex digit");
        }
        return code;
    }

    std::string StringText()
    {
        ++pos_; // the opening quote
        std::string out;
        while (true) {
            if (pos_ >= text_.size()) Fail("a string without its closing quote");
            const char c = text_[pos_++];
            if (c == '"') return out;
            // Without the cast, bytes from 0x80 on would be negative where char is signed and
            // count as control characters.
            if (static_cast<unsigned char>(c) < 0x20) Fail("a control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) Fail("a string without its closing quote");
            const char e = text_[pos_++];
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                uint32_t code = Hex4();
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (!Word("\\u")) Fail("a lone surrogate in a \\u escape");
                    const uint32_t low = Hex4();
                    if (low < 0xDC00 || low > 0xDFFF) Fail("a lone surrogate in a \\u escape");
                    // Each half carries ten bits: D83D followed by DE00 gives 0x10000 + (0x3D <<
                    // 10) + 0x200 = 0x1F600.
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    Fail("a lone surrogate in a \\u escape");
                }
                AppendUtf8(out, code);
                break;
            }
            default:
                Fail(std::string("an unknown escape \\") + e + " in a string");
            }
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace

// Goes on after a match, so a later duplicate replaces an earlier one. A value that is not an
// object has no members and gives null. The pointer leads into this value and must not outlive it.
const TJsonValue* TJsonValue::Find(std::string_view name) const
{
    const TJsonValue* found = nullptr;
    for (const auto& [key, value] : members_)
        if (key == name) found = &value;
    return found;
}

// Like the other Make functions, fills only the field of its kind. The rest keep their defaults,
// so asking a number for its String() gives an empty text, not an error.
TJsonValue TJsonValue::MakeBool(bool value)
{
    TJsonValue v(TKind::Bool);
    v.bool_ = value;
    return v;
}

TJsonValue TJsonValue::MakeNumber(double value)
{
    TJsonValue v(TKind::Number);
    v.number_ = value;
    return v;
}

TJsonValue TJsonValue::MakeString(std::string value)
{
    TJsonValue v(TKind::String);
    v.string_ = std::move(value);
    return v;
}

TJsonValue TJsonValue::MakeArray(std::vector<TJsonValue> items)
{
    TJsonValue v(TKind::Array);
    v.items_ = std::move(items);
    return v;
}

TJsonValue TJsonValue::MakeObject(std::vector<std::pair<std::string, TJsonValue>> members)
{
    TJsonValue v(TKind::Object);
    v.members_ = std::move(members);
    return v;
}

TJsonValue ParseJson(std::string_view text)
{
    return TParser(text).Document();
}
