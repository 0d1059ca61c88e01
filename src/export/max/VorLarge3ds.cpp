/*
 * Splits mesh objects into pieces that fit the .3ds limit of 65535 vertices and faces, and writes
 * script lines that join the pieces again after import. Begin must come first, since it creates
 * the database and writes the import line; the object writers then add pieces to the database and
 * their rebuild lines to the script, and Finish saves the database. Without a script only the data
 * file is produced. Vertex pieces are attached in order, while face pieces are carriers that the
 * script reads and deletes.
 */
#include "export/max/VorLarge3ds.h"

#include "base/VorError.h"
#include "base/VorPath.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t kAllEdgesVisible = 7;

// Splits a 0-based vertex index into its low part (the data face's index) and high part.
inline uint16_t LowPart(int32_t index)
{
    return static_cast<uint16_t>(index % k3dsMaxElements);
}
inline float HighPart(int32_t index)
{
    return static_cast<float>(index / k3dsMaxElements);
}

} // namespace

// In a carrier mesh, face j holds the low parts and vertex j the high parts of one real face.
// MAXScript counts from 1, so low 4465 is read as 4466, and 4466 + 65535 * 1 = 70001 is the
// 1-based form of index 70000. The 65535 in the text must stay equal to k3dsMaxElements.
void TVorLarge3ds::WriteReconstructFaces(TScriptFile& script)
{
    script.Put("fn ReconstructFaces Mesh DataMesh Start Finish =\n", "(\n",
               "for i=Start to Finish do\n", "(\n", "j = i - Start + 1\n",
               "oFace = (getface DataMesh j) as point3\n",
               "oVert = (getvert DataMesh j) as point3\n",
               "setface Mesh i [(oFace.x + (65535 * oVert.x)),(oFace.y + (65535 * oVert.y)),"
               "(oFace.z + (65535 * oVert.z))]\n",
               "setedgevis Mesh i 1 on\n", "setedgevis Mesh i 2 on\n", "setedgevis Mesh i 3 on\n",
               ")\n", ")\n");
}

std::string DataFileName(const std::string& base, int32_t index)
{
    return base + "_" + std::to_string(index) + ".3ds";
}

void TVorLarge3ds::Begin(const std::string& basePath, TScriptFile* script)
{
    Database = std::make_unique<T3dsDatabase>();
    BasePath = basePath;
    Script = script;
    DataFilePath = DataFileName(BasePath, DataFileIndex);
    if (Script) {
        // The script names the data file without its directory.
        std::string dir, name;
        SplitPath(BasePath, dir, name);
        Script->Put("importfile \"", MaxString{DataFileName(name, DataFileIndex)}, "\" #noprompt\n",
                    "hide objects\n");
    }
}

void TVorLarge3ds::PutKeyFrameSettings(int32_t length)
{
    Database->PutKeyFrameSettings(length);
}

// One counter serves vertex and face pieces of every object, so names don't repeat within the
// file; the attach, ReconstructFaces and delete lines find pieces by name.
std::string TVorLarge3ds::NextDataName()
{
    ++DataObjectCount;
    std::string name = "Data" + std::to_string(DataObjectCount);
    // .3ds names hold 10 characters: Data999999 is the last data object one file can name.
    if (name.size() > k3dsMaxNameLength)
        throw TVorError("Too many data objects for one .3ds file (more than 999999)");
    return name;
}

// The script lines build an empty mesh, then add vertices, then the faces that index them; scale
// and rotation follow once the geometry is there. The object's name serves both as a script
// variable and as a node name, so it must be a valid MAXScript identifier.
void TVorLarge3ds::WriteObjectLines(const TVorMeshObject& object, float scale, bool rotate,
                                    bool faces)
{
    const std::string& n = object.Name;
    if (Script)
        Script->Put(n, " = mesh name:\"", MaxString{n},
                    "\" vertices:#() faces:#() materialids:#()\n", "hide ", n, "\n");
    // A vertex object's vertices go to the data file straight from the object (Finish reads
    // them); an object with faces may be a temporary one, so its vertices are copied.
    WriteVertexChunks(object, !faces);
    if (faces) WriteFaceChunks(object);
    if (!Script) return;
    if (faces)
        Script->Put("addmodifier ", n,
                    " (smooth autosmooth:true smoothinggroups:1 Threshold:180)\n");
    const Fixed6 s{scale};
    Script->Put("scale ", n, " [", s, ",", s, ",", s, "]\n");
    if (rotate) Script->Put("rotate ", n, " (angleaxis 90 [1,0,0])\n");
    Script->Put("collapsestack ", n, "\n");
}

void TVorLarge3ds::WriteObject(const TVorMeshObject& object, float scale, bool rotate)
{
    WriteObjectLines(object, scale, rotate, true);
}

// The object must outlive Finish with its vertices unchanged, because the database keeps a pointer
// to them.
void TVorLarge3ds::WriteVertexObject(const TVorMeshObject& object, float scale, bool rotate)
{
    WriteObjectLines(object, scale, rotate, false);
}

// 150000 vertices become pieces of 65535, 65535 and 18930. Attaching them in this order to a mesh
// that starts with no vertices keeps the original numbering, which the face indices rely on.
void TVorLarge3ds::WriteVertexChunks(const TVorMeshObject& object, bool borrow)
{
    const int32_t count = object.Vertices.Count();
    if (Script) Script->Put("SetNumVerts $", object.Name, " ", 0, "\n");
    const Vec3* vertices = object.Vertices.Data();
    const int32_t chunks = ChunkCount(count);
    for (int32_t k = 0; k < chunks; ++k) {
        const int32_t first = k * k3dsMaxElements;
        const int32_t end = std::min(first + k3dsMaxElements, count);
        const std::string dataName = NextDataName();
        // A borrowing record has to be made with 0 vertices, as BorrowVertices refuses one that
        // already has its own.
        T3dsMeshObject data(dataName, borrow ? 0 : end - first, 0);
        data.SetHidden(false);
        if (Script) Script->Put("attach $", object.Name, " $", dataName, "\n");
        if (borrow)
            data.BorrowVertices(&vertices[first].x, end - first);
        else if (end > first)
            std::memcpy(data.Vertices(), vertices + first,
                        static_cast<std::size_t>(end - first) * sizeof(Vec3));
        if (data.VertexCount() > 0) data.FillMatrix();
        // The database owns the mesh from here on and data is left without one, so data.Vertices()
        // must not be called afterwards.
        Database->PutMesh(data);
        data.Release();
    }
}

void TVorLarge3ds::WriteFaceChunks(const TVorMeshObject& object)
{
    const int32_t count = object.Faces.Count();
    if (Script) Script->Put("SetNumFaces $", object.Name, " ", count, "\n");
    const TVorFace* faces = object.Faces.Data();
    const int32_t chunks = ChunkCount(count);
    for (int32_t k = 0; k < chunks; ++k) {
        const int32_t first = k * k3dsMaxElements;
        const int32_t end = std::min(first + k3dsMaxElements, count);
        const std::string dataName = NextDataName();
        // Full size even for a short last piece: a low part may be as high as 65534 and needs that
        // many vertices to point at, whatever the number of faces.
        T3dsMeshObject data(dataName, k3dsMaxElements, k3dsMaxElements);
        data.SetHidden(true);
        // The range is 1-based and inclusive: of 100000 faces, the second piece covers 65536 to
        // 100000.
        if (Script)
            Script->Put("ReconstructFaces $", object.Name, " $", dataName, " ", first + 1, " ", end,
                        "\n", "delete $", dataName, "\n");
        float* high = data.Vertices();
        for (int32_t j = first; j < end; ++j) {
            const int32_t l = j - first;
            // Indices are valid (the base mesh is checked on load); a negative one would have
            // no parts, so it travels as vertex 0.
            const int32_t a = std::max(faces[j].VertexIndex[0], 0);
            const int32_t b = std::max(faces[j].VertexIndex[1], 0);
            const int32_t c = std::max(faces[j].VertexIndex[2], 0);
            // A face with vertices 70000, 65535 and 12 is stored as low parts 4465, 0, 12 and high
            // parts 1, 1, 0.
            data.SetFace(l, LowPart(a), LowPart(b), LowPart(c), kAllEdgesVisible);
            high[3 * l + 0] = HighPart(a);
            high[3 * l + 1] = HighPart(b);
            high[3 * l + 2] = HighPart(c);
        }
        // Fills the unused faces: with 100000 faces the second piece holds 34465 real ones and
        // 31070 fillers. The script's range stops before them.
        for (int32_t l = end - first; l < k3dsMaxElements; ++l)
            data.SetFace(l, 0, 0, 0, kAllEdgesVisible);
        data.FillMatrix();
        Database->PutMesh(data);
        data.Release();
    }
}

// A given dataFile is left for the caller to commit, whereas saving by path commits at once. With
// no data objects nothing is saved, but the closing script lines are still written.
void TVorLarge3ds::Finish(TAtomicFile* dataFile)
{
    if (DataObjectCount != 0) {
        if (dataFile)
            Database->Save(*dataFile);
        else
            Database->Save(DataFilePath);
    }
    if (Script) Script->Put("max tool zoomextents all\n", "unhide objects\n");
}
