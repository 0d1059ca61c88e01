// Wavefront OBJ reader: one pass over the file's text in memory, line by line.
//
// Faces that name a vertex outside the vertex list do not stop a full read: the object then
// gets no per-vertex face lists and no normals (both would index past the vertex list), and
// the caller's mesh check reports the bad index. Every other outcome is the plain reading of
// the file: a line of more than 999 characters is handled in 999-character pieces, each as a
// line of its own (a face line is read whole, so no polygon is cut), and text ends at a NUL byte
// within a line, as a C line buffer reads it.
#include "mesh/ObjReader.h"

#include "base/FileBuffer.h"
#include "base/ThreadPool.h"
#include "base/VorError.h"
#include "mesh/FiniteVertices.h"
#include "mesh/ObjLineScan.h"
#include "mesh/ObjParallelRead.h"
#include "mesh/VorText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>

namespace {

using namespace obj_text;

// Files up to this size keep their read buffer for the next file (frames come one after
// another and are about the same size).
constexpr std::size_t kKeepBuffer = 64u << 20;
// Files are read and parsed in blocks of this size (large enough that the reads cost
// nothing, small enough to be reused).
constexpr std::size_t kReadBlock = 16u << 20;
// A vertices-only read takes blocks of this size: frames are read on every worker at once, and
// a block per worker of the full read's size would hold that much memory per thread.
constexpr std::size_t kVerticesBlock = 256u << 10;
// A full read of a file from this size on is parsed on all threads.
constexpr std::size_t kParallelFrom = 2u << 20;

bool ReadsInParallel(const std::string& path, bool verticesOnly)
{
    if (verticesOnly || TThreadPool::ThreadCount() < 2) return false;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const auto size = static_cast<std::size_t>(info.st_size);
    return size >= kParallelFrom;
}

// SetAt(i, value, kGrowBy) for the next element i, without the index check of At: growth
// makes i a valid index.
template <typename T> inline void Store(TVorElementList<T>& list, int32_t i, const T& value)
{
    while (i >= list.Count())
        list.SetCount(list.Count() + kGrowBy);
    list.Data()[i] = value;
}

class ObjParser {
  public:
    ObjParser(TVorMesh& mesh, TVorMeshObject& object, bool verticesOnly,
              TObjNormals normals = TObjNormals::Compute)
        : object_(object), verticesOnly_(verticesOnly), normals_(normals), materials_(mesh)
    {
    }

    // Parses the lines of text and returns how many of its bytes were used (see ForEachLine).
    std::size_t ParseBlock(std::string_view text, bool final)
    {
        std::size_t skipped = 0;
        if (atStart_) {
            if (!final && text.size() < 3) return 0; // too little to tell a byte-order mark
            atStart_ = false;
            skipped = text.size() - SkipByteOrderMark(text).size();
        }
        return skipped + ForEachLine(text.substr(skipped), final,
                                     [this](std::string_view line) { ParseLine(line); });
    }

    // Puts the materials and the library the text named into the mesh (kept back until the
    // text is known to be whole, so a file that fails to read leaves the mesh as it was).
    void CommitMaterials() { materials_.Commit(); }

    void Finish() { FinishRead(object_, nv_, nt_, nf_, verticesOnly_, normals_); }

  private:
    void ParseLine(std::string_view line)
    {
        std::string_view rest;
        switch (ClassifyLine(line, verticesOnly_, rest)) {
        case LineKind::Vertex:
            ParseVertex(rest);
            break;
        case LineKind::TexVertex:
            ParseTexVertex(rest);
            break;
        case LineKind::Face:
            ParseFace(rest);
            break;
        case LineKind::UseMaterial:
            ParseUseMaterial(rest);
            break;
        case LineKind::Library: {
            const std::string_view word = ReadWord(rest);
            if (!word.empty()) materials_.SetLibrary(word);
            break;
        }
        case LineKind::Other:
            break;
        }
    }

    // "%f %f %f": numbers stop at the first one that does not read; missing ones are 0.
    void ParseVertex(std::string_view text)
    {
        float xyz[3] = {0.0f, 0.0f, 0.0f};
        ReadFloats(text, xyz, 3);
        CheckRoom(nv_);
        Store(object_.Vertices, nv_, Vec3{xyz[0], xyz[1], xyz[2]});
        ++nv_;
    }

    void ParseTexVertex(std::string_view text)
    {
        float uv[2] = {0.0f, 0.0f};
        ReadFloats(text, uv, 2);
        CheckRoom(nt_);
        Store(object_.Maps, nt_, TVorMap{uv[0], uv[1]});
        ++nt_;
    }

    // Triangles go to the face list as their corners are read (a fan around the first
    // corner); a token that reads as no corner takes back those of its line.
    void ParseFace(std::string_view text)
    {
        const char* p = text.data();
        const char* const end = p + text.size();
        const int32_t firstFace = nf_;
        const int32_t countBefore = object_.Faces.Count();
        bool full = false; // the list ran out of room on this line
        Corner first{};
        Corner previous{};
        for (int64_t k = 0;; ++k) {
            while (p < end && (*p == ' ' || *p == '\t'))
                ++p;
            if (p == end || *p == '\0') break;
            // The number scanners never step over a space, tab or NUL: they stay in the token,
            // and the rest of it (a normal index) is skipped.
            Corner corner;
            if (!ParseCorner(p, end, corner)) {
                TakeBackFaces(firstFace, countBefore);
                return;
            }
            if (k == 0) {
                first = corner;
            } else if (k >= 2 && !full) {
                if (nf_ >= kMaxElements) {
                    full = true;
                } else {
                    Store(object_.Faces, nf_, FanTriangle(first, previous, corner, material_));
                    ++nf_;
                }
            }
            previous = corner;
            while (p < end && *p != ' ' && *p != '\t' && *p != '\0')
                ++p;
        }
        if (full) CheckRoom(nf_);
    }

    // The list as it was before the line: the stored faces back to the zeros of unused room,
    // the count back to where it stood.
    void TakeBackFaces(int32_t firstFace, int32_t countBefore)
    {
        if (nf_ == firstFace) return;
        std::memset(static_cast<void*>(object_.Faces.Data() + firstFace), 0,
                    static_cast<std::size_t>(nf_ - firstFace) * sizeof(TVorFace));
        nf_ = firstFace;
        if (object_.Faces.Count() != countBefore) object_.Faces.SetCount(countBefore);
    }

    void ParseUseMaterial(std::string_view text)
    {
        const std::string_view word = ReadWord(text);
        if (!word.empty()) material_ = materials_.Use(word);
    }

    static void CheckRoom(int32_t count)
    {
        if (count >= kMaxElements)
            throw TVorError("The OBJ file holds more elements than a list can take");
    }

    TVorMeshObject& object_;
    const bool verticesOnly_;
    const TObjNormals normals_;
    int32_t material_ = -1;
    TObjMaterialNames materials_;
    bool atStart_ = true;
    int32_t nv_ = 0;
    int32_t nt_ = 0;
    int32_t nf_ = 0;
};

} // namespace

int32_t TObjMaterialNames::Use(std::string_view word)
{
    std::string name = FitField(word);
    // Only the reader changes the list while it reads, so a name's index stays what the
    // list's IndexOf gave; the map keeps files with thousands of materials linear.
    const auto known = index_.find(name);
    if (known != index_.end()) return known->second;
    // A name first seen here is not in the list before this text: the list holds only names
    // known before, and the new ones are added in order by Commit.
    int32_t material = mesh_.Materials.IndexOf(name);
    if (material == -1) {
        material = mesh_.Materials.Count() + static_cast<int32_t>(newMaterials_.size());
        newMaterials_.push_back(name);
    }
    index_.emplace(std::move(name), material);
    return material;
}

void TObjMaterialNames::SetLibrary(std::string_view word)
{
    library_ = std::string(word);
}

void TObjMaterialNames::Commit()
{
    for (const std::string& name : newMaterials_)
        mesh_.Materials.NewMaterial(name);
    newMaterials_.clear();
    if (library_) mesh_.MaterialLibrary = std::move(*library_);
    library_.reset();
}

void obj_text::FinishRead(TVorMeshObject& object, int32_t nv, int32_t nt, int32_t nf,
                          bool verticesOnly, TObjNormals normals, const TFillFindings* found)
{
    const auto empty = [&object] {
        object.Vertices.SetCount(0);
        object.Maps.SetCount(0);
        object.Faces.SetCount(0);
    };
    if (nv == 0) {
        empty();
        throw TObjNoVertices();
    }
    const auto bad =
        found ? found->nonFiniteVertex : FirstNonFiniteVertex(object.Vertices.Data(), nv);
    if (bad) {
        empty();
        throw TObjNonFiniteVertex(*bad, 0, "", "");
    }
    object.Vertices.SetCount(nv);
    if (found)
        object.SetBounds(found->bounds);
    else
        object.ComputeBounds();
    if (verticesOnly) return;
    object.Maps.SetCount(nt);
    object.Faces.SetCount(nf);
    if (normals != TObjNormals::Compute) return;
    const bool invalid = found ? found->invalidCorner : object.FindInvalidVertex().has_value();
    if (!invalid) object.ComputeNormals(object);
}

namespace {

std::string NonFiniteMessage(int32_t vertex, int64_t line, const std::string& lineText,
                             const std::string& file)
{
    std::string where = line > 0 ? "at line " + std::to_string(line) + ": " + lineText
                                 : "(vertex " + std::to_string(int64_t{vertex} + 1) + ")";
    if (file.empty()) return "A vertex coordinate is not a finite number " + where;
    return "The OBJ file " + file + " has a vertex coordinate that is not a finite number " + where;
}

} // namespace

void obj_text::ThrowNoVertices(const std::string& file)
{
    // A file's error names it and every front end shows it: no second line is needed then.
    if (!file.empty()) throw TVorError(file + ": " + kNoVertices);
    std::fprintf(stderr, "Exception: %s\n", kNoVertices);
    std::fflush(stderr);
    throw TObjNoVertices();
}

obj_text::TObjNonFiniteVertex::TObjNonFiniteVertex(int32_t vertex_, int64_t line_,
                                                   std::string lineText_, const std::string& file)
    : TVorError(NonFiniteMessage(vertex_, line_, lineText_, file)), vertex(vertex_), line(line_),
      lineText(std::move(lineText_))
{
}

std::size_t obj_text::TElementLineFinder::Feed(std::string_view text, bool final)
{
    std::size_t skipped = 0;
    if (atStart_) {
        if (!final && text.size() < 3) return 0; // too little to tell a byte-order mark
        atStart_ = false;
        skipped = text.size() - SkipByteOrderMark(text).size();
        text.remove_prefix(skipped);
    }
    const char* counted = text.data(); // newlines before here are in line_
    const auto countTo = [&](const char* to) {
        line_ += std::count(counted, to, '\n');
        counted = to;
    };
    const std::size_t used = ForEachLine(text, final, [&](std::string_view piece) {
        if (found_) return;
        std::string_view rest;
        if (ClassifyLine(piece, kind_ == LineKind::Vertex, rest) != kind_) return;
        seen_ += kind_ == LineKind::Face ? CountFaceTriangles(rest) : 1;
        if (seen_ <= wanted_) return;
        countTo(piece.data());
        found_ = true;
        foundLine_ = line_;
        constexpr std::size_t kShown = 80;
        lineText_ = std::string(piece.substr(0, kShown));
        if (piece.size() > kShown) lineText_ += "...";
    });
    if (!found_) countTo(text.data() + used);
    return skipped + used;
}

namespace {

// The finder fed the file at path (only on an error path: the file is read again).
void FeedFile(const std::string& path, obj_text::TElementLineFinder& finder)
{
    TFileBuffer buffer;
    std::string error;
    try {
        buffer.ReadFileInBlocks(
            path, kVerticesBlock,
            [&](std::string_view text, bool final) { return finder.Feed(text, final); }, error);
    } catch (const std::exception&) {
        // The file changed or went: the caller's error goes without its line.
    }
}

} // namespace

int64_t ObjLineOfFace(const std::string& path, int32_t face)
{
    TElementLineFinder finder(LineKind::Face, face);
    FeedFile(path, finder);
    return finder.Found() ? finder.Line() : 0;
}

obj_text::TObjNonFiniteVertex obj_text::NonFiniteVertexIn(std::string_view text, int32_t vertex,
                                                          const std::string& file)
{
    TElementLineFinder finder(LineKind::Vertex, vertex);
    finder.Feed(text, true);
    return TObjNonFiniteVertex(vertex, finder.Line(), finder.LineText(), file);
}

void obj_text::ReadLinesInto(TVorMesh& mesh, TVorMeshObject& object, std::string_view text,
                             bool verticesOnly, TObjNormals normals)
{
    ObjParser parser(mesh, object, verticesOnly, normals);
    try {
        parser.ParseBlock(text, true);
    } catch (...) {
        parser.CommitMaterials();
        throw;
    }
    parser.CommitMaterials();
    parser.Finish();
}

void ReadObjText(TVorMesh& mesh, std::string_view text, bool verticesOnly)
{
    try {
        ReadLinesInto(mesh, *mesh.AddObject("Default"), text, verticesOnly);
    } catch (const TObjNoVertices&) {
        ThrowNoVertices("");
    } catch (const TObjNonFiniteVertex& e) {
        throw NonFiniteVertexIn(text, e.vertex, "");
    }
}

namespace {

// The line of a non-finite vertex of the file at path, read again (only on that error).
TObjNonFiniteVertex NonFiniteVertexInFile(const std::string& path, int32_t vertex)
{
    TElementLineFinder finder(LineKind::Vertex, vertex);
    FeedFile(path, finder);
    return finder.Found() ? TObjNonFiniteVertex(vertex, finder.Line(), finder.LineText(), path)
                          : TObjNonFiniteVertex(vertex, 0, "", path);
}

} // namespace

namespace {

// A scratch list larger than this is not kept for the next file.
constexpr std::size_t kKeepScratchBytes = 8u << 20;

// Gives to the positions and bounds read into scratch, in a block of exactly their size.
void TakeVertices(TVorMeshObject& scratch, TVorMeshObject& to)
{
    const int32_t n = scratch.Vertices.Count();
    to.Vertices.SetCountForOverwrite(n);
    std::memcpy(to.Vertices.Data(), scratch.Vertices.Data(),
                static_cast<std::size_t>(n) * sizeof(Vec3));
    to.Center = scratch.Center;
    to.BoundsMin = scratch.BoundsMin;
    to.BoundsMax = scratch.BoundsMax;
}

// Frees the scratch list on the way out when it is too large to keep, whatever the read's end.
struct ScratchLimit {
    TVorMeshObject& scratch;
    ~ScratchLimit()
    {
        const auto bytes = static_cast<std::size_t>(scratch.Vertices.Count()) * sizeof(Vec3);
        if (bytes > kKeepScratchBytes) scratch.Vertices.SetCount(0);
    }
};

} // namespace

bool TVorMesh::LoadObj(const std::string& path, bool verticesOnly, TObjNormals normals,
                       TObjFaceSummary* summary)
{
    // The file is parsed block by block as it is read: one reused block instead of fresh
    // memory for the whole file. A file that fails to read leaves the mesh as it was, as if
    // the whole file had been read before parsing.
    if (ReadsInParallel(path, verticesOnly)) {
        TObjFileRead read = TObjFileRead::Retry;
        try {
            read = ReadObjFileParallel(*this, path, verticesOnly, normals, kObjFileBlockBytes,
                                       summary);
        } catch (const TObjNoVertices&) {
            ThrowNoVertices(path);
        } catch (const TObjNonFiniteVertex& e) {
            throw NonFiniteVertexInFile(path, e.vertex);
        }
        if (read == TObjFileRead::NotOpened) return false;
        if (read == TObjFileRead::Done) return true;
    }
    thread_local TFileBuffer buffer;
    // A vertices-only read parses into this thread's list, kept from file to file (frames
    // come one after another on each worker, about the same size): no growth steps, and the
    // object's exact block of positions is the one allocation of the file.
    thread_local TVorMeshObject scratch;
    const ScratchLimit limit{scratch};
    TVorMeshObject* added = nullptr;
    const std::size_t objectCount = Objects.size();
    const std::string previousName = FileName;
    std::optional<ObjParser> parser;
    std::string readError;
    TFileBuffer::BlockRead read = TFileBuffer::BlockRead::NotOpened;
    // A vertices-only read (a frame, often on every worker at once) keeps a small block.
    const std::size_t block = verticesOnly ? kVerticesBlock : kReadBlock;
    const std::size_t keep = verticesOnly ? kVerticesBlock * 4 : kKeepBuffer;
    try {
        read = buffer.ReadFileInBlocks(
            path, block,
            [&](std::string_view text, bool final) {
                if (!parser) { // the file reads: the mesh takes its name and an object
                    FileName = path;
                    added = AddObject("Default");
                    parser.emplace(*this, verticesOnly ? scratch : *added, verticesOnly, normals);
                }
                return parser->ParseBlock(text, final);
            },
            readError);
    } catch (...) {
        buffer.Shrink(keep);
        if (parser) parser->CommitMaterials(); // what a one-pass read leaves
        throw;
    }
    buffer.Shrink(keep);
    if (read == TFileBuffer::BlockRead::NotOpened) return false;
    if (read == TFileBuffer::BlockRead::ReadFailed) {
        if (parser) {
            Objects.erase(Objects.begin() + static_cast<std::ptrdiff_t>(objectCount),
                          Objects.end());
            FileName = previousName;
        }
        throw TVorError(readError);
    }
    parser->CommitMaterials();
    try {
        parser->Finish();
    } catch (const TObjNoVertices&) {
        ThrowNoVertices(path);
    } catch (const TObjNonFiniteVertex& e) {
        throw NonFiniteVertexInFile(path, e.vertex);
    }
    if (verticesOnly) TakeVertices(scratch, *added);
    if (summary != nullptr && !verticesOnly) { // the lists are there: the summary is theirs
        const TVorMeshObject& object = *Objects.back();
        *summary = TObjFaceSummary{};
        summary->Faces = object.Faces.Count();
        summary->TextureVertices = object.Maps.Count();
        summary->InvalidFace = object.FindInvalidFace();
        if (summary->InvalidFace) summary->InvalidVertex = object.FindInvalidVertex();
    }
    return true;
}
