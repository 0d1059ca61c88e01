/*
 * Exports a project as a MAXScript, the .3ds data file it imports and a copy of the template
 * material library. ExportTransport drives the work: TVorLarge3ds fills the data file and appends
 * matching rebuild lines to the script, then WriteTransportTail appends the lines that make one
 * morphing mesh of the rebuilt objects. The object names BaseMesh, UVData and Morph_ plus frame
 * number tie the two halves together, so both must spell them alike. The script receives its text
 * in running order, and the files are committed together at the end.
 */
#include "export/max/TransportExport.h"

#include "base/AtomicFile.h"
#include "base/FileDescriptor.h"
#include "base/VorError.h"
#include "base/VorPath.h"
#include "export/max/ScriptFragments.h"
#include "export/max/VorLarge3ds.h"
#include "project/TarvoHost.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

// The directory is cut off before the extension, so a dot in a folder name does not count.
// "/out/car.v2.ms" gives directory "/out/", base name "car.v2", data file "/out/car.v2_0.3ds" and
// library "/out/car.v2.mat".
TTransportPaths TransportPaths(const std::string& scriptPath)
{
    TTransportPaths paths;
    SplitPath(scriptPath, paths.Directory, paths.ScriptName);
    std::string tail;
    SplitAtLast(paths.ScriptName, paths.BaseName, tail, '.', true);
    paths.BasePath = paths.Directory + paths.BaseName;
    // The index must agree with the one TVorLarge3ds puts into the script's importfile line, or
    // the script asks for a different file than the one written.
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

// Carries texture coordinates through the file as ordinary geometry. Vertex and face order match
// base's maps and faces, because the script copies them back by index: UVData face i becomes
// texture face i of BaseMesh.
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

// Needs a model with at least one object, and the rebuild lines already in the script, since the
// text refers to objects they create. The script is closed on return, so nothing can be appended
// afterwards.
void WriteTransportTail(const TTarvo_Application& app, TScriptFile& script,
                        const std::string& libraryName)
{
    const TVorMeshObject& base = *app.Model->Objects.front();
    WriteScriptPrologue(script, static_cast<float>(app.Scale));
    script.Put("if (not VersionIs3x()) then\n", "loadMaterialLibrary \"", MaxString{libraryName},
               "\"\n");

    // The first key frame opens the list and later ones extend it: frames 5 and 10 give "hide
    // #($BaseMesh,$Morph_5,$Morph_10)". Without key frames nothing was opened, so the closing
    // bracket is left out too.
    bool first = true;
    for (const auto& frame : app.Frames) {
        if (!IsExportKeyFrame(frame.get())) continue;
        script.Put(first ? "hide #($BaseMesh,$Morph_" : ",$Morph_", frame->FrameNumber);
        first = false;
    }
    if (!first) script.Put(")\n");

    // From here on the script holds the mesh in a variable, which still reaches it after the
    // rename near the end, when $BaseMesh no longer would.
    script.Put("BaseMesh = $BaseMesh\n");
    // The same condition decides in ExportTransport whether UVData is written; change both
    // together, or the script refers to an object that was not imported.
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

// The source of a copy, opened for reading (never waiting on a FIFO).
TFileDescriptor OpenForCopy(const std::string& source)
{
    TFileDescriptor in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!in.IsOpen())
        throw TVorError("Cannot open the file " + source + ": " + std::strerror(errno));
    // The check uses the open descriptor, not the path, so it applies to the very file that is
    // read afterwards. It also turns away directories, which open for reading without an error.
    struct stat status {};
    if (::fstat(in.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        throw TVorError("Cannot open the file " + source + ": it is not a regular file");
    return in;
}

// Copies in blocks of 1 MiB and takes a count below the block size as the end. A 2.5 MiB source
// needs three reads; one of exactly 2 MiB also needs three, the last returning 0 bytes.
void CopyBytes(const TFileDescriptor& in, const std::string& source, TAtomicFile& destination)
{
    std::vector<char> block(1 << 20);
    for (;;) {
        const ssize_t n = ReadAll(in.Get(), block.data(), block.size());
        if (n < 0) throw TVorError("Cannot open the file " + source + ": " + std::strerror(errno));
        destination.Write(block.data(), static_cast<std::size_t>(n));
        if (static_cast<std::size_t>(n) < block.size()) break;
    }
}

} // namespace

void CopyFileBytes(const std::string& source, TAtomicFile& destination)
{
    CopyBytes(OpenForCopy(source), source, destination);
}

// The source is opened first, so an unreadable one ends the copy before a temporary file is made
// for the destination.
void CopyFileBytes(const std::string& source, const std::string& destination)
{
    const TFileDescriptor in = OpenForCopy(source);
    TAtomicFile out(destination, "file", "Cannot open the file " + destination);
    CopyBytes(in, source, out);
    out.Commit();
}

bool TTarvo_Application::ExportTransport(const std::string& path)
{
    if (!PrepareExport()) return false;

    int32_t keyFrames = 0;
    for (const auto& frame : Frames)
        if (IsExportKeyFrame(frame.get())) ++keyFrames;

    // One step for the base mesh and one per key frame: three key frames make four. UVData has no
    // step of its own.
    TProgressGuard progress(Host(), keyFrames + 1);
    progress.Show(1);
    auto step = [&progress] { progress.Step(); };

    // The three files are written under temporary names and take their names together at
    // the end: a failure or an interruption leaves an earlier export whole.
    const TTransportPaths paths = TransportPaths(path);
    const std::string templatePath = TemplateLibraryPath(StartDirectory);
    // Opened ahead of the outputs, so a missing template ends the export before they are created.
    const TFileDescriptor templateFile = OpenForCopy(templatePath);
    // Each name is checked before any work: a folder, FIFO or device there ends the export
    // with its step's message and nothing written.
    const std::string cannotOpenLibrary = "Cannot open the file " + paths.LibraryPath;
    const std::string cannotCreateScript = "Error creating the file " + path;
    if (const std::string why = OutputObstacle(paths.LibraryPath); !why.empty())
        throw TVorError(cannotOpenLibrary + ": " + why);
    if (const std::string why = OutputObstacle(path); !why.empty())
        throw TVorError(cannotCreateScript + ": " + why);
    if (const std::string why = OutputObstacle(paths.DataFilePath); !why.empty())
        Check3dsError(true, "Error opening file", paths.DataFilePath + ": " + why);

    TAtomicFile library(paths.LibraryPath, "file", cannotOpenLibrary);
    TScriptFile script;
    script.Open(path, cannotCreateScript);
    std::optional<TAtomicFile> dataFile;
    try {
        dataFile.emplace(paths.DataFilePath);
    } catch (const TVorError& error) {
        // Check3dsError throws here, so past this block dataFile holds a file and can be
        // dereferenced.
        Check3dsError(true, "Error opening file", error.what());
    }
    CopyBytes(templateFile, templatePath, library);
    // Defines the script function that the face lines of WriteObject call, so it has to come
    // before them in the script.
    TVorLarge3ds::WriteReconstructFaces(script);

    TVorLarge3ds writer;
    writer.Begin(paths.BasePath, &script);
    // The length is the last frame's number counted from 0: 101 frames give 100, a single frame
    // gives 0. A project without frames gets 1.
    writer.PutKeyFrameSettings(Frames.empty() ? 1 : static_cast<int32_t>(Frames.size()) - 1);

    TVorMeshObject& base = *Model->Objects.front();
    const float scale = static_cast<float>(Scale);
    base.Name = "BaseMesh";
    writer.WriteObject(base, scale, true);
    step();

    // Scale 1 and no rotation keep u and v as they are for the script to read back. The temporary
    // object dies at the end of this statement, which is fine because WriteObject copies vertices.
    if (base.Maps.Count() > 0) writer.WriteObject(*MakeUVObject(base), 1.0f, false);

    for (auto& frame : Frames) {
        if (!IsExportKeyFrame(frame.get())) continue;
        TVorMeshObject& object = *frame->Objects.front();
        object.Name = "Morph_" + std::to_string(frame->FrameNumber);
        step();
        // The vertices are borrowed, not copied: the frame's vertex array must not change or move
        // until writer.Finish has saved the data file.
        writer.WriteVertexObject(object, scale, true);
    }

    // Must come before the tail, because Finish still appends to the script and the tail closes
    // it. The tail's hide line also has to follow the "unhide objects" that Finish writes.
    writer.Finish(&*dataFile);
    WriteTransportTail(*this, script, paths.LibraryName);
    // The script last: it only appears once what it imports and loads is in place.
    TAtomicFile* const group[] = {&*dataFile, &library, script.File()};
    TAtomicFile::CommitAll(group);
    return true;
}
