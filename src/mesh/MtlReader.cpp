// Wavefront MTL reader: the file is a stream of words; keywords (any case) act on the
// current material, every other word is skipped.
//
// Names longer than 255 characters are cut to fit their field. The image file names of
// map_Kd and map_Bump are paths and are kept whole: a cut path would name another file.
#include "mesh/MtlReader.h"

#include "mesh/FileBuffer.h"
#include "mesh/VorNumber.h"
#include "mesh/VorText.h"

#include <cstring>

namespace {

bool IsScanBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A word or line is used as a C string holds it: up to its first NUL byte.
std::string_view UpToNul(std::string_view text)
{
    const auto nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

class MtlParser {
  public:
    MtlParser(TVorMaterialList& materials, std::string_view text)
        : materials_(materials), text_(text)
    {
    }

    void Run()
    {
        while (!AtEnd()) {
            const std::string_view word = NextWord();
            if (EqualsIgnoringCase(word, "newmtl")) {
                if (AtEnd()) return;
                const std::string_view name = NextWord();
                const std::string fitted = FitField(name);
                const int32_t index = materials_.IndexOf(fitted);
                current_ = index >= 0 ? materials_.At(index) : materials_.NewMaterial(fitted);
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
                const std::string rest = RestOfLine();
                if (current_ != nullptr) current_->TextureMap = rest;
            } else if (EqualsIgnoringCase(word, "map_Bump")) {
                const std::string rest = RestOfLine();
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
};

} // namespace

void ReadMtlText(TVorMaterialList& materials, std::string_view text)
{
    MtlParser(materials, text).Run();
}

bool LoadMtl(TVorMaterialList& materials, const std::string& path)
{
    TFileBuffer buffer;
    if (!buffer.ReadFile(path)) return false;
    ReadMtlText(materials, buffer.Text());
    return true;
}
