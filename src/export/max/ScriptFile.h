#pragma once
// The MAXScript output: a text file whose lines end in CR LF, written through one large buffer
// (a script may hold a line per face). Pieces are appended with Put(); every "\n" in a text
// piece becomes CR LF. Numbers are printed without consulting the locale.
//
// The file is written under a temporary name (TAtomicFile) and takes its name only when the
// caller commits File(), with the other files of its export. Without Open the script stays in
// memory, which the tests read back with Text().
#include "base/AtomicFile.h"
#include "base/NumberFormat.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

// "%f" (fixed, six decimals) of a value, by AppendFixed6; a NaN or an infinity is written as
// 0.000000, since MAXScript cannot read either.
struct Fixed6 {
    double Value;
};
// A text placed inside a MAXScript string literal: escaped so MAXScript reads it back unchanged.
struct MaxString {
    std::string_view Text;
};

// Appends text escaped for a MAXScript string literal: backslash and double quote get a
// backslash, CR, LF and tab become \r, \n and \t, other control characters are dropped (they
// have no escape in the package's older versions and no business in a name).
void AppendMaxStringEscaped(std::string& out, std::string_view text);

class TScriptFile {
  public:
    TScriptFile() = default; // in memory
    ~TScriptFile();          // a script never committed leaves no file
    TScriptFile(const TScriptFile&) = delete;
    TScriptFile& operator=(const TScriptFile&) = delete;

    // Makes the temporary file of path; throws TVorError(cannotCreate + ": " + reason) when it
    // cannot be made.
    void Open(const std::string& path, const std::string& cannotCreate);
    // Writes out what is buffered and closes the temporary file; throws TVorError naming the
    // file and the reason when the bytes could not all be written.
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    // The file to commit after Close (null in memory).
    TAtomicFile* File() { return file_.get(); }

    template <typename... Pieces> void Put(const Pieces&... pieces)
    {
        (Append(pieces), ...);
        if (file_ && buffer_.size() >= kFlushSize) Flush();
    }

    // Everything written so far (in-memory scripts hold all of it).
    const std::string& Text() const { return buffer_; }

  private:
    static constexpr std::size_t kFlushSize = 1 << 20;

    void Append(std::string_view text);
    void Append(const char* text) { Append(std::string_view(text)); }
    void Append(const std::string& text) { Append(std::string_view(text)); }
    void Append(Fixed6 number) { AppendFixed6(buffer_, number.Value); }
    void Append(MaxString text) { AppendMaxStringEscaped(buffer_, text.Text); }
    template <typename Int>
    requires std::is_integral_v<Int>
    void Append(Int value) { AppendInteger(buffer_, static_cast<int64_t>(value)); }
    void Flush();

    std::string buffer_;
    std::unique_ptr<TAtomicFile> file_;
};
