#include "project/BaseMeshRead.h"

#include "base/InputFile.h"
#include "base/VorError.h"
#include "base/VorPath.h"
#include "mesh/MtlReader.h"
#include "mesh/ObjReader.h"

#include <limits>

namespace {

constexpr const char* kInvalidVertex = "The base mesh contains a face with an invalid vertex";

// The first face that names a missing vertex, with its line in the file; false when none.
bool FindInvalidVertex(const std::string& path, const TVorMeshObject& base, TBaseMeshRead& read)
{
    const std::optional<int32_t> face = base.FindInvalidFace();
    if (!face) return false;
    read.InvalidVertex = base.FindInvalidVertex();
    read.InvalidVertexLine = ObjLineOfFace(path, *face);
    return true;
}

} // namespace

TBaseMeshRead ReadBaseMesh(const std::string& path, TVorMesh& mesh, TBaseMeshUse use)
{
    TBaseMeshRead read;
    TObjFaceSummary summary;
    const bool describe = use == TBaseMeshUse::Describe;
    // The faces' summary: the first face naming a missing vertex, and its line.
    const auto summarized = [&] {
        if (!describe || !summary.InvalidFace) return false;
        read.InvalidVertex = summary.InvalidVertex;
        read.InvalidVertexLine = ObjLineOfFace(path, *summary.InvalidFace);
        return true;
    };
    try {
        read.Opened = mesh.LoadObj(path, false, describe ? TObjNormals::Skip : TObjNormals::Compute,
                                   describe ? &summary : nullptr);
    } catch (const TVorError&) {
        // A reader that refuses faces naming missing vertices gets the same report as one
        // that leaves them to this check.
        if (summarized()) return read;
        if (!mesh.Objects.empty() && FindInvalidVertex(path, *mesh.Objects.front(), read))
            return read;
        throw;
    }
    if (mesh.Objects.empty()) return read;
    TVorMeshObject& base = *mesh.Objects.front();
    // Before the sort: the index is that of the first such face in the file.
    if (describe ? summarized() : FindInvalidVertex(path, base, read)) return read;
    read.FaceCount = describe ? summary.Faces : base.Faces.Count();
    read.TextureVertexCount = describe ? summary.TextureVertices : base.Maps.Count();

    if (use == TBaseMeshUse::Import) base.SortFacesByMaterial();
    if (!mesh.MaterialLibrary.empty()) {
        std::string dir, name;
        SplitPath(mesh.FileName, dir, name);
        try {
            read.LibraryRead = LoadMtl(mesh.Materials, dir + mesh.MaterialLibrary);
        } catch (const TVorError&) {
            mesh.Objects.clear(); // a library refused (too large) leaves no half-made mesh
            throw;
        }
        if (!read.LibraryRead) {
            read.LibraryPath = dir + mesh.MaterialLibrary;
            read.LibraryProblem = InputFileProblem(read.LibraryPath);
            if (read.LibraryProblem.empty()) read.LibraryProblem = "it could not be opened";
        }
    }
    return read;
}

std::string InvalidVertexMessage(const std::string& path, const TBaseMeshRead& read)
{
    // Stored zero-based; the file counts from 1 (a saturated index stays as it was read).
    const int64_t stored = read.InvalidVertex.value_or(0);
    const int64_t written = stored == std::numeric_limits<int32_t>::min() ? stored : stored + 1;
    std::string message = std::string(kInvalidVertex) + " " + std::to_string(written);
    if (read.InvalidVertexLine > 0)
        return message + " (line " + std::to_string(read.InvalidVertexLine) + " of " + path + ")";
    return message + " (" + path + ")";
}
