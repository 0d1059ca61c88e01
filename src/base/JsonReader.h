#pragma once
// A small JSON reader for Tarvo's own documents (the project file): the whole text parsed into
// a tree of values. Nesting is limited and every failure names the line and what was found,
// so a damaged or foreign file is refused with a message a person can act on.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TJsonValue {
  public:
    enum class TKind { Null, Bool, Number, String, Array, Object };

    TKind Kind() const { return kind_; }
    bool IsNull() const { return kind_ == TKind::Null; }
    bool IsBool() const { return kind_ == TKind::Bool; }
    bool IsNumber() const { return kind_ == TKind::Number; }
    bool IsString() const { return kind_ == TKind::String; }
    bool IsArray() const { return kind_ == TKind::Array; }
    bool IsObject() const { return kind_ == TKind::Object; }

    bool Bool() const { return bool_; }
    double Number() const { return number_; }
    const std::string& String() const { return string_; }
    const std::vector<TJsonValue>& Items() const { return items_; }
    const std::vector<std::pair<std::string, TJsonValue>>& Members() const { return members_; }
    // The member of an object named name (the last one of that name); null when none.
    const TJsonValue* Find(std::string_view name) const;

    static TJsonValue MakeNull() { return TJsonValue(TKind::Null); }
    static TJsonValue MakeBool(bool value);
    static TJsonValue MakeNumber(double value);
    static TJsonValue MakeString(std::string value);
    static TJsonValue MakeArray(std::vector<TJsonValue> items);
    static TJsonValue MakeObject(std::vector<std::pair<std::string, TJsonValue>> members);

  private:
    explicit TJsonValue(TKind kind) : kind_(kind) {}
    TKind kind_;
    bool bool_ = false;
    double number_ = 0.0;
    std::string string_;
    std::vector<TJsonValue> items_;
    std::vector<std::pair<std::string, TJsonValue>> members_;
};

// Parses text as one JSON value (blanks around it allowed). Throws TVorError
// "line N: <what was wrong>" on anything else: a syntax error, nesting deeper than 64, a
// number out of range, a string with a control character or broken UTF-8 escapes.
TJsonValue ParseJson(std::string_view text);
