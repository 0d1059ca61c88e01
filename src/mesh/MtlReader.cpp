// Wavefront MTL reader: the file is a stream of words; keywords (any case) act on the
// current material, every other word is skipped.
//
// Names longer than 255 characters are cut to fit their field. The image file names of
// map_Kd and map_Bump are paths and are kept whole: a cut path would name another file.
// The standard map options that suites write before the file name (-bm 0.5, -s 1 1 1, ...)
// are skipped; what follows them is the file name, blanks included.
#include "mesh/MtlReader.h"

#include "base/FileBuffer.h"
#include "mesh/VorNumber.h"
#include "mesh/VorText.h"

#include <cstring>
#include <string>
#include <unordered_map>

namespace {

// A word or line is used as a C string holds it: up to its first NUL byte.
std::string_view UpToNul(std::string_view text)
{
    const auto nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

bool IsOptionNumber(std::string_view word)
{
    if (word.empty()) return false;
    bool digit = false;
    for (const char c : word) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E')
            return false;
    }
    return digit;
}

// The words an option takes: a fixed count, or up to three numbers (-o, -s, -t: u [v [w]]).
// -1 for a word that is no map option.
int OptionArguments(std::string_view word, bool& upToThreeNumbers)
{
    upToThreeNumbers = false;
    static constexpr std::string_view kOneArgument[] = {
        "-blendu", "-blendv", "-bm", "-boost", "-cc", "-clamp", "-imfchan", "-texres"};
    for (const std::string_view option : kOneArgument)
        if (word == option) return 1;
    if (word == "-mm") return 2;
    if (word == "-o" || word == "-s" || word == "-t") {
        upToThreeNumbers = true;
        return 3;
    }
    return -1;
}

// The file name of a map statement's rest of line: the options before it skipped. A line
// without options is returned unchanged.
std::string MapFileName(const std::string& rest)
{
    std::size_t pos = 0;
    const auto skipBlanks = [&] {
        while (pos < rest.size() && (rest[pos] == ' ' || rest[pos] == '\t'))
            ++pos;
    };
    const auto nextWord = [&]() -> std::string_view {
        skipBlanks();
        const std::size_t start = pos;
        while (pos < rest.size() && rest[pos] != ' ' && rest[pos] != '\t')
            ++pos;
        return std::string_view(rest).substr(start, pos - start);
    };
    std::size_t nameStart = 0;
    bool anyOption = false;
    while (true) {
        const std::size_t before = pos;
        bool numbers = false;
        const int arguments = OptionArguments(nextWord(), numbers);
        if (arguments < 0) {
            pos = before;
            break;
        }
        anyOption = true;
        for (int a = 0; a < arguments; ++a) {
            const std::size_t argumentStart = pos;
            const std::string_view argument = nextWord();
            if (argument.empty() || (numbers && a > 0 && !IsOptionNumber(argument))) {
                pos = argumentStart;
                break;
            }
        }
        nameStart = pos;
    }
    if (!anyOption) return rest;
    pos = nameStart;
    skipBlanks();
    return rest.substr(pos);
}

class MtlParser {
  public:
    MtlParser(TVorMaterialList& materials, std::string_view text)
        : materials_(materials), text_(text)
    {
        // A name's first material in the list is the one IndexOf finds.
        for (int32_t i = 0; i < materials_.Count(); ++i)
            index_.emplace(materials_.At(i)->Name, i);
    }

    void Run()
    {
        while (!AtEnd()) {
            const std::string_view word = NextWord();
            if (EqualsIgnoringCase(word, "newmtl")) {
                if (AtEnd()) return;
                const std::string_view name = NextWord();
                std::string fitted = FitField(name);
                const auto known = index_.find(fitted);
                if (known != index_.end()) {
                    current_ = materials_.At(known->second);
                } else {
                    current_ = materials_.NewMaterial(fitted);
                    index_.emplace(std::move(fitted), current_->Index);
                }
            } else if (EqualsIgnoringCase(word, "Ns")) {
                float value = 0.0f;
                if (ScanFloat(text_, pos_, value) && current_ != nullptr)
                    current_->Shininess = value;
            } else if (EqualsIgnoringCase(word, "d")) {
                float value = 0.0f;
                if (ScanFloat(text_, pos_, value) && current_ != nullptr)
                    current_->Dissolve = value;
            } else if (EqualsIgnoringCase(word, "Ka")) {
                ReadColour(current_ != nullptr ? &current_->Ambient : nullptr);
            } else if (EqualsIgnoringCase(word, "Kd")) {
                ReadColour(current_ != nullptr ? &current_->Diffuse : nullptr);
            } else if (EqualsIgnoringCase(word, "Ks")) {
                ReadColour(current_ != nullptr ? &current_->Specular : nullptr);
            } else if (EqualsIgnoringCase(word, "map_Kd")) {
                const std::string rest = MapFileName(RestOfLine());
                if (current_ != nullptr) current_->TextureMap = rest;
            } else if (EqualsIgnoringCase(word, "map_Bump")) {
                const std::string rest = MapFileName(RestOfLine());
                if (current_ != nullptr) current_->BumpMap = rest;
            }
        }
    }

  private:
    // True when only blanks are left.
    bool AtEnd()
    {
        while (pos_ < text_.size() && IsScanBlank(text_[pos_]))
            ++pos_;
        return pos_ == text_.size();
    }

    std::string_view NextWord()
    {
        while (pos_ < text_.size() && IsScanBlank(text_[pos_]))
            ++pos_;
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !IsScanBlank(text_[pos_]))
            ++pos_;
        return UpToNul(text_.substr(start, pos_ - start));
    }

    // "%f %f %f": a number that does not read stays in the stream as the next word.
    void ReadColour(Vec3* colour)
    {
        float rgb[3];
        for (float& value : rgb) {
            if (!ScanFloat(text_, pos_, value)) return;
        }
        if (colour != nullptr) *colour = Vec3{rgb[0], rgb[1], rgb[2]};
    }

    // The rest of the current line without its line end (a CR before the LF goes too), with
    // leading blanks skipped unless the rest is nothing but blanks.
    std::string RestOfLine()
    {
        const std::size_t start = pos_;
        std::size_t end = text_.find('\n', start);
        pos_ = end == std::string_view::npos ? text_.size() : end + 1;
        if (end == std::string_view::npos) {
            end = text_.size();
        } else if (end > start && text_[end - 1] == '\r') {
            --end;
        }
        std::string_view rest = UpToNul(text_.substr(start, end - start));
        const std::size_t first = rest.find_first_not_of(" \t\n");
        if (first != std::string_view::npos) rest.remove_prefix(first);
        return std::string(rest);
    }

    TVorMaterialList& materials_;
    std::string_view text_;
    std::size_t pos_ = 0;
    TVorMaterial* current_ = nullptr;
    // The list's names and their indices: a library of millions of materials reads in linear
    // time.
    std::unordered_map<std::string, int32_t> index_;
};

} // namespace

void ReadMtlText(TVorMaterialList& materials, std::string_view text)
{
    MtlParser(materials, SkipByteOrderMark(text)).Run();
}

bool LoadMtl(TVorMaterialList& materials, const std::string& path)
{
    TFileBuffer buffer;
    if (!buffer.ReadFile(path, kMaxMtlBytes)) return false;
    ReadMtlText(materials, buffer.Text());
    return true;
}
