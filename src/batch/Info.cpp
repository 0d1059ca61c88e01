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
#include <new>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace {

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

std::string InfoJson(const std::string& path, const TVorMesh& mesh, const TBaseMeshRead& read)
{
    const TVorMeshObject& base = *mesh.Objects.front();
    TJsonWriter json(TJsonStyle::Spaced);
    json.BeginObject(TJsonLayout::Lines);
    json.Member("file", path);
    json.Member("objects", mesh.Objects.size());
    json.Member("vertices", base.Vertices.Count());
    json.Member("texture_vertices", read.TextureVertexCount);
    json.Member("faces", read.FaceCount);
    json.Member("material_library", mesh.MaterialLibrary);
    json.Member("material_library_read", read.LibraryRead);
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

// Every failure names the file (the readers' errors do themselves); RunBatchCommand prints it.
[[noreturn]] void Fail(const std::string& path, const std::string& reason)
{
    throw std::runtime_error(reason.find(path) != std::string::npos ? reason
                                                                    : path + ": " + reason);
}

int Info(const TParsedArgs& args)
{
    const std::string& path = args.arguments.front();
    if (path.empty()) throw TUsageError{"the base mesh is missing"};
    // The reader's own failure says nothing of the cause: the system's reason first.
    const TPreflight check = CheckBeforeWork({path, {}, {}, {}, {}});
    if (!check.baseOpens) throw std::runtime_error(check.problems.front());
    TVorMesh mesh;
    TBaseMeshRead read;
    try {
        // Nothing here prints normals or the face order.
        read = ReadBaseMesh(path, mesh, TBaseMeshUse::Describe);
    } catch (const std::bad_alloc&) {
        Fail(path, "out of memory while reading it");
    } catch (const std::exception& e) {
        Fail(path, e.what());
    }
    // The import refuses a face whose vertex does not exist, and so does info rather than
    // describe it.
    if (read.InvalidVertex) Fail(path, InvalidVertexMessage(path, read));
    if (!read.Opened) Fail(path, "cannot be read");
    if (mesh.Objects.empty()) Fail(path, "The base mesh contains no mesh objects");

    std::cout << InfoJson(path, mesh, read) << std::flush;
    if (!std::cout) throw std::runtime_error("cannot write to standard output");
    // The answer is out: end the process without handing the mesh's pages back one by
    // one (the kernel takes them all at once).
    std::cerr << std::flush;
    std::fflush(nullptr);
    ::_exit(0);
}
} // namespace

int RunInfo(const std::vector<std::string>& args)
{
    return RunBatchCommand("info", args, Info);
}
