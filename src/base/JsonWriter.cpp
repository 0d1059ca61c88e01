/*
 * Builds JSON text front to back in one string, choosing commas, blanks and line breaks from what
 * has been written so far. A stack of open containers records the layout of each and whether it is
 * still empty; BeforeValue consults it ahead of a key or value, and End closes the innermost one.
 * Key leaves a flag behind so that the value after it follows the colon directly. The free
 * functions format single strings and floats, and the writer's own methods use them too.
 */
#include "base/JsonWriter.h"

#include "base/NumberFormat.h"

#include <cmath>
#include <cstdint>

namespace {

// Length of the valid UTF-8 sequence starting at text[i], or 0 when there is none
// (stray continuation byte, overlong form, surrogate, beyond U+10FFFF, cut short).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    uint32_t code = 0;
    // 0xC0 and 0xC1 could only begin overlong forms, and leads above 0xF4 only codes beyond
    // U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 decodes to 0, an overlong form, and ED
    // A0 80 to the surrogate 0xD800.
    if (length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) return 0;
    if (length == 4 && (code < 0x10000 || code > 0x10FFFF)) return 0;
    return length;
}

void AppendEscape(std::string& out, unsigned char c)
{
    constexpr char kHex[] = "0123456789abcdef";
    out += "\\u00";
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
}

} // namespace

std::string JsonString(std::string_view text, TJsonBytes bytes)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            if (const std::size_t length = Utf8SequenceLength(text, i)) {
                out.append(text.substr(i, length));
                i += length;
            } else {
                if (bytes == TJsonBytes::AsTheyAre)
                    out += static_cast<char>(c);
                else
                    AppendEscape(out, c);
                // Steps over one byte only, so that whatever follows a stray byte is still read
                // properly. In the bytes E9 61 the E9 begins no valid sequence and is written
                // alone, then the 61 comes out as a plain 'a'.
                ++i;
            }
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F)
                AppendEscape(out, c);
            else
                out += static_cast<char>(c);
        }
        ++i;
    }
    out += '"';
    return out;
}

std::string JsonNumber(float value)
{
    if (!std::isfinite(value)) return "null";
    std::string text;
    AppendShortest(text, value);
    return text;
}

void TJsonWriter::NewLine(std::size_t level)
{
    out_ += '\n';
    out_.append(2 * level, ' ');
}

void TJsonWriter::BeforeValue()
{
    // The key has already placed the comma and the line break for this member.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (open_.empty()) return;
    Open& open = open_.back();
    if (!open.empty) {
        out_ += ',';
        if (open.layout != TJsonLayout::Inline)
            NewLine(open_.size());
        else if (spaced_)
            out_ += ' ';
    } else if (open.layout == TJsonLayout::Lines) {
        NewLine(open_.size());
    }
    open.empty = false;
}

// Needs an open container. The line break comes before the pop and uses one level less than the
// items, so the bracket lines up with the line that opened the container. An empty one closes at
// once, as {} or [].
void TJsonWriter::End(char bracket)
{
    if (open_.back().layout == TJsonLayout::Lines && !open_.back().empty) NewLine(open_.size() - 1);
    out_ += bracket;
    open_.pop_back();
}

void TJsonWriter::BeginObject(TJsonLayout layout)
{
    // Must run before the push: the comma belongs to the enclosing container, which has to be on
    // top of the stack still.
    BeforeValue();
    out_ += '{';
    open_.push_back({layout, true});
}

void TJsonWriter::EndObject()
{
    End('}');
}

void TJsonWriter::BeginArray(TJsonLayout layout)
{
    BeforeValue();
    out_ += '[';
    open_.push_back({layout, true});
}

void TJsonWriter::EndArray()
{
    End(']');
}

void TJsonWriter::Key(std::string_view name)
{
    BeforeValue();
    out_ += JsonString(name, bytes_);
    out_ += spaced_ ? ": " : ":";
    afterKey_ = true;
}

void TJsonWriter::String(std::string_view text)
{
    BeforeValue();
    out_ += JsonString(text, bytes_);
}

void TJsonWriter::Int(int64_t value)
{
    BeforeValue();
    AppendInteger(out_, value);
}

void TJsonWriter::Bool(bool value)
{
    BeforeValue();
    out_ += value ? "true" : "false";
}

void TJsonWriter::Null()
{
    BeforeValue();
    out_ += "null";
}

void TJsonWriter::Float(float value)
{
    BeforeValue();
    out_ += JsonNumber(value);
}

void TJsonWriter::ExactFloat(float value)
{
    BeforeValue();
    if (!std::isfinite(value)) {
        out_ += "null";
        return;
    }
    // Widening first makes these the digits of the double: 0.1f is written as 0.10000000149011612,
    // where Float writes 0.1.
    AppendShortest(out_, static_cast<double>(value));
}

void TJsonWriter::Member(std::string_view name, std::string_view text)
{
    Key(name);
    String(text);
}

void TJsonWriter::Member(std::string_view name, int64_t value)
{
    Key(name);
    Int(value);
}

void TJsonWriter::Member(std::string_view name, bool value)
{
    Key(name);
    Bool(value);
}
