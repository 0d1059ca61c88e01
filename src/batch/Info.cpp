// tarvo-batch info BASE.obj: reads a base mesh the way the mesh import does (ReadBaseMesh:
// full OBJ read, faces sorted by material, the material library beside the OBJ file) and prints
// what it holds as one JSON object on standard output. A successful run ends the process itself
// once its output is flushed (RunInfo does not return then).
#include "base/JsonWriter.h"
#include "batch/Commands.h"
#include "batch/Options.h"
#include "batch/Preflight.h"
#include "mesh/VorMesh.h"
#include "project/BaseMeshRead.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include <unistd.h>

namespace {

constexpr const char* kInvalidVertex = "The base mesh contains a face with an invalid vertex";

void PutVec3(TJsonWriter& json, const char* key, const Vec3& v)
{
    json.Key(key);
    json.BeginArray();
    for (const float value : {v.x, v.y, v.z})
        json.Float(value);
    json.EndArray();
}

void PutMaterial(TJsonWriter& json, const TVorMaterial& m)
{
    json.BeginObject();
    json.Member("name", m.Name);
    json.Member("index", m.Index);
    PutVec3(json, "ambient", m.Ambient);
    PutVec3(json, "diffuse", m.Diffuse);
    PutVec3(json, "specular", m.Specular);
    json.Key("shininess");
    json.Float(m.Shininess);
    json.Member("texture_map", m.TextureMap);
    json.Member("bump_map", m.BumpMap);
    json.EndObject();
}

std::string InfoJson(const std::string& path, const TVorMesh& mesh, bool libraryRead)
{
    const TVorMeshObject& base = *mesh.Objects.front();
    TJsonWriter json(TJsonStyle::Spaced);
    json.BeginObject(TJsonLayout::Lines);
    json.Member("file", path);
    json.Member("objects", mesh.Objects.size());
    json.Member("vertices", base.Vertices.Count());
    json.Member("texture_vertices", base.Maps.Count());
    json.Member("faces", base.Faces.Count());
    json.Member("material_library", mesh.MaterialLibrary);
    json.Member("material_library_read", libraryRead);
    json.Key("materials");
    json.BeginArray(TJsonLayout::Lines);
    for (int32_t i = 0; i < mesh.Materials.Count(); ++i)
        PutMaterial(json, *mesh.Materials.At(i));
    json.EndArray();
    PutVec3(json, "bounds_min", base.BoundsMin);
    PutVec3(json, "bounds_max", base.BoundsMax);
    PutVec3(json, "center", base.Center);
    json.EndObject();
    return json.Text() + "\n";
}

int Info(const std::vector<std::string>& args)
{
    if (args.empty() || args[0].empty()) throw TUsageError{"the base mesh is missing"};
    if (args[0].starts_with("-")) throw TUsageError{"unknown option '" + args[0] + "'"};
    if (args.size() > 1) throw TUsageError{"one base mesh only, not also " + args[1]};
    const std::string& path = args[0];
    try {
        // The reader's own failure says nothing of the cause: the system's reason first.
        const TPreflight check = CheckBeforeWork({path, {}, {}, {}, {}});
        if (!check.baseOpens) {
            std::cerr << "tarvo-batch: " << check.problems.front() << "\n";
            return 1;
        }
        TVorMesh mesh;
        // Nothing here reads the per-vertex face lists the read built for its normals.
        const TBaseMeshRead read = ReadBaseMesh(path, mesh, TVertexFaceLists::Drop);
        // The import refuses a face whose vertex does not exist (reported zero-based, as
        // stored), and so does info rather than describe it.
        if (read.InvalidVertex) {
            std::cerr << "tarvo-batch: " << path << ": " << kInvalidVertex << *read.InvalidVertex
                      << "\n";
            return 1;
        }
        if (!read.Opened) {
            std::cerr << "tarvo-batch: " << path << ": cannot be read\n";
            return 1;
        }
        if (mesh.Objects.empty()) {
            std::cerr << "tarvo-batch: " << path << ": The base mesh contains no mesh objects\n";
            return 1;
        }

        std::cout << InfoJson(path, mesh, read.LibraryRead) << std::flush;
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
} // namespace

int RunInfo(const std::vector<std::string>& args)
{
    return RunBatchCommand("info", args, [&args] { return Info(args); });
}
