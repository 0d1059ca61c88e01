#pragma once
// The entry points the fuzz targets drive, shared with the regression test in tests/faults/ so
// that every input the fuzzers ever crashed on is replayed through exactly the same code.
//
// Each takes raw bytes. The failure the program reports to the user (TVorError) is an
// expected outcome; anything else escaping, a sanitizer report or a hang is a finding.
#include "base/VorError.h"
#include "mesh/FiniteVertices.h"
#include "mesh/MtlReader.h"
#include "mesh/ObjReader.h"
#include "mesh/VorMesh.h"
#include "project/ProjectFile.h"
#include "project/SilentHost.h"
#include "project/TTarvo_Application.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace tarvo_fuzz {

// Parts of a pipeline input: base OBJ, MTL library, then optional further frame OBJ texts.
inline constexpr std::string_view kPartSeparator = "\n#----\n";

inline std::string_view AsText(const uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

// One scratch directory per process, emptied before each input.
inline const std::filesystem::path& ScratchDirectory()
{
    static const std::filesystem::path dir = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarvo-fuzz-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) == nullptr) std::abort();
        return std::filesystem::path(buffer.data());
    }();
    return dir;
}

inline void ClearScratch()
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(ScratchDirectory(), ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

inline std::string WriteScratch(const std::string& name, std::string_view bytes)
{
    const std::string path = (ScratchDirectory() / name).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort(); // the scratch folder itself failing is no finding of the code
    return path;
}

inline void FuzzObj(const uint8_t* data, std::size_t size, bool verticesOnly)
{
    TVorMesh mesh;
    try {
        ReadObjText(mesh, AsText(data, size), verticesOnly);
        // What the reader promises: per-vertex lists, when built, cover every vertex, and no
        // coordinate is NaN or infinite.
        for (const auto& object : mesh.Objects) {
            if (FirstNonFiniteVertex(object->Vertices.Data(), object->Vertices.Count()))
                std::abort();
            if (object->Normals && object->Normals->Count() != object->Vertices.Count())
                std::abort();
            if (object->VertexFaces && object->VertexFaces->Count() != object->Vertices.Count())
                std::abort();
        }
    } catch (const TVorError&) {
    }
}

inline void FuzzMtl(const uint8_t* data, std::size_t size)
{
    TVorMaterialList materials;
    ReadMtlText(materials, AsText(data, size));
}

inline void FuzzVertexFile(const uint8_t* data, std::size_t size)
{
    ClearScratch();
    const std::string path = WriteScratch("frame.dat", AsText(data, size));
    TVorMeshObject object;
    try {
        object.LoadVertices(path);
        if (FirstNonFiniteVertex(object.Vertices.Data(), object.Vertices.Count())) std::abort();
        // A file that loads must save and load back to the same count.
        const std::string copy = (ScratchDirectory() / "copy.dat").string();
        object.SaveVertices(copy);
        TVorMeshObject again;
        again.LoadVertices(copy);
        if (again.Vertices.Count() != object.Vertices.Count()) std::abort();
    } catch (const TVorError&) {
    }
}

// Splits the input at kPartSeparator: the base OBJ, its MTL library, further frame OBJ texts.
inline std::vector<std::string_view> SplitParts(std::string_view text)
{
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t at = text.find(kPartSeparator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + kPartSeparator.size());
    }
    return parts;
}

// The desktop program's road on one animation: base mesh (walk_0.obj with walk.mtl), weld,
// frames (the base mesh itself as frame 1, every further part as a frame), every second frame
// a key frame, then the export into the scratch folder.
inline void FuzzPipeline(const uint8_t* data, std::size_t size)
{
    ClearScratch();
    const std::vector<std::string_view> parts = SplitParts(AsText(data, size));
    const std::string base = WriteScratch("walk_0.obj", parts[0]);
    if (parts.size() > 1) WriteScratch("walk.mtl", parts[1]);
    std::vector<std::string> frames{WriteScratch("walk_1.obj", parts[0])};
    for (std::size_t i = 2; i < parts.size() && i < 6; ++i)
        frames.push_back(WriteScratch("walk_" + std::to_string(i) + ".obj", parts[i]));

    TSilentHost host;
    TTarvo_Application app(host);
    try {
        app.LoadBaseMesh(base);
        app.Weld(0.01f);
        app.ConvertObjFrames(frames);
        app.TurnOnEveryN(2);
        app.ExportTransport((ScratchDirectory() / "walk.ms").string());
    } catch (const TVorError&) {
    }
}

// A project file as the window and tarvo-batch open it: either refused with a message, or a
// project that, saved again, opens again and saves to the same text (a saved project that
// cannot be reopened would lose the work).
inline void FuzzProject(const uint8_t* data, std::size_t size)
{
    const std::string folder = "/projects/take";
    TProjectFile project;
    try {
        project = ParseProjectFile(std::string(AsText(data, size)), folder);
    } catch (const TVorError&) {
        return;
    }
    const std::string saved = ProjectFileText(project, folder);
    try {
        if (ProjectFileText(ParseProjectFile(saved, folder), folder) != saved) std::abort();
    } catch (const TVorError&) {
        std::abort();
    }
}

} // namespace tarvo_fuzz
