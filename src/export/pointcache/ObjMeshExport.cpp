#include "export/pointcache/ObjMeshExport.h"

#include "base/NumberFormat.h"
#include "export/ChunkWriter.h"
#include "export/TextureSearch.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Longest text of one number: a float's shortest form or a 32-bit count.
constexpr std::size_t kMaxNumber = kMaxShortestFloat;
constexpr std::string_view kHeader = "# Tarvo " TARVO_VERSION_STRING "\n";
// Lines per chunk: about a quarter megabyte of text, many chunks per thread on a large mesh.
constexpr int32_t kChunkLines = 8192;
// Buffers held at a time: a few megabytes whatever the size of the mesh.
constexpr std::size_t kMaxBufferedBytes = std::size_t{16} << 20;

// Shortest text that reads back as the same float, with a dot whatever the locale; a NaN or
// an infinity, which no OBJ reader takes, as 0.
char* PutNumber(char* p, float value)
{
    if (!std::isfinite(value)) value = 0.0f;
    return PutShortest(p, value);
}

char* PutLiteral(char* p, std::string_view text)
{
    for (const char c : text)
        *p++ = c;
    return p;
}

// A name or path on its own line: control characters would end the line or garble it.
void PutTextLine(TChunkBuffer& out, std::string_view keyword, std::string_view text)
{
    char* p = PutLiteral(out.Reserve(keyword.size() + text.size() + 1), keyword);
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) *p++ = c;
    *p++ = '\n';
    out.Advance(p);
}

void PutColour(TChunkBuffer& out, std::string_view keyword, const Vec3& colour)
{
    char* p = PutLiteral(out.Reserve(keyword.size() + 3 * (kMaxNumber + 1) + 1), keyword);
    for (const float value : {colour.x, colour.y, colour.z}) {
        *p++ = ' ';
        p = PutNumber(p, value);
    }
    *p++ = '\n';
    out.Advance(p);
}

void PutValue(TChunkBuffer& out, std::string_view keyword, float value)
{
    char* p = PutLiteral(out.Reserve(keyword.size() + kMaxNumber + 1), keyword);
    p = PutNumber(p, value);
    *p++ = '\n';
    out.Advance(p);
}

// Which material the face lines have reached: the one in use, and the first not yet named.
struct MaterialState {
    int32_t current = -1;
    int32_t nextToName = 0; // materials before it have had their usemtl line
};

// The OBJ text cut into chunks that can be formatted each on its own: the header, the v
// lines, the vt lines, the f lines (each chunk knowing the material state it starts in) and
// the usemtl lines of the materials no face uses after the last.
class ObjText {
  public:
    ObjText(const TVorMesh& mesh, std::span<const int32_t> points, float scale,
            const std::string& libraryName)
        : mesh_(mesh), base_(*mesh.Objects.front()), points_(points), scale_(scale),
          libraryName_(libraryName), materialCount_(mesh.Materials.Count()),
          vertexCount_(base_.Vertices.Count()), mapCount_(base_.Maps.Count()),
          faceCount_(base_.Faces.Count())
    {
        // Base vertex index -> 1-based number of its v line, 0 for a vertex not written.
        number_.assign(static_cast<std::size_t>(vertexCount_), 0);
        uint32_t lines = 0;
        for (const int32_t v : points_)
            if (v >= 0 && v < vertexCount_) number_[static_cast<std::size_t>(v)] = ++lines;

        vertexChunks_ = Chunks(static_cast<int64_t>(points_.size()));
        mapChunks_ = Chunks(mapCount_);
        const std::size_t faceChunks = Chunks(faceCount_);
        faceStart_.resize(faceChunks + 1);
        MaterialState state;
        for (std::size_t c = 0; c < faceChunks; ++c) {
            faceStart_[c] = state;
            const int32_t begin = static_cast<int32_t>(c) * kChunkLines;
            const int32_t end = std::min(faceCount_, begin + kChunkLines);
            for (int32_t f = begin; f < end; ++f)
                Advance(state, base_.Faces.Data()[f], nullptr);
        }
        faceStart_[faceChunks] = state;
    }

    std::size_t ChunkCount() const { return 1 + vertexChunks_ + mapChunks_ + faceStart_.size(); }

    void Format(std::size_t chunk, TChunkBuffer& out) const
    {
        if (chunk == 0) return Header(out);
        chunk -= 1;
        if (chunk < vertexChunks_) return VertexLines(chunk, out);
        chunk -= vertexChunks_;
        if (chunk < mapChunks_) return MapLines(chunk, out);
        chunk -= mapChunks_;
        if (chunk + 1 < faceStart_.size()) {
            // One smoothing group over the whole mesh: importers then shade it smooth, as
            // the preview does.
            if (chunk == 0) out.Append("s 1\n", 4);
            return FaceLines(chunk, out);
        }
        // The materials left over, so a reader rebuilds the whole list in the same order.
        MaterialState state = faceStart_.back();
        for (; state.nextToName < materialCount_; ++state.nextToName)
            UseMaterial(state.nextToName, out);
    }

  private:
    static std::size_t Chunks(int64_t lines)
    {
        return static_cast<std::size_t>((lines + kChunkLines - 1) / kChunkLines);
    }

    void Header(TChunkBuffer& out) const
    {
        out.Append(kHeader.data(), kHeader.size());
        if (materialCount_ > 0) PutTextLine(out, "mtllib ", libraryName_);
        PutTextLine(out, "o ", base_.Name.empty() ? std::string_view("Mesh") : base_.Name);
    }

    void VertexLines(std::size_t chunk, TChunkBuffer& out) const
    {
        const std::size_t begin = chunk * kChunkLines;
        const std::size_t end = std::min(points_.size(), begin + kChunkLines);
        const Vec3* vertices = base_.Vertices.Data();
        char* p = out.Reserve((end - begin) * (3 + 3 * (kMaxNumber + 1)));
        for (std::size_t i = begin; i < end; ++i) {
            const int32_t v = points_[i];
            if (v < 0 || v >= vertexCount_) continue;
            *p++ = 'v';
            *p++ = ' ';
            p = PutNumber(p, vertices[v].x * scale_);
            *p++ = ' ';
            p = PutNumber(p, vertices[v].y * scale_);
            *p++ = ' ';
            p = PutNumber(p, vertices[v].z * scale_);
            *p++ = '\n';
        }
        out.Advance(p);
    }

    void MapLines(std::size_t chunk, TChunkBuffer& out) const
    {
        const int32_t begin = static_cast<int32_t>(chunk) * kChunkLines;
        const int32_t end = std::min(mapCount_, begin + kChunkLines);
        const TVorMap* maps = base_.Maps.Data();
        char* p = out.Reserve(static_cast<std::size_t>(end - begin) * (4 + 2 * (kMaxNumber + 1)));
        for (int32_t t = begin; t < end; ++t) {
            *p++ = 'v';
            *p++ = 't';
            *p++ = ' ';
            p = PutNumber(p, maps[t].u);
            *p++ = ' ';
            p = PutNumber(p, maps[t].v);
            *p++ = '\n';
        }
        out.Advance(p);
    }

    void FaceLines(std::size_t chunk, TChunkBuffer& out) const
    {
        const int32_t begin = static_cast<int32_t>(chunk) * kChunkLines;
        const int32_t end = std::min(faceCount_, begin + kChunkLines);
        const TVorFace* faces = base_.Faces.Data();
        constexpr std::size_t kMaxFaceLine = 2 + 3 * (2 * kMaxNumber + 2);
        MaterialState state = faceStart_[chunk];
        for (int32_t f = begin; f < end; ++f) {
            const TVorFace& face = faces[f];
            bool textured = false;
            if (!Advance(state, face, &out, &textured)) continue;
            char* p = out.Reserve(kMaxFaceLine);
            *p++ = 'f';
            for (int k = 0; k < 3; ++k) {
                *p++ = ' ';
                p = PutCount(p, number_[static_cast<std::size_t>(face.VertexIndex[k])]);
                if (textured) {
                    *p++ = '/';
                    p = PutCount(p, static_cast<uint32_t>(face.TexVertexIndex[k]) + 1);
                }
            }
            *p++ = '\n';
            out.Advance(p);
        }
    }

    // Moves state past face, writing its usemtl lines to out when out is given. Returns
    // whether the face is written (all its vertices have v lines); textured tells whether all
    // three corners name a texture vertex.
    bool Advance(MaterialState& state, const TVorFace& face, TChunkBuffer* out,
                 bool* textured = nullptr) const
    {
        bool valid = true;
        bool allMapped = true;
        for (int k = 0; k < 3; ++k) {
            const int32_t v = face.VertexIndex[k];
            valid = valid && v >= 0 && v < vertexCount_ && number_[static_cast<std::size_t>(v)] > 0;
            const int32_t t = face.TexVertexIndex[k];
            allMapped = allMapped && t >= 0 && t < mapCount_;
        }
        if (!valid) return false;
        if (textured) *textured = allMapped;
        const int32_t m = face.MaterialIndex;
        if (m != state.current && m >= 0 && m < materialCount_) {
            for (; state.nextToName < m; ++state.nextToName)
                if (out) UseMaterial(state.nextToName, *out);
            if (out) UseMaterial(m, *out);
            state.nextToName = std::max(state.nextToName, m + 1);
            state.current = m;
        }
        return true;
    }

    void UseMaterial(int32_t m, TChunkBuffer& out) const
    {
        PutTextLine(out, "usemtl ", mesh_.Materials.At(m)->Name);
    }

    const TVorMesh& mesh_;
    const TVorMeshObject& base_;
    std::span<const int32_t> points_;
    float scale_;
    const std::string& libraryName_;
    int32_t materialCount_, vertexCount_, mapCount_, faceCount_;
    std::vector<uint32_t> number_;
    std::size_t vertexChunks_ = 0, mapChunks_ = 0;
    std::vector<MaterialState> faceStart_; // per chunk of faces, and after the last
};

std::string BumpMapName(const TVorMaterial& material, const TVorMesh& mesh)
{
    if (material.BumpMapFile.empty()) return material.BumpMap;
    // Renamed for 3D Studio MAX (skin.bum to skin.BMP): named as renamed when that file is
    // there (the user was told to make it, and readers open it); the help says .bmp, which a
    // case-sensitive file system holds apart from .BMP; else by the library's own name.
    if (!FindTextureFile(material.BumpMap, mesh).empty()) return material.BumpMap;
    if (const std::string lower = LowerCaseBumpMap(material); !FindTextureFile(lower, mesh).empty())
        return lower;
    return material.BumpMapFile;
}

} // namespace

void WriteObjMesh(TAtomicFile& obj, const TVorMesh& mesh, std::span<const int32_t> points,
                  float scale, const std::string& libraryName)
{
    if (mesh.Objects.empty()) {
        TChunkBuffer out;
        out.Append(kHeader.data(), kHeader.size());
        if (mesh.Materials.Count() > 0) PutTextLine(out, "mtllib ", libraryName);
        obj.Write(out.Data(), out.Size());
        return;
    }
    const ObjText text(mesh, points, scale, libraryName);
    WriteChunksInOrder(obj, text.ChunkCount(), ChunkWindow(kChunkLines * 40, kMaxBufferedBytes),
                       [&](std::size_t chunk, std::size_t, TChunkBuffer& out) {
                           text.Format(chunk, out);
                           return std::string_view(out.Data(), out.Size());
                       });
}

void WriteMtlLibrary(TAtomicFile& mtl, const TVorMesh& mesh, const std::string& mtlPath)
{
    TChunkBuffer out;
    out.Append(kHeader.data(), kHeader.size());
    for (int32_t i = 0; i < mesh.Materials.Count(); ++i) {
        const TVorMaterial& material = *mesh.Materials.At(i);
        PutTextLine(out, "\nnewmtl ", material.Name);
        PutColour(out, "Ka", material.Ambient);
        PutColour(out, "Kd", material.Diffuse);
        PutColour(out, "Ks", material.Specular);
        PutValue(out, "Ns ", material.Shininess);
        PutValue(out, "d ", material.Dissolve);
        if (!material.TextureMap.empty())
            PutTextLine(out, "map_Kd ", MapPathFrom(mtlPath, material.TextureMap, mesh));
        if (const std::string bump = BumpMapName(material, mesh); !bump.empty())
            PutTextLine(out, "map_Bump ", MapPathFrom(mtlPath, bump, mesh));
        if (out.Size() >= (1u << 20)) { // a library is small; never held whole when it is not
            mtl.Write(out.Data(), out.Size());
            out.Clear();
        }
    }
    mtl.Write(out.Data(), out.Size());
}

std::string MapPathFrom(const std::string& mtlPath, const std::string& map, const TVorMesh& mesh)
{
    const std::string found = FindTextureFile(map, mesh);
    if (found.empty()) return map;
    std::error_code error;
    const fs::path file = fs::absolute(found, error).lexically_normal();
    const fs::path folder = fs::absolute(mtlPath, error).lexically_normal().parent_path();
    if (error) return found;
    const fs::path relative = file.lexically_relative(folder);
    const auto blank = [](const std::string& name) {
        return name.find_first_of(" \t") != std::string::npos;
    };
    // Below the library's folder, a relative name keeps working when the whole folder moves;
    // anywhere else the absolute name reaches it, unless it holds a blank, where MTL readers
    // end a map's name: then the relative one, when it has none.
    if (!relative.empty() && *relative.begin() != "..") return relative.generic_string();
    if (blank(file.string()) && !relative.empty() && !blank(relative.generic_string()))
        return relative.generic_string();
    return file.string();
}
