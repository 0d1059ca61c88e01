#include "export/max/TransportExport.h"

#include "base/VorError.h"
#include "base/VorPath.h"
#include "export/max/ScriptFragments.h"
#include "export/max/VorLarge3ds.h"

#include <cstdio>
#include <filesystem>
#include <vector>

TTransportPaths TransportPaths(const std::string& scriptPath)
{
    TTransportPaths paths;
    SplitPath(scriptPath, paths.Directory, paths.ScriptName);
    std::string tail;
    SplitAtLast(paths.ScriptName, paths.BaseName, tail, '.', true);
    paths.BasePath = paths.Directory + paths.BaseName;
    paths.DataFilePath = DataFileName(paths.BasePath, 0);
    paths.LibraryName = paths.BaseName + ".mat";
    paths.LibraryPath = paths.Directory + paths.LibraryName;
    return paths;
}

std::string TemplateLibraryPath(const std::string& startDirectory)
{
    const char sep = static_cast<char>(std::filesystem::path::preferred_separator);
    return startDirectory + sep + "Data" + sep + "Data01";
}

std::unique_ptr<TVorMeshObject> MakeUVObject(const TVorMeshObject& base)
{
    auto uv = std::make_unique<TVorMeshObject>();
    uv->Name = "UVData";
    const int32_t mapCount = base.Maps.Count();
    uv->Vertices.SetCount(mapCount);
    for (int32_t i = 0; i < mapCount; ++i) {
        const TVorMap& map = *base.Maps.At(i);
        *uv->Vertices.At(i) = Vec3{map.u, map.v, 0.0f};
    }
    const int32_t faceCount = base.Faces.Count();
    uv->Faces.SetCount(faceCount);
    const TVorFace* from = base.Faces.Data();
    TVorFace* to = uv->Faces.Data();
    for (int32_t f = 0; f < faceCount; ++f) {
        TVorFace face; // every other index -1
        for (int c = 0; c < 3; ++c)
            face.VertexIndex[c] = from[f].TexVertexIndex[c];
        face.MaterialIndex = from[f].MaterialIndex;
        to[f] = face;
    }
    return uv;
}

void WriteTransportTail(const TTarvo_Application& app, TScriptFile& script,
                        const std::string& libraryName)
{
    const TVorMeshObject& base = *app.Model->Objects.front();
    WriteScriptPrologue(script, static_cast<float>(app.Scale));
    script.Put("if (not VersionIs3x()) then\n", "loadMaterialLibrary \"", MaxString{libraryName},
               "\"\n");

    bool first = true;
    for (const auto& frame : app.Frames) {
        if (!IsExportKeyFrame(frame.get())) continue;
        script.Put(first ? "hide #($BaseMesh,$Morph_" : ",$Morph_", frame->FrameNumber);
        first = false;
    }
    if (!first) script.Put(")\n");

    script.Put("BaseMesh = $BaseMesh\n");
    if (base.Maps.Count() > 0)
        script.Put("setnumTVerts BaseMesh $UVData.numverts\n", "buildTVFaces BaseMesh\n",
                   "for i = 1 to ($UVData.numverts) do\n",
                   "\tsettvert BaseMesh i (getvert $UVData i)\n",
                   "for i = 1 to (BaseMesh.numfaces) do\n",
                   "\tsettvface BaseMesh i (getface $UVData i)\n", "delete $UVData\n");

    WriteMaterialBlock(script, app, *app.Model);
    WriteMaterialIdBlock(script, base);

    if (!app.Frames.empty()) {
        script.Put("at time 0f animate on createMorphObject BaseMesh\n");
        for (const auto& frame : app.Frames) {
            if (!IsExportKeyFrame(frame.get())) continue;
            script.Put("at time (", frame->FrameNumber,
                       " as time) animate on addMorphTarget BaseMesh.morph.controller $Morph_",
                       frame->FrameNumber, " 3\n");
        }
    }
    if (app.MotionBlur == 1) script.Put("BaseMesh.motionblur = #object\n");
    script.Put("BaseMesh.name = \"", MaxString{app.AnimationName}, "\"\n");
    script.Put("unhide BaseMesh\n");
    script.Put("messagebox \"Your Tarvo file has been successfully imported.\"\n");
    script.Close();
}

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

void CopyFileBytes(const std::string& source, const std::string& destination)
{
    FileHandle in(std::fopen(source.c_str(), "rb"));
    if (!in) throw TVorError("Cannot open the file " + source);
    FileHandle out(std::fopen(destination.c_str(), "wb"));
    if (!out) throw TVorError("Cannot open the file " + destination);
    std::vector<char> block(1 << 20);
    bool failed = false;
    for (;;) {
        const std::size_t n = std::fread(block.data(), 1, block.size(), in.get());
        if (n > 0 && std::fwrite(block.data(), 1, n, out.get()) != n) failed = true;
        if (n < block.size()) break;
    }
    failed = failed || std::ferror(in.get()) != 0;
    failed = std::fclose(out.release()) != 0 || failed;
    if (failed) {
        // A half-written library would be loaded by the script as if whole: leave none. A
        // link is left alone, it is not ours.
        std::error_code ignored;
        if (!std::filesystem::is_symlink(destination, ignored))
            std::filesystem::remove(destination, ignored);
        throw TVorError("Error writing the file " + destination);
    }
}

bool TTarvo_Application::ExportTransport(const std::string& path)
{
    if (!PrepareExport()) return false;

    int32_t keyFrames = 0;
    for (const auto& frame : Frames)
        if (IsExportKeyFrame(frame.get())) ++keyFrames;

    TTarvoHost& host = Host();
    host.SetProgressRange(0, keyFrames + 1);
    host.SetProgressPosition(1);
    host.RepaintNow();
    auto step = [&host] {
        host.SetProgressPosition(host.ProgressPosition() + 1);
        host.RepaintNow();
    };

    const TTransportPaths paths = TransportPaths(path);
    CopyFileBytes(TemplateLibraryPath(StartDirectory), paths.LibraryPath);

    TScriptFile script;
    if (!script.Open(path)) throw TVorError("Error creating the file" + paths.ScriptName);
    TVorLarge3ds::WriteReconstructFaces(script);

    TVorLarge3ds writer;
    writer.Begin(paths.BasePath, &script);
    writer.PutKeyFrameSettings(Frames.empty() ? 1 : static_cast<int32_t>(Frames.size()) - 1);

    TVorMeshObject& base = *Model->Objects.front();
    const float scale = static_cast<float>(Scale);
    base.Name = "BaseMesh";
    writer.WriteObject(base, scale, true);
    step();

    if (base.Maps.Count() > 0) writer.WriteObject(*MakeUVObject(base), 1.0f, false);

    for (auto& frame : Frames) {
        if (!IsExportKeyFrame(frame.get())) continue;
        TVorMeshObject& object = *frame->Objects.front();
        object.Name = "Morph_" + std::to_string(frame->FrameNumber);
        step();
        writer.WriteVertexObject(object, scale, true);
    }

    writer.Finish();
    WriteTransportTail(*this, script, paths.LibraryName);
    host.SetProgressPosition(0);
    return true;
}
