// Wavefront OBJ reader: one pass over the file's text in memory, line by line.
//
// Faces that name a vertex outside the vertex list do not stop a full read: the object then
// gets no per-vertex face lists and no normals (both would index past the vertex list), and
// the caller's mesh check reports the bad index. Every other outcome is the plain reading of
// the file: a line of more than 999 characters is handled in 999-character pieces, each as a
// line of its own, and text ends at a NUL byte within a line, as a C line buffer reads it.
#include "mesh/ObjReader.h"

#include "mesh/FileBuffer.h"
#include "mesh/VorError.h"
#include "mesh/VorNumber.h"
#include "mesh/VorText.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr std::size_t kLinePiece = 999; // characters per line read, newline included
constexpr int32_t kGrowBy = 1024;
constexpr int kMaxCorners = 100;
// A list counts in int32 and grows in steps: stop well before the count could overflow.
constexpr int32_t kMaxElements = std::numeric_limits<int32_t>::max() - 2 * kGrowBy;
// Files up to this size keep their read buffer for the next file (frames come one after
// another and are about the same size).
constexpr std::size_t kKeepBuffer = 64u << 20;
// Files are read and parsed in blocks of this size (large enough that the reads cost
// nothing, small enough to be reused).
constexpr std::size_t kReadBlock = 16u << 20;

bool IsScanBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool StartsWith(std::string_view line, std::string_view prefix)
{
    return line.size() >= prefix.size() &&
           std::memcmp(line.data(), prefix.data(), prefix.size()) == 0;
}

// "%s": skips blanks, then a run of non-blank characters; a NUL ends the text.
std::string_view ReadWord(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsScanBlank(text[i]))
        ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != '\0' && !IsScanBlank(text[j]))
        ++j;
    return text.substr(i, j - i);
}

int32_t ZeroBased(int32_t index)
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

// SetAt(i, value, kGrowBy) for the next element i, without the index check of At: growth
// makes i a valid index.
template <typename T> inline void Store(TVorElementList<T>& list, int32_t i, const T& value)
{
    while (i >= list.Count())
        list.SetCount(list.Count() + kGrowBy);
    list.Data()[i] = value;
}

class ObjParser {
  public:
    ObjParser(TVorMesh& mesh, TVorMeshObject& object, bool verticesOnly)
        : mesh_(mesh), object_(object), verticesOnly_(verticesOnly)
    {
    }

    // Parses the lines of text and returns how many of its bytes were used. Unless final,
    // text may stop inside a line: the line's unread part is left, except the 999-character
    // pieces already known whole (the character after each is there and is no newline, so
    // neither the line's end nor a CR before it falls inside them).
    std::size_t ParseBlock(std::string_view text, bool final)
    {
        const char* const begin = text.data();
        const char* p = begin;
        const char* const end = p + text.size();
        while (p < end) {
            const auto* newline =
                static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (newline == nullptr && !final) {
                std::size_t at = 0;
                while (p + at + kLinePiece < end) {
                    ParseLine({p + at, kLinePiece});
                    at += kLinePiece;
                }
                return static_cast<std::size_t>(p + at - begin);
            }
            const char* contentEnd = newline != nullptr ? newline : end;
            // Windows text mode: the CR of a CR LF pair is not part of the line.
            if (newline != nullptr && contentEnd > p && contentEnd[-1] == '\r') --contentEnd;
            const auto length = static_cast<std::size_t>(contentEnd - p);
            const std::size_t withNewline = length + (newline != nullptr ? 1 : 0);
            if (withNewline <= kLinePiece) {
                ParseLine({p, length});
            } else {
                for (std::size_t at = 0; at < withNewline; at += kLinePiece) {
                    const std::size_t stop = std::min(at + kLinePiece, length);
                    ParseLine({p + std::min(at, length), stop > at ? stop - at : 0});
                }
            }
            p = newline != nullptr ? newline + 1 : end;
        }
        return text.size();
    }

    // Puts the materials and the library the text named into the mesh (kept back until the
    // text is known to be whole, so a file that fails to read leaves the mesh as it was).
    void CommitMaterials()
    {
        for (const std::string& name : newMaterials_)
            mesh_.Materials.NewMaterial(name);
        newMaterials_.clear();
        if (library_) mesh_.MaterialLibrary = std::move(*library_);
        library_.reset();
    }

    void Finish()
    {
        if (nv_ == 0) {
            object_.Vertices.SetCount(0);
            object_.Maps.SetCount(0);
            object_.Faces.SetCount(0);
            const char* message = "This OBJ file has no vertices!";
            std::printf("Exception: %s\n", message);
            std::fflush(stdout);
            throw TVorError(message);
        }
        object_.Vertices.SetCount(nv_);
        object_.ComputeBounds();
        if (verticesOnly_) return;
        object_.Maps.SetCount(nt_);
        object_.Faces.SetCount(nf_);
        if (AllCornersValid()) object_.ComputeNormals(object_);
    }

  private:
    void ParseLine(std::string_view line)
    {
        if (line.size() < 2) return;
        if (line[0] == 'v' && line[1] == ' ') {
            ParseVertex(line.substr(2));
            return;
        }
        if (verticesOnly_) return;
        if (StartsWith(line, "vt ")) {
            ParseTexVertex(line.substr(3));
        } else if (StartsWith(line, "f ")) {
            ParseFace(line.substr(2));
        } else if (StartsWith(line, "fo ")) {
            ParseFace(line.substr(3));
        } else if (StartsWith(line, "usemtl ")) {
            ParseUseMaterial(line.substr(7));
        } else if (StartsWith(line, "mtllib")) {
            const std::string_view word = ReadWord(line.substr(6));
            if (!word.empty()) library_ = std::string(word);
        }
    }

    // "%f %f %f": numbers stop at the first one that does not read; missing ones are 0.
    void ParseVertex(std::string_view text)
    {
        float xyz[3] = {0.0f, 0.0f, 0.0f};
        const char* p = text.data();
        const char* const end = p + text.size();
        for (float& value : xyz) {
            if (!ReadFloat(p, end, value)) break;
        }
        CheckRoom(nv_);
        Store(object_.Vertices, nv_, Vec3{xyz[0], xyz[1], xyz[2]});
        ++nv_;
    }

    void ParseTexVertex(std::string_view text)
    {
        float uv[2] = {0.0f, 0.0f};
        const char* p = text.data();
        const char* const end = p + text.size();
        for (float& value : uv) {
            if (!ReadFloat(p, end, value)) break;
        }
        CheckRoom(nt_);
        Store(object_.Maps, nt_, TVorMap{uv[0], uv[1]});
        ++nt_;
    }

    // Triangles go to the face list as their corners are read (a fan around the first
    // corner); a token that reads as no corner takes back those of its line.
    void ParseFace(std::string_view text)
    {
        const char* p = text.data();
        const char* const end = p + text.size();
        const int32_t firstFace = nf_;
        const int32_t countBefore = object_.Faces.Count();
        bool full = false; // the list ran out of room on this line
        Corner first{};
        Corner previous{};
        for (int k = 0; k < kMaxCorners; ++k) {
            while (p < end && (*p == ' ' || *p == '\t'))
                ++p;
            if (p == end || *p == '\0') break;
            // The number scanners never step over a space, tab or NUL: they stay in the token,
            // and the rest of it (a normal index) is skipped.
            Corner corner;
            if (!ParseCorner(p, end, corner)) {
                TakeBackFaces(firstFace, countBefore);
                return;
            }
            if (k == 0) {
                first = corner;
            } else if (k >= 2 && !full) {
                if (nf_ >= kMaxElements) {
                    full = true;
                } else {
                    TVorFace face;
                    face.VertexIndex[0] = first.vertex;
                    face.VertexIndex[1] = previous.vertex;
                    face.VertexIndex[2] = corner.vertex;
                    face.TexVertexIndex[0] = first.texture;
                    face.TexVertexIndex[1] = previous.texture;
                    face.TexVertexIndex[2] = corner.texture;
                    face.MaterialIndex = material_;
                    Store(object_.Faces, nf_, face);
                    ++nf_;
                }
            }
            previous = corner;
            while (p < end && *p != ' ' && *p != '\t' && *p != '\0')
                ++p;
        }
        if (full) CheckRoom(nf_);
    }

    // The list as it was before the line: the stored faces back to the zeros of unused room,
    // the count back to where it stood.
    void TakeBackFaces(int32_t firstFace, int32_t countBefore)
    {
        if (nf_ == firstFace) return;
        std::memset(static_cast<void*>(object_.Faces.Data() + firstFace), 0,
                    static_cast<std::size_t>(nf_ - firstFace) * sizeof(TVorFace));
        nf_ = firstFace;
        if (object_.Faces.Count() != countBefore) object_.Faces.SetCount(countBefore);
    }

    void ParseUseMaterial(std::string_view text)
    {
        const std::string_view word = ReadWord(text);
        if (word.empty()) return;
        std::string name = FitField(word);
        // Only this reader changes the list while it reads, so a name's index stays what the
        // list's IndexOf gave; the map keeps files with thousands of materials linear.
        const auto known = materialIndex_.find(name);
        if (known != materialIndex_.end()) {
            material_ = known->second;
            return;
        }
        // A name first seen here is not in the list before this text: the list holds only
        // names known before, and the new ones are added in order by CommitMaterials.
        material_ = mesh_.Materials.IndexOf(name);
        if (material_ == -1) {
            material_ = mesh_.Materials.Count() + static_cast<int32_t>(newMaterials_.size());
            newMaterials_.push_back(name);
        }
        materialIndex_.emplace(std::move(name), material_);
    }

    static void CheckRoom(int32_t count)
    {
        if (count >= kMaxElements)
            throw TVorError("The OBJ file holds more elements than a list can take");
    }

    bool AllCornersValid() const
    {
        const TVorFace* face = object_.Faces.Data();
        for (int32_t f = 0; f < nf_; ++f) {
            for (const int32_t v : face[f].VertexIndex) {
                if (v < 0 || v >= nv_) return false;
            }
        }
        return true;
    }

    TVorMesh& mesh_;
    TVorMeshObject& object_;
    const bool verticesOnly_;
    int32_t material_ = -1;
    std::unordered_map<std::string, int32_t> materialIndex_;
    std::vector<std::string> newMaterials_;
    std::optional<std::string> library_;
    int32_t nv_ = 0;
    int32_t nt_ = 0;
    int32_t nf_ = 0;
};

} // namespace

void ReadObjText(TVorMesh& mesh, std::string_view text, bool verticesOnly)
{
    TVorMeshObject& object = *mesh.AddObject("Default");
    ObjParser parser(mesh, object, verticesOnly);
    try {
        parser.ParseBlock(text, true);
    } catch (...) {
        parser.CommitMaterials();
        throw;
    }
    parser.CommitMaterials();
    parser.Finish();
}

bool TVorMesh::LoadObj(const std::string& path, bool verticesOnly)
{
    // The file is parsed block by block as it is read: one reused block instead of fresh
    // memory for the whole file. A file that fails to read leaves the mesh as it was, as if
    // the whole file had been read before parsing.
    thread_local TFileBuffer buffer;
    const std::size_t objectCount = Objects.size();
    const std::string previousName = FileName;
    std::optional<ObjParser> parser;
    std::string readError;
    TFileBuffer::BlockRead read = TFileBuffer::BlockRead::NotOpened;
    try {
        read = buffer.ReadFileInBlocks(
            path, kReadBlock,
            [&](std::string_view text, bool final) {
                if (!parser) { // the file reads: the mesh takes its name and an object
                    FileName = path;
                    parser.emplace(*this, *AddObject("Default"), verticesOnly);
                }
                return parser->ParseBlock(text, final);
            },
            readError);
    } catch (...) {
        buffer.Shrink(kKeepBuffer);
        if (parser) parser->CommitMaterials(); // what a one-pass read leaves
        throw;
    }
    buffer.Shrink(kKeepBuffer);
    if (read == TFileBuffer::BlockRead::NotOpened) return false;
    if (read == TFileBuffer::BlockRead::ReadFailed) {
        if (parser) {
            Objects.erase(Objects.begin() + static_cast<std::ptrdiff_t>(objectCount),
                          Objects.end());
            FileName = previousName;
        }
        throw TVorError(readError);
    }
    parser->CommitMaterials();
    parser->Finish();
    return true;
}
