// Parallel OBJ read in two passes over blocks of whole lines. What carries over from one line
// to the next is only the numbering of vertices, texture vertices and faces (prefix sums of the
// block counts) and the current material (the usemtl names resolved in file order between the
// passes), so each block can fill its part of the final lists on its own. A file is read block by
// block into a buffer kept per thread, once for each pass, instead of whole: its text is never
// all in memory, and the passes touch the same few blocks of memory over and over.
#include "mesh/ObjParallelRead.h"

#include "base/FileBuffer.h"
#include "base/ThreadPool.h"
#include "mesh/FiniteVertices.h"
#include "mesh/ObjLineScan.h"
#include "mesh/VorText.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace obj_text;

// Blocks per thread, so a block of slow lines (long faces) does not hold up the rest.
constexpr std::size_t kBlocksPerThread = 4;

struct Block {
    std::size_t begin = 0; // the block's text: [begin, end) of the whole
    std::size_t end = 0;
    // Counting pass.
    int64_t vertices = 0;
    int64_t maps = 0;
    int64_t faces = 0;
    std::vector<std::string> materialWords; // the usemtl words, in order
    std::string library;                    // the last mtllib word, or empty
    // Placement, between the passes.
    int32_t firstVertex = 0;
    int32_t firstMap = 0;
    int32_t firstFace = 0;
    int32_t material = -1;          // the current material at the block's start
    std::vector<int32_t> materials; // the index of each usemtl word
    // Filling pass: the block's first triangle with a corner that names no vertex, and that
    // corner; its first vertex that is not finite, and its vertices' bounds.
    int32_t invalidFace = -1;
    int32_t invalidVertex = 0;
    std::optional<int32_t> nonFiniteVertex;
    TVorBounds bounds;
};

// Where the blocks' text comes from: text in memory, or a file read block by block into a
// buffer of the calling thread's (each pass reads its blocks again).
class TextSource {
  public:
    explicit TextSource(std::string_view text) : text_(text), size_(text.size()) {}
    // The file's text after a byte-order mark, as the one-pass reader skips it.
    explicit TextSource(const TFileParts& file) : file_(&file), size_(file.Size())
    {
        const std::string_view head = Text(0, std::min<std::size_t>(size_, 3));
        start_ = head.size() - SkipByteOrderMark(head).size();
    }
    // The text is [Start(), Size()).
    std::size_t Start() const { return start_; }
    std::size_t Size() const { return size_; }

    // The text of [begin, end); shorter when the file ended sooner (it changed).
    std::string_view Text(std::size_t begin, std::size_t end) const
    {
        if (file_ == nullptr) return text_.substr(begin, end - begin);
        thread_local std::vector<char> buffer;
        // A giant block's room is not kept (blocks are small unless a line is long).
        if (buffer.capacity() > kKeepBlockBuffer && end - begin <= kKeepBlockBuffer)
            buffer = std::vector<char>();
        if (buffer.size() < end - begin) buffer.resize(end - begin);
        return {buffer.data(), file_->ReadAt(begin, buffer.data(), end - begin)};
    }

    // Just past the first LF at or after at, or the end of the text.
    std::size_t LineEndFrom(std::size_t at) const
    {
        // A page first (lines are short), then more at a time: the calling thread splits the
        // file alone, so what it reads to find each block's end is the read's serial part.
        std::size_t look = 4u << 10;
        while (at < size_) {
            const std::string_view part = Text(at, std::min(size_, at + look));
            if (part.empty()) return size_;
            const std::size_t newline = part.find('\n');
            if (newline != std::string_view::npos) return at + newline + 1;
            at += part.size();
            look = std::min<std::size_t>(look * 2, 64u << 10);
        }
        return size_;
    }

  private:
    static constexpr std::size_t kKeepBlockBuffer = 16u << 20;
    std::string_view text_;
    const TFileParts* file_ = nullptr;
    std::size_t start_ = 0;
    std::size_t size_ = 0;
};

// Whole lines: every block but the last ends just after a LF.
std::vector<Block> SplitAtLineEnds(const TextSource& source, std::size_t blocks)
{
    std::vector<Block> out;
    const std::size_t first = source.Start();
    const std::size_t size = source.Size();
    std::size_t start = first;
    for (std::size_t b = 1; b <= blocks && start < size; ++b) {
        std::size_t stop =
            b == blocks ? size : std::max(start, first + (size - first) / blocks * b);
        if (stop < size) stop = source.LineEndFrom(stop);
        if (stop > start) {
            out.emplace_back();
            out.back().begin = start;
            out.back().end = stop;
        }
        start = stop;
    }
    return out;
}

// False when the block's text is not all there (the file got shorter).
bool CountBlock(Block& block, const TextSource& source, bool verticesOnly)
{
    const std::string_view text = source.Text(block.begin, block.end);
    ForEachLine(text, true, [&](std::string_view line) {
        std::string_view rest;
        switch (ClassifyLine(line, verticesOnly, rest)) {
        case LineKind::Vertex:
            ++block.vertices;
            break;
        case LineKind::TexVertex:
            ++block.maps;
            break;
        case LineKind::Face:
            block.faces += CountFaceTriangles(rest);
            break;
        case LineKind::UseMaterial: {
            const std::string_view word = ReadWord(rest);
            if (!word.empty()) block.materialWords.emplace_back(word);
            break;
        }
        case LineKind::Library: {
            const std::string_view word = ReadWord(rest);
            if (!word.empty()) block.library = word;
            break;
        }
        case LineKind::Other:
            break;
        }
    });
    return text.size() == block.end - block.begin;
}

// The faces of one face line from out[cursor] on; the count pass said how many. False, with
// nothing written, when they would pass stop (the text is not what was counted).
// Without out (a summary only), the triangles are counted and checked against vertexCount
// instead, the block's first faulty one noted.
bool FillFaceLine(std::string_view text, int32_t material, TVorFace* out, int32_t& cursor,
                  int32_t stop, int32_t vertexCount, Block& block)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    // Corners of the common polygons stay on the stack; a polygon of more takes a buffer kept
    // by the thread.
    constexpr int64_t kStackCorners = 64;
    Corner stackCorners[kStackCorners];
    thread_local std::vector<Corner> manyCorners;
    Corner* corners = stackCorners;
    int64_t capacity = kStackCorners;
    int64_t count = 0;
    for (;;) {
        while (p < end && (*p == ' ' || *p == '\t'))
            ++p;
        if (p == end || *p == '\0') break;
        if (count == capacity) {
            if (corners == stackCorners) manyCorners.assign(stackCorners, stackCorners + count);
            capacity *= 2;
            manyCorners.resize(static_cast<std::size_t>(capacity));
            corners = manyCorners.data();
        }
        if (!ParseCorner(p, end, corners[count])) return true;
        ++count;
        while (p < end && *p != ' ' && *p != '\t' && *p != '\0')
            ++p;
    }
    if (count > 2 && stop - cursor < count - 2) return false;
    const auto limit = static_cast<uint32_t>(vertexCount);
    for (int64_t k = 2; k < count; ++k, ++cursor) {
        const TVorFace face = FanTriangle(corners[0], corners[k - 1], corners[k], material);
        if (out != nullptr) out[cursor] = face;
        if (block.invalidFace >= 0) continue;
        for (const int32_t v : face.VertexIndex) {
            if (static_cast<uint32_t>(v) >= limit) {
                block.invalidFace = cursor;
                block.invalidVertex = v;
                break;
            }
        }
    }
    return true;
}

// Fills the block's places; false when its text is not what the counting pass saw (the file
// changed between the passes): nothing is then written outside the block's places.
// With summaryOnly, texture vertices and faces are counted and checked, not stored (the lists
// are left empty).
bool FillBlock(Block& block, const TextSource& source, bool verticesOnly, bool summaryOnly,
               int32_t vertexCount, TVorMeshObject& object)
{
    const std::string_view text = source.Text(block.begin, block.end);
    if (text.size() != block.end - block.begin) return false;
    Vec3* const vertices = object.Vertices.Data();
    TVorMap* const maps = summaryOnly ? nullptr : object.Maps.Data();
    TVorFace* const faces = summaryOnly ? nullptr : object.Faces.Data();
    int32_t nv = block.firstVertex;
    int32_t nt = block.firstMap;
    int32_t nf = block.firstFace;
    const auto vertexStop = static_cast<int32_t>(block.firstVertex + block.vertices);
    const auto mapStop = static_cast<int32_t>(block.firstMap + block.maps);
    const auto faceStop = static_cast<int32_t>(block.firstFace + block.faces);
    int32_t material = block.material;
    std::size_t nextMaterial = 0;
    bool same = true;
    ForEachLine(text, true, [&](std::string_view line) {
        std::string_view rest;
        if (!same) return;
        switch (ClassifyLine(line, verticesOnly, rest)) {
        case LineKind::Vertex: {
            if (nv == vertexStop) {
                same = false;
                break;
            }
            float xyz[3] = {0.0f, 0.0f, 0.0f};
            ReadFloats(rest, xyz, 3);
            vertices[nv++] = Vec3{xyz[0], xyz[1], xyz[2]};
            break;
        }
        case LineKind::TexVertex: {
            if (nt == mapStop) {
                same = false;
                break;
            }
            if (maps == nullptr) {
                ++nt;
                break;
            }
            float uv[2] = {0.0f, 0.0f};
            ReadFloats(rest, uv, 2);
            maps[nt++] = TVorMap{uv[0], uv[1]};
            break;
        }
        case LineKind::Face:
            same = FillFaceLine(rest, material, faces, nf, faceStop, vertexCount, block);
            break;
        case LineKind::UseMaterial:
            if (ReadWord(rest).empty()) break;
            if (nextMaterial == block.materials.size()) {
                same = false;
                break;
            }
            material = block.materials[nextMaterial++];
            break;
        case LineKind::Library:
        case LineKind::Other:
            break;
        }
    });
    if (!same || nv != vertexStop || nt != mapStop || nf != faceStop ||
        nextMaterial != block.materials.size())
        return false;
    // The finish's checks of the block's vertices, while they are still in this core's cache.
    const int32_t count = vertexStop - block.firstVertex;
    if (const auto bad = FirstNonFiniteVertex(vertices + block.firstVertex, count))
        block.nonFiniteVertex = block.firstVertex + *bad;
    block.bounds.Widen(vertices + block.firstVertex, count);
    return true;
}

// What the blocks found, in file order: the first fault, the bounds of all vertices.
TFillFindings FindingsOf(const std::vector<Block>& blocks)
{
    TFillFindings found;
    for (const Block& block : blocks) {
        if (!found.nonFiniteVertex) found.nonFiniteVertex = block.nonFiniteVertex;
        if (block.invalidFace >= 0) found.invalidCorner = true;
        found.bounds.Widen(block.bounds);
    }
    return found;
}

enum class Counted { Done, TooMany, Changed };

// Splits the text into count blocks and counts them; TooMany when the counts are beyond what
// the lists can take (the one-pass reader then reports it as it always has), Changed when a
// block's text is not all there.
Counted CountBlocks(const TextSource& source, bool verticesOnly, std::size_t blockCount,
                    std::vector<Block>& blocks, int64_t& nv, int64_t& nt, int64_t& nf)
{
    blocks = SplitAtLineEnds(source, blockCount);
    std::vector<char> whole(blocks.size(), 1);
    TThreadPool::Shared().ParallelFor(blocks.size(), [&](std::size_t b) {
        whole[b] = CountBlock(blocks[b], source, verticesOnly) ? 1 : 0;
    });
    if (std::find(whole.begin(), whole.end(), 0) != whole.end()) return Counted::Changed;
    nv = nt = nf = 0;
    for (Block& block : blocks) {
        block.firstVertex = static_cast<int32_t>(nv);
        block.firstMap = static_cast<int32_t>(nt);
        block.firstFace = static_cast<int32_t>(nf);
        nv += block.vertices;
        nt += block.maps;
        nf += block.faces;
        if (nv >= kMaxElements || nt >= kMaxElements || nf >= kMaxElements) return Counted::TooMany;
    }
    return Counted::Done;
}

// Resolves the usemtl words in file order, sizes the lists once and fills them; false when a
// block's text is not what was counted.
bool FillBlocks(TObjMaterialNames& names, std::vector<Block>& blocks, const TextSource& source,
                bool verticesOnly, TVorMeshObject& object, int64_t nv, int64_t nt, int64_t nf,
                bool summaryOnly = false)
{
    int32_t material = -1;
    for (Block& block : blocks) {
        block.material = material;
        block.materials.reserve(block.materialWords.size());
        for (const std::string& word : block.materialWords) {
            material = names.Use(word);
            block.materials.push_back(material);
        }
        if (!block.library.empty()) names.SetLibrary(block.library);
    }
    if (nv == 0) return true;
    object.Vertices.SetCountForOverwrite(static_cast<int32_t>(nv));
    if (!summaryOnly) {
        object.Maps.SetCountForOverwrite(static_cast<int32_t>(nt));
        object.Faces.SetCountForOverwrite(static_cast<int32_t>(nf));
    }
    std::vector<char> same(blocks.size(), 1);
    TThreadPool::Shared().ParallelFor(blocks.size(), [&](std::size_t b) {
        same[b] = FillBlock(blocks[b], source, verticesOnly, summaryOnly, static_cast<int32_t>(nv),
                            object)
                      ? 1
                      : 0;
    });
    return std::find(same.begin(), same.end(), 0) == same.end();
}

} // namespace

void obj_text::ReadTextParallel(TVorMesh& mesh, std::string_view text, bool verticesOnly,
                                std::size_t minBlockBytes, TObjNormals normals)
{
    TVorMeshObject& object = *mesh.AddObject("Default");
    // The one-pass reader skips the mark itself: it is handed the text as it is.
    const TextSource source(SkipByteOrderMark(text));
    const std::size_t blockCount =
        std::clamp<std::size_t>(text.size() / std::max<std::size_t>(minBlockBytes, 1), 1,
                                TThreadPool::ThreadCount() * kBlocksPerThread);
    std::vector<Block> blocks;
    int64_t nv = 0;
    int64_t nt = 0;
    int64_t nf = 0;
    if (CountBlocks(source, verticesOnly, blockCount, blocks, nv, nt, nf) != Counted::Done)
        return ReadLinesInto(mesh, object, text, verticesOnly, normals);
    TObjMaterialNames names(mesh);
    try {
        FillBlocks(names, blocks, source, verticesOnly, object, nv, nt, nf);
    } catch (...) {
        names.Commit(); // what the one-pass reader leaves when it stops
        throw;
    }
    names.Commit();
    const TFillFindings found = FindingsOf(blocks);
    FinishRead(object, static_cast<int32_t>(nv), static_cast<int32_t>(nt), static_cast<int32_t>(nf),
               verticesOnly, normals, &found);
}

void ReadObjTextParallel(TVorMesh& mesh, std::string_view text, bool verticesOnly,
                         std::size_t minBlockBytes, TObjNormals normals)
{
    try {
        obj_text::ReadTextParallel(mesh, text, verticesOnly, minBlockBytes, normals);
    } catch (const obj_text::TObjNoVertices&) {
        obj_text::ThrowNoVertices("");
    } catch (const obj_text::TObjNonFiniteVertex& e) {
        throw obj_text::NonFiniteVertexIn(text, e.vertex, "");
    }
}

TObjFileRead ReadObjFileParallel(TVorMesh& mesh, const std::string& path, bool verticesOnly,
                                 TObjNormals normals, std::size_t blockBytes,
                                 TObjFaceSummary* summary)
{
    const bool summaryOnly = summary != nullptr && !verticesOnly;
    const TFileParts file(path);
    if (!file.IsOpen()) return TObjFileRead::NotOpened;
    const TextSource source(file);
    // Blocks of about blockBytes, and enough of them to keep every thread busy.
    const std::size_t size = file.Size();
    blockBytes = std::max<std::size_t>(blockBytes, 1);
    const std::size_t forThreads = std::min<std::size_t>(
        TThreadPool::ThreadCount() * kBlocksPerThread, size / kObjMinBlockBytes);
    const std::size_t blockCount =
        std::max<std::size_t>({(size + blockBytes - 1) / blockBytes, forThreads, 1});
    std::vector<Block> blocks;
    int64_t nv = 0;
    int64_t nt = 0;
    int64_t nf = 0;
    if (CountBlocks(source, verticesOnly, blockCount, blocks, nv, nt, nf) != Counted::Done)
        return TObjFileRead::Retry;
    char past = 0; // the byte past the end shows a file that grew since it was opened
    if (file.ReadAt(size, &past, 1) != 0) return TObjFileRead::Retry;

    const std::string previousName = mesh.FileName;
    const auto takeBack = [&] {
        mesh.Objects.pop_back();
        mesh.FileName = previousName;
    };
    mesh.FileName = path;
    TVorMeshObject& object = *mesh.AddObject("Default");
    TObjMaterialNames names(mesh);
    bool same = false;
    try {
        same = FillBlocks(names, blocks, source, verticesOnly, object, nv, nt, nf, summaryOnly);
    } catch (...) {
        takeBack(); // a read error leaves the mesh as it was
        throw;
    }
    if (!same) {
        takeBack();
        return TObjFileRead::Retry;
    }
    names.Commit();
    if (summaryOnly) {
        *summary = TObjFaceSummary{};
        summary->Faces = static_cast<int32_t>(nf);
        summary->TextureVertices = static_cast<int32_t>(nt);
        for (const Block& block : blocks) {
            if (block.invalidFace < 0) continue;
            summary->InvalidFace = block.invalidFace;
            summary->InvalidVertex = block.invalidVertex;
            break;
        }
        // The lists hold no faces: there is nothing to compute normals over.
        const TFillFindings found = FindingsOf(blocks);
        FinishRead(object, static_cast<int32_t>(nv), 0, 0, verticesOnly, TObjNormals::Skip, &found);
        return TObjFileRead::Done;
    }
    const TFillFindings found = FindingsOf(blocks);
    FinishRead(object, static_cast<int32_t>(nv), static_cast<int32_t>(nt), static_cast<int32_t>(nf),
               verticesOnly, normals, &found);
    return TObjFileRead::Done;
}
