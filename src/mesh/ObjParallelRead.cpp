// Parallel OBJ read in two passes over blocks of whole lines. What carries over from one line
// to the next is only the numbering of vertices, texture vertices and faces (prefix sums of the
// block counts) and the current material (the usemtl names resolved in file order between the
// passes), so each block can fill its part of the final lists on its own.
#include "mesh/ObjParallelRead.h"

#include "base/ThreadPool.h"
#include "mesh/ObjLineScan.h"
#include "mesh/VorText.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace obj_text;

// Blocks per thread, so a block of slow lines (long faces) does not hold up the rest.
constexpr std::size_t kBlocksPerThread = 4;

struct Block {
    std::string_view text;
    // Counting pass.
    int64_t vertices = 0;
    int64_t maps = 0;
    int64_t faces = 0;
    std::vector<std::string_view> materialWords; // the usemtl words, in order
    std::string_view library;                    // the last mtllib word, or empty
    // Placement, between the passes.
    int32_t firstVertex = 0;
    int32_t firstMap = 0;
    int32_t firstFace = 0;
    int32_t material = -1;          // the current material at the block's start
    std::vector<int32_t> materials; // the index of each usemtl word
};

// Whole lines: every block but the last ends just after a LF.
std::vector<Block> SplitAtLineEnds(std::string_view text, std::size_t blocks)
{
    std::vector<Block> out;
    const std::size_t size = text.size();
    std::size_t start = 0;
    for (std::size_t b = 1; b <= blocks && start < size; ++b) {
        std::size_t stop = b == blocks ? size : std::max(start, size / blocks * b);
        if (stop < size) {
            const void* newline = std::memchr(text.data() + stop, '\n', size - stop);
            stop =
                newline == nullptr
                    ? size
                    : static_cast<std::size_t>(static_cast<const char*>(newline) - text.data()) + 1;
        }
        if (stop > start) {
            out.emplace_back();
            out.back().text = text.substr(start, stop - start);
        }
        start = stop;
    }
    return out;
}

void CountBlock(Block& block, bool verticesOnly)
{
    ForEachLine(block.text, true, [&](std::string_view line) {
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
            if (!word.empty()) block.materialWords.push_back(word);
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
}

// The faces of one face line from out[cursor] on; the count pass said how many.
void FillFaceLine(std::string_view text, int32_t material, TVorFace* out, int32_t& cursor)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    Corner corners[kMaxCorners];
    int count = 0;
    while (count < kMaxCorners) {
        while (p < end && (*p == ' ' || *p == '\t'))
            ++p;
        if (p == end || *p == '\0') break;
        if (!ParseCorner(p, end, corners[count])) return;
        ++count;
        while (p < end && *p != ' ' && *p != '\t' && *p != '\0')
            ++p;
    }
    for (int k = 2; k < count; ++k)
        out[cursor++] = FanTriangle(corners[0], corners[k - 1], corners[k], material);
}

void FillBlock(const Block& block, bool verticesOnly, TVorMeshObject& object)
{
    Vec3* const vertices = object.Vertices.Data();
    TVorMap* const maps = object.Maps.Data();
    TVorFace* const faces = object.Faces.Data();
    int32_t nv = block.firstVertex;
    int32_t nt = block.firstMap;
    int32_t nf = block.firstFace;
    int32_t material = block.material;
    std::size_t nextMaterial = 0;
    ForEachLine(block.text, true, [&](std::string_view line) {
        std::string_view rest;
        switch (ClassifyLine(line, verticesOnly, rest)) {
        case LineKind::Vertex: {
            float xyz[3] = {0.0f, 0.0f, 0.0f};
            ReadFloats(rest, xyz, 3);
            vertices[nv++] = Vec3{xyz[0], xyz[1], xyz[2]};
            break;
        }
        case LineKind::TexVertex: {
            float uv[2] = {0.0f, 0.0f};
            ReadFloats(rest, uv, 2);
            maps[nt++] = TVorMap{uv[0], uv[1]};
            break;
        }
        case LineKind::Face:
            FillFaceLine(rest, material, faces, nf);
            break;
        case LineKind::UseMaterial:
            if (!ReadWord(rest).empty()) material = block.materials[nextMaterial++];
            break;
        case LineKind::Library:
        case LineKind::Other:
            break;
        }
    });
}

// False, with nothing changed, when the counts are beyond what the lists can take (the
// one-pass reader then reports it as it always has).
bool ReadInBlocks(TVorMesh& mesh, TVorMeshObject& object, std::string_view text, bool verticesOnly,
                  std::size_t minBlockBytes, TObjNormals normals)
{
    TThreadPool& pool = TThreadPool::Shared();
    const std::size_t threads = TThreadPool::ThreadCount();
    const std::size_t blockCount = std::clamp<std::size_t>(
        text.size() / std::max<std::size_t>(minBlockBytes, 1), 1, threads * kBlocksPerThread);
    std::vector<Block> blocks = SplitAtLineEnds(text, blockCount);
    pool.ParallelFor(blocks.size(), [&](std::size_t b) { CountBlock(blocks[b], verticesOnly); });

    int64_t nv = 0;
    int64_t nt = 0;
    int64_t nf = 0;
    for (Block& block : blocks) {
        block.firstVertex = static_cast<int32_t>(nv);
        block.firstMap = static_cast<int32_t>(nt);
        block.firstFace = static_cast<int32_t>(nf);
        nv += block.vertices;
        nt += block.maps;
        nf += block.faces;
        if (nv >= kMaxElements || nt >= kMaxElements || nf >= kMaxElements) return false;
    }

    TObjMaterialNames names(mesh);
    try {
        int32_t material = -1;
        for (Block& block : blocks) {
            block.material = material;
            block.materials.reserve(block.materialWords.size());
            for (const std::string_view word : block.materialWords) {
                material = names.Use(word);
                block.materials.push_back(material);
            }
            if (!block.library.empty()) names.SetLibrary(block.library);
        }
        if (nv > 0) {
            object.Vertices.SetCountForOverwrite(static_cast<int32_t>(nv));
            object.Maps.SetCountForOverwrite(static_cast<int32_t>(nt));
            object.Faces.SetCountForOverwrite(static_cast<int32_t>(nf));
            pool.ParallelFor(blocks.size(),
                             [&](std::size_t b) { FillBlock(blocks[b], verticesOnly, object); });
        }
    } catch (...) {
        names.Commit(); // what the one-pass reader leaves when it stops
        throw;
    }
    names.Commit();
    FinishRead(object, static_cast<int32_t>(nv), static_cast<int32_t>(nt), static_cast<int32_t>(nf),
               verticesOnly, normals);
    return true;
}

} // namespace

void obj_text::ReadTextParallel(TVorMesh& mesh, std::string_view text, bool verticesOnly,
                                std::size_t minBlockBytes, TObjNormals normals)
{
    TVorMeshObject& object = *mesh.AddObject("Default");
    // The one-pass reader skips the mark itself: it is handed the text as it is.
    if (!ReadInBlocks(mesh, object, SkipByteOrderMark(text), verticesOnly, minBlockBytes, normals))
        ReadLinesInto(mesh, object, text, verticesOnly, normals);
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
