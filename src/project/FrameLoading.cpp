// Frame sequence loading: OBJ frames converted to vertex data files on the way, and vertex
// data files loaded directly; each frame is stored at the number its file name carries.
#include "project/TTarvo_Application.h"

#include "mesh/VorError.h"
#include "mesh/VorPath.h"
#include "mesh/VorText.h"

#include <cstring>

namespace {

constexpr const char* kMismatch = "The selected morph(s) do not match the base mesh";

void RequireFile(const std::string& path)
{
    if (!FileExists(path)) throw TVorError("The file " + path + " does not exist");
}

struct FrameNameParts {
    std::string bareName;
    std::string numberText;
};

FrameNameParts SplitFrameName(const std::string& path)
{
    FrameNameParts parts;
    std::string dir, head, tail;
    SplitPath(path, dir, parts.bareName);
    SplitAtLast(parts.bareName, head, tail, '.', true); // head: empty without an extension
    std::string numberHead;
    SplitAtLast(head, numberHead, parts.numberText, '_', false);
    return parts;
}

// The leading integer of the number text (blanks, a sign, digits), saturated instead of
// overflowing so that an absurd number is reported rather than wrapped.
int64_t LeadingFrameNumber(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (value < (int64_t{1} << 40)) value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

// The vertex data file beside an OBJ file: its name with the extension replaced by ".dat".
// Only the file's own name is looked at, so a dot in a directory name never cuts the path
// and a name without an extension gets ".dat" appended.
std::string DatPathFor(const std::string& objPath)
{
    std::string dir, name, head, tail;
    SplitPath(objPath, dir, name);
    if (SplitAtLast(name, head, tail, '.', true) < 0) return objPath + ".dat";
    return objPath.substr(0, objPath.size() - name.size()) + head + ".dat";
}

// A frame keeps only its positions and normals: the vertex list is copied into a block of
// exactly its size, whatever spare room the reader grew it with.
std::unique_ptr<TVorMeshObject> CompactFrameObject(const TVorMeshObject& read)
{
    auto object = std::make_unique<TVorMeshObject>();
    const int32_t n = read.Vertices.Count();
    object->Vertices.SetCount(n);
    if (n > 0)
        std::memcpy(object->Vertices.Data(), read.Vertices.Data(),
                    static_cast<std::size_t>(n) * sizeof(Vec3));
    object->Center = read.Center;
    object->BoundsMin = read.BoundsMin;
    object->BoundsMax = read.BoundsMax;
    object->Name = read.Name;
    return object;
}

} // namespace

void TTarvo_Application::ConvertObjFrames(const std::vector<std::string>& files)
{
    RequireMeshWithNotice();
    host_.SetProgressRange(0, static_cast<int>(files.size()));
    for (std::size_t i = 0; i < files.size(); ++i) {
        host_.SetProgressPosition(static_cast<int>(i));
        host_.RepaintNow();
        ConvertObjFrame(files[i]);
    }
    host_.SetProgressPosition(0);
    host_.NoteMessage("Note...",
                      "The OBJ files that you selected have been converted to small DAT files. "
                      "You may discard the OBJ files, leaving only one (for your base mesh) when "
                      "you see fit.");
}

void TTarvo_Application::LoadDatFrames(const std::vector<std::string>& files)
{
    RequireMeshWithNotice();
    host_.SetProgressRange(0, static_cast<int>(files.size()));
    for (std::size_t i = 0; i < files.size(); ++i) {
        host_.SetProgressPosition(static_cast<int>(i));
        host_.RepaintNow();
        LoadDatFrame(files[i]);
    }
    host_.SetProgressPosition(0);
}

void TTarvo_Application::ConvertObjFrame(const std::string& path)
{
    RequireFile(path);
    const std::string datPath = DatPathFor(path);
    if (FileExists(datPath)) {
        LoadDatFrame(datPath);
        return;
    }
    auto frame = std::make_unique<TVorMesh>();
    if (!frame->LoadObj(path, true) || frame->Objects.empty())
        throw TVorError("The file " + path + " cannot be read");
    // Written before the count is compared: a refused frame still leaves its data file.
    frame->Objects.front()->SaveVertices(datPath);
    frame->Objects.front() = CompactFrameObject(*frame->Objects.front());
    StoreFrame(path, std::move(frame));
}

void TTarvo_Application::LoadDatFrame(const std::string& path)
{
    RequireFile(path);
    auto frame = std::make_unique<TVorMesh>();
    frame->AddObject("")->LoadVertices(path);
    StoreFrame(path, std::move(frame));
}

// The common end of both loaders: compare the vertex count, compute the normals over the base
// object's faces, name the frame and store it at its number.
void TTarvo_Application::StoreFrame(const std::string& path, std::unique_ptr<TVorMesh> frame)
{
    TVorMeshObject& base = *BaseObject();
    TVorMeshObject& object = *frame->Objects.front();
    if (object.Vertices.Count() != base.Vertices.Count()) throw TVorError(kMismatch);
    if (!base.VertexFaces) base.BuildVertexFaces(); // the frame must not build its own
    object.ComputeNormals(base);
    object.FreeVertexFaces();
    NameFrame(path, *frame);
    const auto position = static_cast<std::size_t>(frame->FrameNumber);
    if (Frames.size() < position + 1) Frames.resize(position + 1);
    Frames[position] = std::move(frame);
}

void TTarvo_Application::NameFrame(const std::string& path, TVorMesh& frame)
{
    if (frame.Objects.empty()) throw TVorError("There are no Mesh Objects in " + path);
    const FrameNameParts parts = SplitFrameName(path);
    const int64_t number = LeadingFrameNumber(parts.numberText);
    if (number < 0)
        throw TVorError("The frame number " + parts.numberText + " of the file " + path +
                        " is negative; frame numbers start at 0");
    if (number > kMaxFrameNumber)
        throw TVorError("The frame number " + parts.numberText + " of the file " + path +
                        " is too large; frame numbers go up to " + std::to_string(kMaxFrameNumber));
    frame.FileName = FitField(parts.bareName);
    frame.FrameNumber = static_cast<int32_t>(number);
    frame.FrameName = FitField(AnimationName + "_" + parts.numberText);
    frame.Objects.front()->Name = frame.FrameName;
}
