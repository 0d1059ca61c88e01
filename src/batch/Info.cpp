// tarvo-batch info BASE.obj: reads a base mesh the way the mesh import does (full OBJ read,
// faces sorted by material, the material library beside the OBJ file) and prints what it
// holds as one JSON object on standard output. A successful run ends the process itself once
// its output is flushed (RunInfo does not return then).
#include "batch/Commands.h"
#include "batch/Json.h"
#include "batch/Options.h"
#include "batch/Preflight.h"
#include "mesh/MtlReader.h"
#include "mesh/VorMesh.h"
#include "mesh/VorPath.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include <unistd.h>

namespace {

constexpr const char* kInvalidVertex = "The base mesh contains a face with an invalid vertex";

// Built with += only: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string.
std::string Vec3Json(const Vec3& v)
{
    std::string out = "[";
    out += JsonNumber(v.x);
    out += ", ";
    out += JsonNumber(v.y);
    out += ", ";
    out += JsonNumber(v.z);
    out += "]";
    return out;
}

std::string MaterialJson(const TVorMaterial& m)
{
    std::string out = "{\"name\": ";
    out += JsonString(m.Name);
    out += ", \"index\": ";
    out += std::to_string(m.Index);
    out += ", \"ambient\": ";
    out += Vec3Json(m.Ambient);
    out += ", \"diffuse\": ";
    out += Vec3Json(m.Diffuse);
    out += ", \"specular\": ";
    out += Vec3Json(m.Specular);
    out += ", \"shininess\": ";
    out += JsonNumber(m.Shininess);
    out += ", \"texture_map\": ";
    out += JsonString(m.TextureMap);
    out += ", \"bump_map\": ";
    out += JsonString(m.BumpMap);
    out += "}";
    return out;
}

// One "key": value line of the top-level object.
void AddField(std::string& out, const char* key, const std::string& value, bool last = false)
{
    out += "  \"";
    out += key;
    out += "\": ";
    out += value;
    out += last ? "\n" : ",\n";
}

std::string InfoJson(const std::string& path, const TVorMesh& mesh, bool libraryRead)
{
    const TVorMeshObject& base = *mesh.Objects.front();
    std::string out = "{\n";
    AddField(out, "file", JsonString(path));
    AddField(out, "objects", std::to_string(mesh.Objects.size()));
    AddField(out, "vertices", std::to_string(base.Vertices.Count()));
    AddField(out, "texture_vertices", std::to_string(base.Maps.Count()));
    AddField(out, "faces", std::to_string(base.Faces.Count()));
    AddField(out, "material_library", JsonString(mesh.MaterialLibrary));
    AddField(out, "material_library_read", libraryRead ? "true" : "false");
    std::string materials = "[";
    for (int32_t i = 0; i < mesh.Materials.Count(); ++i) {
        materials += i == 0 ? "\n    " : ",\n    ";
        materials += MaterialJson(*mesh.Materials.At(i));
    }
    materials += mesh.Materials.Count() > 0 ? "\n  ]" : "]";
    AddField(out, "materials", materials);
    AddField(out, "bounds_min", Vec3Json(base.BoundsMin));
    AddField(out, "bounds_max", Vec3Json(base.BoundsMax));
    AddField(out, "center", Vec3Json(base.Center), true);
    out += "}\n";
    return out;
}

} // namespace

int RunInfo(const std::vector<std::string>& args)
{
    const TCommandHelp& help = *FindBatchCommand("info");
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        PrintCommandHelp(std::cout, help);
        return 0;
    }
    const auto usageError = [&help](const std::string& message) {
        std::cerr << "tarvo-batch info: " << message << "\n";
        PrintCommandUsage(std::cerr, help);
        return 2;
    };
    if (args.empty() || args[0].empty()) return usageError("the base mesh is missing");
    if (args[0].starts_with("-")) return usageError("unknown option '" + args[0] + "'");
    if (args.size() > 1) return usageError("one base mesh only, not also " + args[1]);
    const std::string& path = args[0];
    try {
        // The reader's own failure says nothing of the cause: the system's reason first.
        const TPreflight check = CheckBeforeWork({path, {}, {}, {}, {}});
        if (!check.baseOpens) {
            std::cerr << "tarvo-batch: " << check.problems.front() << "\n";
            return 1;
        }
        TVorMesh mesh;
        if (!mesh.LoadObj(path, false)) {
            std::cerr << "tarvo-batch: " << path << ": cannot be read\n";
            return 1;
        }
        if (mesh.Objects.empty()) {
            std::cerr << "tarvo-batch: " << path << ": The base mesh contains no mesh objects\n";
            return 1;
        }
        // The import refuses a face whose vertex does not exist (reported zero-based, as
        // stored), and so does info rather than describe it.
        if (const auto invalid = mesh.Objects.front()->FindInvalidVertex()) {
            std::cerr << "tarvo-batch: " << path << ": " << kInvalidVertex << *invalid << "\n";
            return 1;
        }
        // Nothing here reads the per-vertex face lists the read built for its normals: dropped
        // before the sort, they are not built a second time for the new face order.
        mesh.Objects.front()->FreeVertexFaces();
        mesh.Objects.front()->SortFacesByMaterial();

        // As the import does: the library lies in the OBJ file's directory; a library that
        // cannot be opened leaves the materials the OBJ file's usemtl lines created.
        bool libraryRead = false;
        if (!mesh.MaterialLibrary.empty()) {
            std::string dir, name;
            SplitPath(mesh.FileName, dir, name);
            libraryRead = LoadMtl(mesh.Materials, dir + mesh.MaterialLibrary);
        }

        std::cout << InfoJson(path, mesh, libraryRead) << std::flush;
        if (!std::cout) {
            std::cerr << "tarvo-batch: cannot write to standard output\n";
            return 1;
        }
        // The answer is out: end the process without handing the mesh's pages back one by
        // one (the kernel takes them all at once).
        std::cerr << std::flush;
        std::fflush(nullptr);
        ::_exit(0);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "tarvo-batch: " << path << ": " << e.what() << "\n";
        return 1;
    }
}
