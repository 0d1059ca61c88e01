#pragma once
// A JSON document written front to back: objects, arrays, keys and values, with the commas
// put in by the writer. Compact (no blanks); the caller opens and closes in matching pairs.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TJsonWriter {
  public:
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // The name of the next member of the open object; the next call writes its value.
    void Key(std::string_view name);
    void String(std::string_view text);
    void Int(int64_t value);
    void Bool(bool value);
    // The shortest text that reads back as the same float (colours, factors).
    void Float(float value);
    // The float's exact value as a double: a reader comparing in double precision (min and
    // max of an accessor against its data) sees the stored float itself.
    void ExactFloat(float value);

    // Shorthands for a member: Key(name) then the value.
    void Member(std::string_view name, std::string_view text);
    void Member(std::string_view name, const char* text) { Member(name, std::string_view(text)); }
    void Member(std::string_view name, int64_t value);
    void Member(std::string_view name, int32_t value) { Member(name, int64_t{value}); }
    void Member(std::string_view name, std::size_t value)
    {
        Member(name, static_cast<int64_t>(value));
    }

    const std::string& Text() const { return out_; }

  private:
    void BeforeValue();

    std::string out_;
    std::vector<bool> empty_; // per open container: nothing written into it yet
    bool afterKey_ = false;
};
