/*
 * Writes the parts of a MAXScript that define its helper functions, set the material ID of each
 * face and build the materials. The prologue must come first in the script: the ID block calls its
 * function l, and the material block calls VersionIs3x. The parts share script variables: cMesh is
 * the mesh being filled, i the 1-based index that the vertex and face helpers move on, and cMatID
 * the ID given to new faces. BaseMesh is used but not created here.
 */
#include "export/max/ScriptFragments.h"

#include "export/max/RleCoder.h"

#include <cmath>
#include <vector>

namespace {

// A colour component times 255 in single precision, truncated toward zero as "%d" shows it.
// A NaN or an infinity has no int value: it is written as 0; values past the int range are
// clamped.
int32_t ColorByte(float component)
{
    const float scaled = component * 255.0f;
    if (!std::isfinite(scaled)) return 0;
    // As a float this limit is 2147483648, and the next float below it is 2147483520, so whatever
    // passes both tests fits the cast. A component of 0.5 gives 127.5 and is written as 127.
    if (scaled >= 2147483647.0f) return INT32_MAX;
    if (scaled <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(scaled);
}

Fixed6 ColorFloat(float component)
{
    // Keeps the fraction that ColorByte cuts off: 0.5 is written as 127.500000.
    return Fixed6{component * 255.0f};
}

} // namespace

void WriteScriptPrologue(TScriptFile& script, float scale)
{
    // The factor is written into the functions as a literal. With a scale of 1000 it is 0.001000,
    // and the script line "v 2500 0 0" sets a vertex at x = 2.5.
    const float k = scale / 1000000.0f;
    const Fixed6 m{k};
    script.Put("cMesh = BaseMesh\n", "LastMesh = BaseMesh\n", "i = 1\n", "cMatID = 1\n");
    script.Put("fn v A B C = (\n\tSetVert cMesh i [(A * ", m, "),(B * ", m, "),(C * ", m,
               ") ]\n\ti = i+1\n)\n");
    script.Put("fn u A B = (\n\tSetTVert cMesh i [A,B,0]\n\ti = i+1\n)\n");
    // The second and third corners are given relative to the first: "f 10 1 2" makes the face
    // [10,11,12]. Function t does the same for the texture vertices.
    script.Put("fn t A B C TA TB TC=\n(\n\tSetFace cMesh i [A,B+A,C+A]\n\tSetTVface cMesh i "
               "[TA,TB+TA,TC+TA]\n\tSetFaceMatID cMesh i cMatID\n\ti = i+1\n)\n");
    script.Put("fn f A B C=\n(\n\tSetFace cMesh i [A,B+A,C+A]\n\tSetFaceMatID cMesh i "
               "cMatID\n\ti = i+1\n)\n");
    // Works on faces that exist already, unlike t and f, which set a face and give it cMatID.
    script.Put("fn l Value = (\n\tSetFaceMatID cMesh i Value\n\ti = i+1\n)\n");
    script.Put("fn m Value = (cMatID = Value)\n");
    // Takes offsets from the vertex with the same index in LastMesh, so LastMesh must hold the
    // earlier mesh when p is called.
    script.Put("fn p A B C = (\n    local LastVert = getvert LastMesh i\n    local x = (A * ", m,
               ") + LastVert.x\n    local y = (B * ", m, ") + LastVert.y\n    local z = (C * ", m,
               ") + LastVert.z\n    \tSetVert cMesh i [x,y,z]\n    \ti = i+1\n    )\n");
    script.Put("\n");
    script.Put("fn VersionIs3x = ( isSceneRedrawDisabled != undefined )\n");
}

void WriteMaterialIdBlock(TScriptFile& script, const TVorMeshObject& object)
{
    script.Put("-- Building Mesh MaterialIDs --\n", "cMesh = BaseMesh\n");
    const int32_t count = object.Faces.Count();
    // The heading and the cMesh line are written even for a mesh without faces.
    if (count == 0) return; // nothing to set, and the coder refuses an empty sequence

    std::vector<int32_t> ids(static_cast<std::size_t>(count));
    const TVorFace* faces = object.Faces.Data();
    for (int32_t f = 0; f < count; ++f)
        ids[f] = faces[f].MaterialIndex;
    const RunBlock block = RleEncode(ids.data(), count);

    // l moves i on by itself, so i has to start again at the first face.
    script.Put("i = 1\n");
    if (block[0] == 1) {
        int64_t j = 1;
        // Pairs start at position 3, and block[1] is the length of the whole block. [1, 7, 8, 6,
        // 0, 2, 3] gives a loop from 1 to 6 with "l 1" and one from 7 to 8 with "l 4"; the IDs are
        // one higher because MAXScript counts from 1.
        for (int32_t p = 3; p < block[1]; p += 2) {
            const int32_t length = block[p];
            const int64_t value = static_cast<int64_t>(block[p + 1]) + 1;
            script.Put("for j = ", j, " to ", j + length - 1, " do\n", "(l ", value, ")\n");
            j += length;
        }
    } else {
        // Material changes too often to group: one face at a time, in face order.
        for (int32_t f = 0; f < count; ++f)
            script.Put("l ", static_cast<int64_t>(block[3 + f]) + 1, "\n");
    }
}

void WriteMaterialBlock(TScriptFile& script, const std::string& animationName, bool preserveColors,
                        const TVorMesh& mesh)
{
    const int32_t count = mesh.Materials.Count();
    const TVorMeshObject* base = mesh.Objects.empty() ? nullptr : mesh.Objects.front().get();
    // Only the first object is asked for maps; without any, no material gets a bitmap, whatever
    // file names it holds.
    const bool hasMaps = base && base->Maps.Count() > 0;

    script.Put("-- Building Mesh Materials --\n");
    script.Put("MaterialSet = multimaterial name:\"", MaxString{animationName},
               "_Materials\" numsubs:", count, "\n");
    for (int32_t i = 0; i < count; ++i) {
        const TVorMaterial& mat = *mesh.Materials.At(i);
        const int32_t n = i + 1;
        // Only a view of the name, escaped each time it is put into the script; mat owns the text.
        const MaxString name{mat.Name};
        // The version test is made when the script runs, so both ways of creating the material are
        // written out. The name is set again afterwards because the copied material does not get
        // it in its branch.
        script.Put("if (not VersionIs3x()) then\n", "\tMat", n,
                   " = Copy currentMaterialLibrary[\"Tarvo Material\"]\n", "else\n", "\tMat", n,
                   " = standardmaterial name:\"", name, "\"\n", "Mat", n, ".Name = \"", name,
                   "\"\n");

        // A tint needs a texture to act on: the diffuse colour is split into red, green and blue
        // parts, each written as a colour of its own.
        const bool tint = preserveColors && !mat.TextureMap.empty() && hasMaps;
        if (hasMaps) {
            if (!mat.BumpMap.empty())
                script.Put("Mat", n, ".bumpmap = bitmaptexture filename:\"", MaxString{mat.BumpMap},
                           "\"\n");
            const MaxString texture{mat.TextureMap};
            if (tint) {
                const Fixed6 r = ColorFloat(mat.Diffuse.x);
                const Fixed6 g = ColorFloat(mat.Diffuse.y);
                const Fixed6 b = ColorFloat(mat.Diffuse.z);
                script.Put("if (not VersionIs3x()) then\n", "(\n");
                script.Put("Mat", n, ".diffusemap.Color_1 = [", r, ",0,0]\n");
                script.Put("Mat", n, ".diffusemap.Color_2 = [0,", g, ",0]\n");
                script.Put("Mat", n, ".diffusemap.Color_3 = [0,0,", b, "]\n");
                // In this branch the map comes with the copied library material, so its colours
                // and file name are only filled in; the other branch creates the RGB_Tint map
                // first.
                script.Put("Mat", n, ".diffusemap[4].object.filename = \"", texture, "\"\n");
                script.Put(")\n", "else\n", "(\n");
                script.Put("\tMat", n, ".diffusemap = RGB_Tint()\n");
                script.Put("Mat", n, ".diffusemap.Red = [", r, ",0,0]\n");
                script.Put("Mat", n, ".diffusemap.Green = [0,", g, ",0]\n");
                script.Put("Mat", n, ".diffusemap.Blue = [0,0,", b, "]\n");
                script.Put("\tMat", n, ".diffusemap.map1 = bitmaptexture filename:\"", texture,
                           "\"\n");
                script.Put(")\n");
            } else if (!mat.TextureMap.empty()) {
                script.Put("Mat", n, ".diffusemap = bitmaptexture filename:\"", texture, "\"\n");
            }
        }

        // The plain diffuse colour is written for textured and tinted materials as well.
        script.Put("Mat", n, ".diffuse = [", ColorByte(mat.Diffuse.x), ",",
                   ColorByte(mat.Diffuse.y), ",", ColorByte(mat.Diffuse.z), "]\n");
        script.Put("Mat", n, ".Specular = [", ColorByte(mat.Specular.x), ",",
                   ColorByte(mat.Specular.y), ",", ColorByte(mat.Specular.z), "]\n");
        const Fixed6 shininess{mat.Shininess};
        script.Put("if (not VersionIs3x()) then\n", "(\n", "Mat", n, ".shininess = ", shininess,
                   "\n", "Mat", n, ".shinestrength  = 100\n", ")\n", "else\n", "(\n", "Mat", n,
                   ".Glossiness = ", shininess, "\n", "Mat", n, ".SpecularLevel = 100\n", ")\n");
        script.Put("Mat", n, ".Ambient = [", ColorByte(mat.Ambient.x), ",",
                   ColorByte(mat.Ambient.y), ",", ColorByte(mat.Ambient.z), "]\n");
        // The slot number is the material's index plus one, the same shift the ID block applies,
        // so face IDs and slots match.
        script.Put("MaterialSet[", n, "] = Mat", n, "\n");
    }
    script.Put("BaseMesh.Material = MaterialSet\n");
}
