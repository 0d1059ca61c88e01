#pragma once
// The line-level pieces of the OBJ reader, shared by the one-pass reader and the parallel one
// so both read every line alike: how text splits into lines, the prefix and word tests, and
// the number and corner scanners (exactly what ScanFloat and ScanInt read, on a short path
// for the common forms).
#include "base/VorError.h"
#include "mesh/VorMesh.h"
#include "mesh/VorNumber.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The materials the usemtl lines of one text name, in the order the lines come: a name already
// in the mesh's list keeps its index, a new one gets the next index and joins the list only on
// Commit (with the last mtllib name), so a read that fails leaves the list as it was.
class TObjMaterialNames {
  public:
    explicit TObjMaterialNames(TVorMesh& mesh) : mesh_(mesh) {}
    // The material index of a usemtl line's (non-empty) word.
    int32_t Use(std::string_view word);
    void SetLibrary(std::string_view word);
    void Commit();

  private:
    TVorMesh& mesh_;
    std::unordered_map<std::string, int32_t> index_;
    std::vector<std::string> newMaterials_;
    std::optional<std::string> library_;
};

namespace obj_text {

constexpr std::size_t kLinePiece = 999; // characters per line read, newline included
// The longest line (newline not counted) that comes as one piece with its newline.
constexpr std::size_t kLongestWholeLine = kLinePiece - 1;
constexpr int32_t kGrowBy = 1024;
// A list counts in int32 and grows in steps: stop well before the count could overflow.
constexpr int32_t kMaxElements = std::numeric_limits<int32_t>::max() - 2 * kGrowBy;

inline bool StartsWith(std::string_view line, std::string_view prefix)
{
    return line.size() >= prefix.size() &&
           std::memcmp(line.data(), prefix.data(), prefix.size()) == 0;
}

// "%s": skips blanks, then a run of non-blank characters; a NUL ends the text.
inline std::string_view ReadWord(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsScanBlank(text[i]))
        ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != '\0' && !IsScanBlank(text[j]))
        ++j;
    return text.substr(i, j - i);
}

inline int32_t ZeroBased(int32_t index)
{
    return index == std::numeric_limits<int32_t>::min() ? index : index - 1;
}

// The number scanners below are inlined into the line loop; they read exactly what ScanFloat
// and ScanInt read and fall back to them for the rare forms.

// Number and value of the decimal digits at p when there are fewer than 8 of them (one
// branch-free step instead of a loop whose exit the processor cannot predict); 8 means
// "8 or more", value then not set.
inline int LeadingDigits(const char* p, const char* end, int64_t& value)
{
    if (std::endian::native != std::endian::little || end - p < 8) {
        int n = 0;
        int64_t v = 0;
        while (n < 8 && p + n < end && static_cast<unsigned char>(p[n] - '0') < 10) {
            v = v * 10 + (p[n++] - '0');
        }
        if (n < 8) value = v;
        return n;
    } else {
        uint64_t word = 0;
        std::memcpy(&word, p, sizeof word);
        // The lowest flagged byte is the first non-digit; digits before it flag nothing.
        const uint64_t flags =
            ((word + 0x4646464646464646u) | (word - 0x3030303030303030u)) & 0x8080808080808080u;
        if (flags == 0) return 8;
        const int n = std::countr_zero(flags) / 8;
        if (n == 0) return 0;
        uint64_t digits = (word - 0x3030303030303030u) << (64 - 8 * n);
        digits = digits * 10 + (digits >> 8);
        digits = (((digits & 0x000000FF000000FFu) * 0x000F424000000064u) +
                  (((digits >> 16) & 0x000000FF000000FFu) * 0x0000271000000001u)) >>
                 32;
        value = static_cast<int64_t>(digits);
        return n;
    }
}

// The common "[-]digits[.digits]" with fewer than 8 digits on either side of the point and a
// mantissa of at most 2^24: the mantissa and the power of ten are exact floats, so their
// quotient is the correctly rounded value, the one fast_float gives. Anything else
// (exponent, more digits) is left to the general path.
inline bool ReadShortDecimal(const char*& p, const char* end, float& value)
{
    static constexpr int64_t kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
    const char* q = p;
    const bool negative = q < end && *q == '-';
    if (negative) ++q;
    int64_t whole = 0;
    const int wholeDigits = LeadingDigits(q, end, whole);
    if (wholeDigits == 0 || wholeDigits == 8) return false;
    q += wholeDigits;
    int64_t fraction = 0;
    int decimals = 0;
    if (q < end && *q == '.') {
        decimals = LeadingDigits(q + 1, end, fraction);
        if (decimals == 0 || decimals == 8) return false;
        q += 1 + decimals;
    }
    if (q < end && (*q == 'e' || *q == 'E')) return false;
    const int64_t mantissa = whole * kScale[decimals] + fraction;
    if (mantissa > (int64_t{1} << 24)) return false;
    const float magnitude = static_cast<float>(mantissa) / kPowers[decimals];
    value = negative ? -magnitude : magnitude;
    p = q;
    return true;
}

// "%f" from p: on success p moves past the number.
inline bool ReadFloat(const char*& p, const char* end, float& value)
{
    while (p < end && IsScanBlank(*p))
        ++p;
    const char* q = p < end && *p == '-' ? p + 1 : p;
    if (p == end || *p == '+' || (end - q >= 2 && q[0] == '0' && (q[1] == 'x' || q[1] == 'X'))) {
        // A plus sign or a hexadecimal number: the general scanner.
        std::string_view rest(p, static_cast<std::size_t>(end - p));
        std::size_t pos = 0;
        if (!ScanFloat(rest, pos, value)) return false;
        p += pos;
        return true;
    }
    if (ReadShortDecimal(p, end, value)) return true;
    const auto result = fast_float::from_chars(p, end, value);
    if (result.ptr == p) return false;
    p = result.ptr;
    return true;
}

// "%d" inside a corner token: the token ends at a space or tab, so only the other blanks
// can precede the number. Saturates like ScanInt.
inline bool ReadIndex(const char*& p, const char* end, int32_t& value)
{
    const char* q = p;
    while (q < end && (*q == '\r' || *q == '\n' || *q == '\v' || *q == '\f'))
        ++q;
    bool negative = false;
    if (q < end && (*q == '+' || *q == '-')) {
        negative = *q == '-';
        ++q;
    }
    const char* const digits = q;
    int64_t magnitude = 0;
    const int count = LeadingDigits(q, end, magnitude);
    if (count < 8) {
        q += count;
    } else {
        while (q < end && static_cast<unsigned char>(*q - '0') < 10) {
            if (magnitude <= int64_t{1} << 31) magnitude = magnitude * 10 + (*q - '0');
            ++q;
        }
    }
    if (q == digits) return false;
    const int64_t v = negative ? -magnitude : magnitude;
    value = static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                     std::numeric_limits<int32_t>::max()));
    p = q;
    return true;
}

// ReadIndex for the common case first: 1 to 7 plain digits (one branch-free step);
// everything else goes to ReadIndex from the start.
inline bool ReadCornerIndex(const char*& p, const char* end, int32_t& value)
{
    int64_t v = 0;
    const int count = LeadingDigits(p, end, v);
    if (count > 0 && count < 8) {
        value = static_cast<int32_t>(v);
        p += count;
        return true;
    }
    return ReadIndex(p, end, value);
}

struct Corner {
    int32_t vertex;
    int32_t texture;
};

// A face line's polygon as triangles: a fan around its first corner, corner k (from 2)
// closing the triangle (first, k - 1, k).
constexpr int64_t FanTriangleCount(int64_t corners)
{
    return corners >= 3 ? corners - 2 : 0;
}
inline TVorFace FanTriangle(const Corner& first, const Corner& previous, const Corner& corner,
                            int32_t material)
{
    TVorFace face;
    face.VertexIndex[0] = first.vertex;
    face.VertexIndex[1] = previous.vertex;
    face.VertexIndex[2] = corner.vertex;
    face.TexVertexIndex[0] = first.texture;
    face.TexVertexIndex[1] = previous.texture;
    face.TexVertexIndex[2] = corner.texture;
    face.MaterialIndex = material;
    return face;
}

// One corner token in the forms v/t/n, v//n, v/t, v (tried in that order). Every form starts
// with the vertex; only v/t/n and v/t carry a texture vertex, and both read it right after
// the first slash, so the forms reduce to: a texture index when one reads after "v/".
// On success p is just past the numbers read, still inside the token.
inline bool ParseCorner(const char*& p, const char* end, Corner& corner)
{
    int32_t v = 0;
    if (!ReadCornerIndex(p, end, v)) return false;
    corner.vertex = ZeroBased(v);
    corner.texture = -1;
    if (p < end && *p == '/') {
        ++p;
        int32_t t = 0;
        if (ReadCornerIndex(p, end, t)) corner.texture = ZeroBased(t);
    }
    return true;
}

// The triangles a face line's text adds: a fan over all its corners, none when one of them
// reads as no corner. A token that starts with a digit always reads.
inline int64_t CountFaceTriangles(std::string_view text)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    int64_t corners = 0;
    for (;; ++corners) {
        while (p < end && (*p == ' ' || *p == '\t'))
            ++p;
        if (p == end || *p == '\0') break;
        if (static_cast<unsigned char>(*p - '0') >= 10) {
            const char* q = p;
            Corner corner;
            if (!ParseCorner(q, end, corner)) return 0;
        }
        while (p < end && *p != ' ' && *p != '\t' && *p != '\0')
            ++p;
    }
    return FanTriangleCount(corners);
}

// Blanks that may stand before a line's keyword and between it and the rest.
inline bool IsLineBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The line from p without the blanks before its keyword.
inline const char* SkipLineBlanks(const char* p, const char* end)
{
    while (p < end && IsLineBlank(*p))
        ++p;
    return p;
}

// True when the line from p (to end or beyond) is a face line: "f" or "fo", then a blank.
inline bool IsFaceLine(const char* p, const char* end)
{
    p = SkipLineBlanks(p, end);
    if (p == end || *p != 'f') return false;
    ++p;
    if (p < end && *p == 'o') ++p;
    return p < end && IsLineBlank(*p);
}

// Calls line(piece) for each line of text in order: a line ends at LF, the CR of a CR LF pair
// is not part of it (Windows text mode), and a line of more than 999 characters (its newline
// included) comes as 999-character pieces, each a line of its own, except a face line, which
// comes whole (a polygon of many corners is not cut). Unless final, text may stop inside a
// line: the line's unread part is left, except the pieces already known whole (the character
// after each is there and is no newline, so neither the line's end nor a CR before it falls
// inside them); a face line is left whole. Returns how many bytes of text were used.
template <typename LineFn>
inline std::size_t ForEachLine(std::string_view text, bool final, LineFn&& line)
{
    const char* const begin = text.data();
    const char* p = begin;
    const char* const end = p + text.size();
    while (p < end) {
        const auto* newline =
            static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (newline == nullptr && !final) {
            if (static_cast<std::size_t>(end - p) > kLinePiece && IsFaceLine(p, end))
                return static_cast<std::size_t>(p - begin);
            std::size_t at = 0;
            while (p + at + kLinePiece < end) {
                line(std::string_view{p + at, kLinePiece});
                at += kLinePiece;
            }
            return static_cast<std::size_t>(p + at - begin);
        }
        const char* contentEnd = newline != nullptr ? newline : end;
        if (newline != nullptr && contentEnd > p && contentEnd[-1] == '\r') --contentEnd;
        const auto length = static_cast<std::size_t>(contentEnd - p);
        const std::size_t withNewline = length + (newline != nullptr ? 1 : 0);
        if (withNewline <= kLinePiece || IsFaceLine(p, contentEnd)) {
            line(std::string_view{p, length});
        } else {
            for (std::size_t at = 0; at < withNewline; at += kLinePiece) {
                const std::size_t stop = std::min(at + kLinePiece, length);
                line(std::string_view{p + std::min(at, length), stop > at ? stop - at : 0});
            }
        }
        p = newline != nullptr ? newline + 1 : end;
    }
    return text.size();
}

enum class LineKind { Other, Vertex, TexVertex, Face, UseMaterial, Library };

// True when line starts with keyword and a blank; rest is then the text after the keyword.
inline bool IsKeyword(std::string_view line, std::string_view keyword, std::string_view& rest)
{
    if (line.size() <= keyword.size() || !IsLineBlank(line[keyword.size()]) ||
        !StartsWith(line, keyword))
        return false;
    rest = line.substr(keyword.size() + 1);
    return true;
}

// What a line (or 999-character piece) is to the reader, and in rest the text after its
// keyword. Blanks before the keyword are skipped, and a space or a tab ends it. A
// vertices-only read sees only vertex lines.
inline LineKind ClassifyLine(std::string_view line, bool verticesOnly, std::string_view& rest)
{
    if (line.size() < 2) return LineKind::Other;
    if (IsLineBlank(line[0])) {
        line.remove_prefix(static_cast<std::size_t>(
            SkipLineBlanks(line.data(), line.data() + line.size()) - line.data()));
        if (line.size() < 2) return LineKind::Other;
    }
    if (line[0] == 'v' && IsLineBlank(line[1])) {
        rest = line.substr(2);
        return LineKind::Vertex;
    }
    if (verticesOnly) return LineKind::Other;
    if (IsKeyword(line, "vt", rest)) return LineKind::TexVertex;
    if (IsKeyword(line, "f", rest)) return LineKind::Face;
    if (IsKeyword(line, "fo", rest)) return LineKind::Face;
    if (IsKeyword(line, "usemtl", rest)) return LineKind::UseMaterial;
    if (StartsWith(line, "mtllib")) {
        rest = line.substr(6);
        return LineKind::Library;
    }
    return LineKind::Other;
}

// "%f %f ...": up to count numbers, stopping at the first one that does not read; the
// values not read keep what they hold.
inline void ReadFloats(std::string_view text, float* values, int count)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    for (int k = 0; k < count; ++k) {
        if (!ReadFloat(p, end, values[k])) break;
    }
}

// The reader's errors that the caller completes with what it knows (the file, the line).
inline constexpr const char* kNoVertices = "This OBJ file has no vertices!";
struct TObjNoVertices : TVorError {
    TObjNoVertices() : TVorError(kNoVertices) {}
};
// A vertex with a NaN or infinite coordinate (also one too large for a float32): vertex is
// its index among the vertex lines, line its line in the text (1-based) once known, 0 before.
struct TObjNonFiniteVertex : TVorError {
    TObjNonFiniteVertex(int32_t vertex, int64_t line, std::string lineText,
                        const std::string& file);
    int32_t vertex;
    int64_t line;
    std::string lineText;
};

// Finds the line that holds the element of a given index of one kind (a vertex of the "v"
// lines, a triangle of the face lines) in text handed over in blocks, as ForEachLine hands the
// reader its lines (a 999-character piece that starts like such a line is one, as the reader
// takes it).
class TElementLineFinder {
  public:
    TElementLineFinder(LineKind kind, int64_t element) : kind_(kind), wanted_(element) {}
    // Takes the next text; returns how many bytes were used (see ForEachLine).
    std::size_t Feed(std::string_view text, bool final);
    bool Found() const { return found_; }
    int64_t Line() const { return foundLine_; }
    const std::string& LineText() const { return lineText_; }

  private:
    LineKind kind_;
    int64_t wanted_;
    int64_t seen_ = 0;
    int64_t line_ = 1;
    bool atStart_ = true;
    bool found_ = false;
    int64_t foundLine_ = 0;
    std::string lineText_;
};

// The error for vertex of text (the whole text a reader read), its line found.
TObjNonFiniteVertex NonFiniteVertexIn(std::string_view text, int32_t vertex,
                                      const std::string& file);

// The no-vertices error of file, "FILE: This OBJ file has no vertices!"; for text ("") the
// reader's own error after its diagnostic line "Exception: ..." on standard error (standard
// output carries a command's answer only).
[[noreturn]] void ThrowNoVertices(const std::string& file);

// ReadObjTextParallel with the reader's own errors (TObjNoVertices, TObjNonFiniteVertex
// without its line), for a caller that completes them.
void ReadTextParallel(TVorMesh& mesh, std::string_view text, bool verticesOnly,
                      std::size_t minBlockBytes, TObjNormals normals);

// Reads text's lines into object with the one-pass reader (ReadObjText without adding the
// object).
void ReadLinesInto(TVorMesh& mesh, TVorMeshObject& object, std::string_view text, bool verticesOnly,
                   TObjNormals normals = TObjNormals::Compute);

// The end of a full or vertices-only read once every line is in the object's lists (counts
// nv, nt, nf, the lists holding at least that many): trims the lists, computes the bounds
// and, for a full read whose corners all name a vertex, the face lists and normals unless
// normals is Skip. Throws, lists emptied, TObjNoVertices when nv is 0 and TObjNonFiniteVertex
// (line 0) when a vertex is not finite.
// found, when given, holds what the filling pass already found on the way (no pass of the
// finish's own then).
struct TFillFindings {
    std::optional<int32_t> nonFiniteVertex; // the first vertex that is not finite
    TVorBounds bounds;                      // of all nv vertices
    bool invalidCorner = false;             // a face corner names no vertex
};
void FinishRead(TVorMeshObject& object, int32_t nv, int32_t nt, int32_t nf, bool verticesOnly,
                TObjNormals normals = TObjNormals::Compute, const TFillFindings* found = nullptr);

} // namespace obj_text
