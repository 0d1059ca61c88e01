/*
 * Builds JSON text by appending to one string. Values, keys and opening brackets first go through
 * BeforeValue, which places commas from the stack of open containers and the flag set by Key.
 * Begin calls push an entry that End calls pop, so the two must pair up.
 */
#include "export/JsonWriter.h"

#include "export/Json.h"

#include "mesh/NumberFormat.h"

#include <cmath>

void TJsonWriter::BeforeValue()
{
    // The key has already placed the comma and marked the object as not empty.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!empty_.empty()) {
        if (!empty_.back()) out_ += ',';
        empty_.back() = false;
    }
}

void TJsonWriter::BeginObject()
{
    // Must come before the push, so that the comma is decided by the enclosing container.
    BeforeValue();
    out_ += '{';
    empty_.push_back(true);
}

void TJsonWriter::EndObject()
{
    out_ += '}';
    empty_.pop_back();
}

void TJsonWriter::BeginArray()
{
    BeforeValue();
    out_ += '[';
    empty_.push_back(true);
}

void TJsonWriter::EndArray()
{
    out_ += ']';
    empty_.pop_back();
}

void TJsonWriter::Key(std::string_view name)
{
    BeforeValue();
    out_ += JsonString(name);
    out_ += ':';
    afterKey_ = true;
}

void TJsonWriter::String(std::string_view text)
{
    BeforeValue();
    out_ += JsonString(text);
}

void TJsonWriter::Int(int64_t value)
{
    BeforeValue();
    out_ += std::to_string(value);
}

void TJsonWriter::Bool(bool value)
{
    BeforeValue();
    out_ += value ? "true" : "false";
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
    // Widening to double is exact, so 0.1f is written as 0.10000000149011612 rather than 0.1.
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
