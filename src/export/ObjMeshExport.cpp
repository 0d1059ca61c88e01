/*
 * Writes the first object of a mesh as OBJ text, and the mesh's material list as the MTL library
 * that goes with it. Both writers gather lines in a string and pass it on to the caller's
 * TAtomicFile in blocks; neither commits the file, which stays with the caller. In the OBJ the v
 * lines come first and fill a table from base vertex index to OBJ number, through which the faces
 * are then written. Material names go through the same filter in both files, so a usemtl line
 * matches its newmtl line.
 */
#include "export/ObjMeshExport.h"

#include "mesh/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

namespace {

// Shortest text that reads back as the same float, with a dot whatever the locale; a NaN or
// an infinity, which no OBJ reader takes, as 0.
void PutNumber(std::string& out, float value)
{
    AppendShortest(out, std::isfinite(value) ? value : 0.0f);
}

// A name or path on its own line: control characters would end the line or garble it.
void PutText(std::string& out, std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
}

// A component that is not finite still gives a number, so the line keeps the three values its
// keyword calls for.
void PutColour(std::string& out, const char* keyword, const Vec3& colour)
{
    out += keyword;
    for (const float value : {colour.x, colour.y, colour.z}) {
        out += ' ';
        PutNumber(out, value);
    }
    out += '\n';
}

// Writes out's content once it has grown past a block, so a large mesh is never held twice.
void Flush(TAtomicFile& file, std::string& out, bool force)
{
    // A block is 1 MiB (1 << 20 bytes); below that the text stays in out for a later call. The
    // last call has to pass force, or the tail would never reach the file.
    if (!force && out.size() < (1u << 20)) return;
    file.Write(out);
    out.clear();
}

} // namespace

void WriteObjMesh(TAtomicFile& obj, const TVorMesh& mesh, std::span<const int32_t> points,
                  float scale, const std::string& libraryName)
{
    std::string out = "# Tarvo " TARVO_VERSION_STRING "\n";
    const int32_t materialCount = mesh.Materials.Count();
    if (materialCount > 0) {
        out += "mtllib ";
        PutText(out, libraryName);
        out += '\n';
    }
    // Without an object the file ends after its opening lines, and front() below is never called
    // on an empty list.
    if (mesh.Objects.empty()) {
        Flush(obj, out, true);
        return;
    }
    const TVorMeshObject& base = *mesh.Objects.front();
    out += "o ";
    PutText(out, base.Name.empty() ? std::string_view("Mesh") : std::string_view(base.Name));
    out += '\n';

    const int32_t vertexCount = base.Vertices.Count();
    const Vec3* vertices = base.Vertices.Data();
    // Base vertex index -> 1-based number of its v line, 0 for a vertex not written.
    std::vector<int32_t> number(static_cast<std::size_t>(vertexCount), 0);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const int32_t v = points[i];
        if (v < 0 || v >= vertexCount) continue;
        number[static_cast<std::size_t>(v)] = static_cast<int32_t>(i) + 1;
        out += "v ";
        PutNumber(out, vertices[v].x * scale);
        out += ' ';
        PutNumber(out, vertices[v].y * scale);
        out += ' ';
        PutNumber(out, vertices[v].z * scale);
        out += '\n';
        Flush(obj, out, false);
    }
    // Texture coordinates are written in full, used or not, so a face needs no table for them:
    // TexVertexIndex 0 is simply vt number 1.
    const int32_t mapCount = base.Maps.Count();
    const TVorMap* maps = base.Maps.Data();
    for (int32_t t = 0; t < mapCount; ++t) {
        out += "vt ";
        PutNumber(out, maps[t].u);
        out += ' ';
        PutNumber(out, maps[t].v);
        out += '\n';
        Flush(obj, out, false);
    }

    const auto useMaterial = [&](int32_t m) {
        out += "usemtl ";
        PutText(out, mesh.Materials.At(m)->Name);
        out += '\n';
    };
    int32_t current = -1;
    int32_t nextToName = 0; // materials before it have had their usemtl line
    const TVorFace* faces = base.Faces.Data();
    for (int32_t f = 0; f < base.Faces.Count(); ++f) {
        const TVorFace& face = faces[f];
        bool valid = true;
        bool textured = true;
        for (int k = 0; k < 3; ++k) {
            const int32_t v = face.VertexIndex[k];
            // The range tests come before the lookup and keep it inside number; a 0 there means
            // that the vertex has no v line a face could name.
            valid = valid && v >= 0 && v < vertexCount && number[static_cast<std::size_t>(v)] > 0;
            const int32_t t = face.TexVertexIndex[k];
            // One corner without a usable texture index drops them from the whole face, since OBJ
            // wants one form for its corners: f 1/1 2/2 3/3 or f 1 2 3.
            textured = textured && t >= 0 && t < mapCount;
        }
        if (!valid) continue;
        const int32_t m = face.MaterialIndex;
        // Materials make their first appearance in list order, whatever order the faces use. If
        // the first face has material 2, lines for 0 and 1 go out before its own and nextToName
        // becomes 3; a later face with material 0 then adds just its own line. A face with an
        // index out of range adds none and stays under the material in force.
        if (m != current && m >= 0 && m < materialCount) {
            for (; nextToName < m; ++nextToName)
                useMaterial(nextToName);
            useMaterial(m);
            nextToName = std::max(nextToName, m + 1);
            current = m;
        }
        out += 'f';
        for (int k = 0; k < 3; ++k) {
            out += ' ';
            AppendInteger(out, number[static_cast<std::size_t>(face.VertexIndex[k])]);
            if (textured) {
                out += '/';
                AppendInteger(out, int64_t{face.TexVertexIndex[k]} + 1);
            }
        }
        out += '\n';
        Flush(obj, out, false);
    }
    // Materials past the highest one used get their line here, with no faces under it.
    for (; nextToName < materialCount; ++nextToName)
        useMaterial(nextToName);
    Flush(obj, out, true);
}

void WriteMtlLibrary(TAtomicFile& mtl, const TVorMesh& mesh)
{
    std::string out = "# Tarvo " TARVO_VERSION_STRING "\n";
    for (int32_t i = 0; i < mesh.Materials.Count(); ++i) {
        const TVorMaterial& material = *mesh.Materials.At(i);
        out += "\nnewmtl ";
        PutText(out, material.Name);
        out += '\n';
        PutColour(out, "Ka", material.Ambient);
        PutColour(out, "Kd", material.Diffuse);
        PutColour(out, "Ks", material.Specular);
        out += "Ns ";
        PutNumber(out, material.Shininess);
        out += "\nd ";
        PutNumber(out, material.Dissolve);
        out += '\n';
        if (!material.TextureMap.empty()) {
            out += "map_Kd ";
            PutText(out, material.TextureMap);
            out += '\n';
        }
        if (!material.BumpMap.empty()) {
            out += "map_Bump ";
            PutText(out, material.BumpMap);
            out += '\n';
        }
        Flush(mtl, out, false);
    }
    Flush(mtl, out, true);
}
