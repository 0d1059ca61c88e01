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

#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr std::size_t kLinePiece = 999; // characters per line read, newline included
constexpr int32_t kGrowBy = 1024;
constexpr int kMaxCorners = 100;
// A list counts in int32 and grows in steps: stop well before the count could overflow.
constexpr int32_t kMaxElements = std::numeric_limits<int32_t>::max() - 2 * kGrowBy;
// Files up to this size keep their read buffer for the next file (frames come one after
// another and are about the same size).
constexpr std::size_t kKeepBuffer = 256u << 20;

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

struct Corner {
    int32_t vertex;
    int32_t texture;
};

// One corner token in the forms v/t/n, v//n, v/t, v (tried in that order). Every form starts
// with the vertex; only v/t/n and v/t carry a texture vertex, and both read it right after
// the first slash, so the forms reduce to: a texture index when one reads after "v/".
bool ParseCorner(std::string_view token, Corner& corner)
{
    std::size_t pos = 0;
    int32_t v = 0;
    if (!ScanInt(token, pos, v)) return false;
    corner.vertex = ZeroBased(v);
    corner.texture = -1;
    if (pos < token.size() && token[pos] == '/') {
        std::size_t q = pos + 1;
        int32_t t = 0;
        if (ScanInt(token, q, t)) corner.texture = ZeroBased(t);
    }
    return true;
}

class ObjParser {
  public:
    ObjParser(TVorMesh& mesh, TVorMeshObject& object, bool verticesOnly)
        : mesh_(mesh), object_(object), verticesOnly_(verticesOnly)
    {
    }

    void ParseText(std::string_view text)
    {
        const char* p = text.data();
        const char* const end = p + text.size();
        while (p < end) {
            const auto* newline =
                static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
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
            if (!word.empty()) mesh_.MaterialLibrary = std::string(word);
        }
    }

    // "%f %f %f": numbers stop at the first one that does not read; missing ones are 0.
    void ParseVertex(std::string_view text)
    {
        float xyz[3] = {0.0f, 0.0f, 0.0f};
        std::size_t pos = 0;
        for (float& value : xyz) {
            if (!ScanFloat(text, pos, value)) break;
        }
        CheckRoom(nv_);
        object_.Vertices.SetAt(nv_, Vec3{xyz[0], xyz[1], xyz[2]}, kGrowBy);
        ++nv_;
    }

    void ParseTexVertex(std::string_view text)
    {
        float uv[2] = {0.0f, 0.0f};
        std::size_t pos = 0;
        for (float& value : uv) {
            if (!ScanFloat(text, pos, value)) break;
        }
        CheckRoom(nt_);
        object_.Maps.SetAt(nt_, TVorMap{uv[0], uv[1]}, kGrowBy);
        ++nt_;
    }

    void ParseFace(std::string_view text)
    {
        Corner corners[kMaxCorners];
        int k = 0;
        std::size_t i = 0;
        while (k < kMaxCorners) {
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
                ++i;
            if (i == text.size() || text[i] == '\0') break;
            std::size_t j = i;
            while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != '\0')
                ++j;
            if (!ParseCorner(text.substr(i, j - i), corners[k])) return;
            ++k;
            i = j;
        }
        for (int j = 0; j + 2 < k; ++j) {
            TVorFace face;
            const Corner* c[3] = {&corners[0], &corners[j + 1], &corners[j + 2]};
            for (int n = 0; n < 3; ++n) {
                face.VertexIndex[n] = c[n]->vertex;
                face.TexVertexIndex[n] = c[n]->texture;
            }
            face.MaterialIndex = material_;
            CheckRoom(nf_);
            object_.Faces.SetAt(nf_, face, kGrowBy);
            ++nf_;
        }
    }

    void ParseUseMaterial(std::string_view text)
    {
        const std::string_view word = ReadWord(text);
        if (word.empty()) return;
        const std::string name = FitField(word);
        material_ = mesh_.Materials.IndexOf(name);
        if (material_ == -1) material_ = mesh_.Materials.NewMaterial(name)->Index;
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
    int32_t nv_ = 0;
    int32_t nt_ = 0;
    int32_t nf_ = 0;
};

} // namespace

void ReadObjText(TVorMesh& mesh, std::string_view text, bool verticesOnly)
{
    TVorMeshObject& object = *mesh.AddObject("Default");
    ObjParser parser(mesh, object, verticesOnly);
    parser.ParseText(text);
    parser.Finish();
}

bool TVorMesh::LoadObj(const std::string& path, bool verticesOnly)
{
    thread_local TFileBuffer buffer;
    if (!buffer.ReadFile(path)) return false;
    FileName = path;
    try {
        ReadObjText(*this, buffer.Text(), verticesOnly);
    } catch (...) {
        buffer.Shrink(kKeepBuffer);
        throw;
    }
    buffer.Shrink(kKeepBuffer);
    return true;
}
