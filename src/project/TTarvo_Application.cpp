// Construction, the guards, the base mesh with its material library, and the settings.
#include "project/TTarvo_Application.h"

#include "project/FramePipeline.h"

#include "base/InputFile.h"
#include "base/VorError.h"
#include "base/VorPath.h"
#include "mesh/MtlReader.h"
#include "mesh/VorText.h"
#include "project/BaseMeshRead.h"
#include "project/SolvedFrames.h"

#include <cmath>
#include <filesystem>
#include <new>
#include <system_error>

namespace {

constexpr const char* kNoMesh = "There is no mesh loaded or it is invalid";

bool HoldsProgramData(const std::filesystem::path& dir)
{
    std::error_code ec;
    return std::filesystem::is_directory(dir / "Data", ec);
}

// The working directory, unless it lacks the program's Data/ folder (a program started from a
// desktop menu runs in the home directory); then the executable's directory (a build's run
// directory), then the installed data folder ../share/tarvo beside the executable's bin/.
std::string FindStartDirectory()
{
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::current_path(ec);
    if (ec) dir = std::filesystem::path("/");
    if (!HoldsProgramData(dir)) {
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (!ec) {
            const std::filesystem::path bin = exe.parent_path();
            for (const auto& candidate : {bin, bin.parent_path() / "share" / "tarvo"})
                if (HoldsProgramData(candidate)) {
                    dir = candidate;
                    break;
                }
        }
    }
    std::string text = dir.string();
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\'))
        text.pop_back();
    return text;
}

} // namespace

TTarvo_Application::TTarvo_Application(TTarvoHost& host)
    : Model(std::make_unique<TVorMesh>()), StartDirectory(FindStartDirectory()), host_(host),
      solved_(std::make_unique<TSolvedCache>())
{
}

TTarvo_Application::~TTarvo_Application()
{
    ClearFrames();
}

void TTarvo_Application::RequireMesh() const
{
    if (Model->Objects.empty()) throw TVorError(kNoMesh);
}

void TTarvo_Application::RequireMeshWithNotice()
{
    if (!Model->Objects.empty()) return;
    host_.ShowMessage(kNoMesh);
    throw TVorError(""); // ends the command silently: the user has seen the notice
}

TVorMeshObject* TTarvo_Application::BaseObject() const
{
    RequireMesh();
    return Model->Objects.front().get();
}

TVorMesh* TTarvo_Application::Frame(int32_t i) const
{
    if (i < 0 || static_cast<std::size_t>(i) >= Frames.size()) return nullptr;
    return Frames[static_cast<std::size_t>(i)].get();
}

void TTarvo_Application::LoadBaseMesh(const std::string& path)
{
    if (!Model->Objects.empty() &&
        !host_.ConfirmMessage("Confirm...",
                              "Proceeding will erase the current mesh and animation. Proceed?"))
        return;

    Model = std::make_unique<TVorMesh>();
    BaseMeshLoaded = 0;
    WeldThresholds.clear();
    ClearFrames();
    FirstFrame = 0; // the next load chooses it again

    // An unreadable file leaves no object: RequireMesh says so.
    TBaseMeshRead read;
    try {
        read = ReadBaseMesh(path, *Model);
    } catch (const std::bad_alloc&) {
        Model = std::make_unique<TVorMesh>(); // nothing half-read is kept
        throw OutOfMemoryError("reading the base mesh " + path);
    }
    if (read.InvalidVertex) {
        // A face naming a missing vertex would make every later command index past the vertex
        // lists: such a mesh is not kept at all.
        Model = std::make_unique<TVorMesh>();
        throw TVorError(InvalidVertexMessage(path, read));
    }
    // A file that did not open: the system's reason beside the missing mesh.
    if (!read.Opened)
        if (const std::string error = InputFileError(path); !error.empty())
            throw TVorError(std::string(kNoMesh) + ": " + error);
    RequireMesh();
    Welded = 0;
    BaseMeshLoaded = 1;
    if (!read.LibraryProblem.empty())
        host_.Warn("The material library " + read.LibraryPath + " named by " + path +
                   " cannot be read (" + read.LibraryProblem +
                   "): its materials have no colours and no textures");

    if (!Model->MaterialLibrary.empty()) {
        bool renamed = false;
        for (int32_t i = 0; i < Model->Materials.Count(); ++i) {
            TVorMaterial& material = *Model->Materials.At(i);
            if (material.BumpMap.empty()) continue;
            std::string head, tail;
            SplitAtLast(material.BumpMap, head, tail, '.', false);
            if (EqualsIgnoringCase(tail, "BUM")) {
                material.BumpMapFile = material.BumpMap;
                material.BumpMap = head + "BMP";
                renamed = true;
            }
        }
        if (renamed) host_.NoteMessage("Note...", kBumpMapsRenamedNote);
    }

    ValidateBaseMesh();
}

void TTarvo_Application::ValidateBaseMesh()
{
    if (Model->Objects.empty()) throw TVorError("The base mesh contains no mesh objects");
    TVorMeshObject& base = *Model->Objects.front();
    if (base.Vertices.Count() == 0) throw TVorError("The base mesh contains no vertices");
    if (base.Faces.Count() == 0) throw TVorError("The base mesh contains no faces");

    const int32_t mapCount = base.Maps.Count();
    if (mapCount == 0) return;
    bool changed = false;
    TVorFace* faces = base.Faces.Data();
    for (int32_t f = 0; f < base.Faces.Count(); ++f)
        for (int32_t& corner : faces[f].TexVertexIndex)
            if (corner < 0 || corner >= mapCount) {
                corner = 0;
                changed = true;
            }
    if (changed) host_.Warn("Invalid texture vertices were found and set to 0");
}

TTarvo_Application::MeshInfo TTarvo_Application::GetMeshInfo() const
{
    RequireMesh();
    return {Model->FileName, AnimationName, Scale};
}

void TTarvo_Application::SetName(const std::string& text)
{
    RequireMesh();
    AnimationName = text;
}

void TTarvo_Application::SetScale(float value)
{
    RequireMesh();
    // Compared before converting: a huge or NaN value must not reach the integer conversion.
    const float whole = std::trunc(value);
    if (!(whole >= 1.0f)) throw TVorError("Please enter a positive, non-zero scaling factor");
    if (whole > 2147483520.0f) // the largest float32 below 2^31
        throw TVorError("Please enter a scaling factor of at most 2147483520");
    Scale = static_cast<int32_t>(whole);
}

void TTarvo_Application::ClearFrames()
{
    for (auto& frame : Frames)
        frame.reset();
    Frames.clear();
}

namespace {
// The vertices some face corner names.
int32_t UsedVertices(const TVorMeshObject& object)
{
    std::vector<bool> used(static_cast<std::size_t>(object.Vertices.Count()));
    int32_t count = 0;
    for (int32_t f = 0; f < object.Faces.Count(); ++f)
        for (const int32_t v : object.Faces.At(f)->VertexIndex)
            if (v >= 0 && v < object.Vertices.Count() && !used[static_cast<std::size_t>(v)]) {
                used[static_cast<std::size_t>(v)] = true;
                ++count;
            }
    return count;
}
} // namespace

int32_t TTarvo_Application::Weld(float threshold)
{
    TVorMeshObject* base = BaseObject();
    const int32_t before = UsedVertices(*base);
    base->WeldVertices(threshold);
    Welded = 1;
    WeldThresholds.push_back(threshold);
    return before - UsedVertices(*base);
}

std::vector<const TVorMeshObject*> FrameObjects(const TTarvo_Application& app)
{
    std::vector<const TVorMeshObject*> objects;
    objects.reserve(app.Frames.size());
    for (const auto& frame : app.Frames)
        objects.push_back(frame ? frame->Objects.front().get() : nullptr);
    return objects;
}

std::vector<int32_t> KeyFrameIndices(const TTarvo_Application& app)
{
    std::vector<int32_t> keys;
    for (std::size_t i = 0; i < app.Frames.size(); ++i)
        if (app.Frames[i] && app.Frames[i]->KeyFrame == 1) keys.push_back(static_cast<int32_t>(i));
    return keys;
}
