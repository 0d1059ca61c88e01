#include "project/BaseMeshRead.h"

#include "base/VorError.h"
#include "base/VorPath.h"
#include "mesh/MtlReader.h"

TBaseMeshRead ReadBaseMesh(const std::string& path, TVorMesh& mesh, TBaseMeshUse use)
{
    TBaseMeshRead read;
    try {
        read.Opened = mesh.LoadObj(
            path, false, use == TBaseMeshUse::Import ? TObjNormals::Compute : TObjNormals::Skip);
    } catch (const TVorError&) {
        // A reader that refuses faces naming missing vertices gets the same report as one
        // that leaves them to this check.
        if (!mesh.Objects.empty()) read.InvalidVertex = mesh.Objects.front()->FindInvalidVertex();
        if (read.InvalidVertex) return read;
        throw;
    }
    if (mesh.Objects.empty()) return read;
    TVorMeshObject& base = *mesh.Objects.front();
    // Before the sort: the index is that of the first such face in the file.
    read.InvalidVertex = base.FindInvalidVertex();
    if (read.InvalidVertex) return read;

    if (use == TBaseMeshUse::Import) base.SortFacesByMaterial();
    if (!mesh.MaterialLibrary.empty()) {
        std::string dir, name;
        SplitPath(mesh.FileName, dir, name);
        read.LibraryRead = LoadMtl(mesh.Materials, dir + mesh.MaterialLibrary);
    }
    return read;
}
