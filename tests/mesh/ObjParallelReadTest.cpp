// The parallel OBJ read against the one-pass read: the same lists byte for byte (vertices,
// texture vertices, faces, normals, per-vertex face lists), the same materials, library,
// bounds, errors and printed lines, on one thread and on several, with block ends falling
// between every kind of line (tiny blocks), from text in memory and from a file read block by
// block (also keeping only a summary of the faces), and on real files through LoadObj.
#include "support/TempDir.h"

#include "base/ThreadPool.h"
#include "base/VorError.h"
#include "mesh/ObjLineScan.h"
#include "mesh/ObjParallelRead.h"
#include "mesh/ObjReader.h"
#include "mesh/VorMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

template <typename List> std::string Bytes(const List& list)
{
    const auto* data = reinterpret_cast<const char*>(list.Data());
    return data == nullptr ? std::string()
                           : std::string(data, std::size_t(list.Count()) *
                                                   std::size_t(list.List().ElementSize()));
}

// Everything a read leaves behind, in comparable form.
struct Outcome {
    std::string error;
    std::string printed;
    std::size_t objects = 0;
    std::string vertices, maps, faces, normals;
    std::vector<std::vector<int32_t>> vertexFaces;
    bool hasNormals = false, hasVertexFaces = false;
    float bounds[9] = {};
    std::vector<std::string> materials;
    std::string library;
    bool operator==(const Outcome&) const = default;
};

// A mesh that already knows a material, so names found in it keep their index.
void Prepare(TVorMesh& mesh)
{
    mesh.Materials.NewMaterial("hair");
}

Outcome Capture(TVorMesh& mesh, const std::function<void()>& read)
{
    Outcome out;
    ::testing::internal::CaptureStdout();
    try {
        read();
    } catch (const TVorError& e) {
        out.error = e.what();
    }
    out.printed = ::testing::internal::GetCapturedStdout();
    out.objects = mesh.Objects.size();
    if (!mesh.Objects.empty()) {
        const TVorMeshObject& object = *mesh.Objects.front();
        out.vertices = Bytes(object.Vertices);
        out.maps = Bytes(object.Maps);
        out.faces = Bytes(object.Faces);
        out.hasNormals = object.Normals != nullptr;
        if (object.Normals) out.normals = Bytes(*object.Normals);
        out.hasVertexFaces = object.VertexFaces != nullptr;
        if (object.VertexFaces) {
            for (int32_t v = 0; v < object.VertexFaces->Count(); ++v) {
                const auto list = object.VertexFaces->FacesOf(v);
                out.vertexFaces.emplace_back(list.begin(), list.end());
            }
        }
        const Vec3 b[3] = {object.BoundsMin, object.BoundsMax, object.Center};
        for (int k = 0; k < 3; ++k) {
            out.bounds[3 * k] = b[k].x;
            out.bounds[3 * k + 1] = b[k].y;
            out.bounds[3 * k + 2] = b[k].z;
        }
    }
    for (int32_t m = 0; m < mesh.Materials.Count(); ++m)
        out.materials.push_back(mesh.Materials.At(m)->Name + "#" +
                                std::to_string(mesh.Materials.At(m)->Index));
    out.library = mesh.MaterialLibrary;
    return out;
}

Outcome OnePass(std::string_view text, bool verticesOnly)
{
    TVorMesh mesh;
    Prepare(mesh);
    return Capture(mesh, [&] { ReadObjText(mesh, text, verticesOnly); });
}

Outcome Parallel(std::string_view text, bool verticesOnly, std::size_t blockBytes)
{
    TVorMesh mesh;
    Prepare(mesh);
    return Capture(mesh, [&] { ReadObjTextParallel(mesh, text, verticesOnly, blockBytes); });
}

// The same text from a file, its blocks read one at a time.
Outcome ParallelFromFile(const std::string& path, bool verticesOnly, std::size_t blockBytes)
{
    TVorMesh mesh;
    Prepare(mesh);
    mesh.FileName = "earlier";
    Outcome out = Capture(mesh, [&] {
        // The errors completed as the text reader completes them.
        try {
            EXPECT_EQ(
                ReadObjFileParallel(mesh, path, verticesOnly, TObjNormals::Compute, blockBytes),
                TObjFileRead::Done);
        } catch (const obj_text::TObjNoVertices&) {
            obj_text::ThrowNoVertices("");
        } catch (const obj_text::TObjNonFiniteVertex& e) {
            throw obj_text::NonFiniteVertexIn(tarvo_test::ReadFileBytes(path), e.vertex, "");
        }
    });
    EXPECT_EQ(mesh.FileName, path);
    return out;
}

// The file read for a description only: faces and texture vertices summarized, not stored.
Outcome SummaryFromFile(const std::string& path, std::size_t blockBytes, TObjFaceSummary& summary)
{
    TVorMesh mesh;
    Prepare(mesh);
    return Capture(mesh, [&] {
        try {
            EXPECT_EQ(
                ReadObjFileParallel(mesh, path, false, TObjNormals::Skip, blockBytes, &summary),
                TObjFileRead::Done);
        } catch (const obj_text::TObjNoVertices&) {
            obj_text::ThrowNoVertices("");
        } catch (const obj_text::TObjNonFiniteVertex& e) {
            throw obj_text::NonFiniteVertexIn(tarvo_test::ReadFileBytes(path), e.vertex, "");
        }
    });
}

// The summary read against the full one-pass read of the same text: the same vertices,
// bounds, materials and errors, no faces or texture vertices stored, and the counts and first
// faulty face of the full read's lists.
void ExpectSameSummary(std::string_view text, const std::string& path, std::size_t blockBytes,
                       const std::string& what)
{
    TVorMesh one;
    Prepare(one);
    const Outcome expected = Capture(one, [&] { ReadObjText(one, text, false); });
    TObjFaceSummary summary;
    const Outcome got = SummaryFromFile(path, blockBytes, summary);
    const std::string where = what + ", summary, blocks of " + std::to_string(blockBytes);
    EXPECT_EQ(got.error, expected.error) << where;
    EXPECT_EQ(got.printed, expected.printed) << where;
    EXPECT_EQ(got.vertices, expected.vertices) << where;
    EXPECT_TRUE(std::equal(std::begin(got.bounds), std::end(got.bounds), expected.bounds)) << where;
    EXPECT_EQ(got.materials, expected.materials) << where;
    EXPECT_EQ(got.library, expected.library) << where;
    EXPECT_EQ(got.faces, "") << where;
    EXPECT_EQ(got.maps, "") << where;
    EXPECT_FALSE(got.hasNormals) << where;
    if (!expected.error.empty() || one.Objects.empty()) return;
    const TVorMeshObject& lists = *one.Objects.front();
    EXPECT_EQ(summary.Faces, lists.Faces.Count()) << where;
    EXPECT_EQ(summary.TextureVertices, lists.Maps.Count()) << where;
    EXPECT_EQ(summary.InvalidFace, lists.FindInvalidFace()) << where;
    EXPECT_EQ(summary.InvalidVertex,
              lists.FindInvalidFace() ? lists.FindInvalidVertex() : std::optional<int32_t>{})
        << where;
}

class ObjParallelRead : public ::testing::TestWithParam<unsigned> {
  protected:
    void SetUp() override { TThreadPool::SetThreadCount(GetParam()); }
    void TearDown() override { TThreadPool::SetThreadCount(0); }

    // Both reads, full and vertices only, with blocks of a few sizes.
    // The one-pass read on one thread (normals and face lists too) against the parallel read
    // on the test's threads.
    void ExpectSameReads(std::string_view text, const std::string& what) const
    {
        for (const bool verticesOnly : {false, true}) {
            TThreadPool::SetThreadCount(1);
            const Outcome expected = OnePass(text, verticesOnly);
            TThreadPool::SetThreadCount(GetParam());
            TempDir dir;
            const std::string path = dir.File("text.obj");
            std::ofstream(path, std::ios::binary) << text;
            for (const std::size_t block :
                 {std::size_t{1}, std::size_t{9}, std::size_t{100}, kObjMinBlockBytes}) {
                EXPECT_TRUE(Parallel(text, verticesOnly, block) == expected)
                    << what << ", vertices only " << verticesOnly << ", blocks of " << block;
                EXPECT_TRUE(ParallelFromFile(path, verticesOnly, block) == expected)
                    << what << " from a file, vertices only " << verticesOnly << ", blocks of "
                    << block;
                if (!verticesOnly) ExpectSameSummary(text, path, block, what);
            }
        }
    }
};

std::string LongLine(const std::string& start, std::size_t length)
{
    std::string line = start;
    while (line.size() < length)
        line += " 1/1";
    return line;
}

std::string Repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// Hand-made texts: every corner form, padding, many corners, hostile tokens, long lines, NUL
// bytes, CR LF, a missing last newline, materials old and new, bad indices, no vertices, a
// byte-order mark.
const std::vector<std::pair<std::string, std::string>>& HandTexts()
{
    static const std::vector<std::pair<std::string, std::string>> texts = {
        {"corner forms",
         "mtllib a.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvt 1 1\nvn 0 0 1\n"
         "usemtl skin\nf 1/1/1 2/2/1 3/1/1\nf 1//1 2//1 3//1 4//1\nf 1/2 2/1 4/2\n"
         "fo 4 3 2\nusemtl hair\nf 1 2 3 4\nusemtl skin\nf 2/1/1 3/2 4\n"},
        {"padding and CR LF",
         "  v 1 2 3\r\nv\t1\t2\t3\r\nv  -1.5   2.25e1 +3\r\nvt  0.5\t0.25 \r\n"
         "f\t1 \t2  3\t\r\nf 1/1/1  2/1/1\t3/1/1 \r\nusemtl  skin  \r\nf 3 2 1\r\nmtllib\r\n"
         "mtllib  x.mtl  \r\nv 0x1p3 1e40 -1e-50\r\nf 4 1 2"},
        {"many corners", LongLine("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3", 600) + "\n" +
                             LongLine("f 2 3 1", 2500) + "\r\n" + LongLine("fo 1/1/1 2//2", 998) +
                             "\n"},
        {"long lines in pieces", LongLine("v 1 2 3 ", 999) + "v 4 5 6\n" + std::string(998, ' ') +
                                     "\r\n" + std::string(997, ' ') + "\r\nv 7 8 9\r\n" +
                                     LongLine("f 1 2 3", 1998) + "f 1 2 3\n"},
        {"hostile tokens",
         "v 1 1 1\nv 2 2 2\nv 3 3 3\nf 1 2 x3\nf 1 2 3 4 /5\nf +1 -1 \v2\nf 1/ 2/x 3//\n"
         "f 99999999999 -99999999999 0\nf 1/2/3/4 2 3\nf 1 2\nf 1\nf\nf \nfo\nusemtl\n"
         "usemtl \nf 1 2 3 y\nf 1 2 3\n"},
        {"indented", " \tv 0 0 0\n\tv 1 0 0\n  v\t0 1 0\n\tvt 1 1\n\tf 1/1 2/1 3/1\n  f\t3 2 1\n"
                     "\tusemtl a\n \tfo 1 2 3\n\t" +
                         LongLine("f 1 2 3", 3000) + "\n"},
        {"NUL bytes", "v 1 2 3\nv 4\0 5 6\nusemtl a\0b\nf 1 1 1\0 1\nf 1 2\0 3\nv\0 1 1 1\n"s},
        {"no vertices", "vt 0 0\nf 1 2 3\nusemtl skin\nmtllib none.mtl\n"},
        {"empty", ""},
        {"byte-order mark", "\xEF\xBB\xBFmtllib a.mtl\nv 1 2 3\nv 4 5 6\nv 7 8 9\nf 1 2 3\n"},
        {"byte-order mark alone", "\xEF\xBB\xBF"},
        {"half a byte-order mark", "\xEF\xBBv 1 2 3\nv 4 5 6\n"},
        {"bad vertex indices", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 2 9\nf 0 1 2\n"},
        // Bounds and first faults over many blocks: the first of equal extremes, the first
        // fault in file order.
        {"signed zeros", Repeat("v -0 0 -0\nv 0 -0 0\nf 1 2 3\n", 200) + "v 0 0 1e-45\n"},
        {"two faults", Repeat("v 1 2 3\nf 1 1 1\n", 100) + "v 1e40 0 0\nf 1 2 900\n" +
                           Repeat("v 4 5 6\n", 100) + "v nan 0 0\nf 0 1 2\n"},
        {"two bad faces", Repeat("v 1 2 3\nf 1 1 1\n", 100) + "f 1 2 900\n" +
                              Repeat("v 4 5 6\nf 2 2 2\n", 100) + "f 0 1 2\n"},
    };
    return texts;
}

TEST_P(ObjParallelRead, HandMadeTextsReadAsInOnePass)
{
    for (const auto& [what, text] : HandTexts())
        ExpectSameReads(text, what);
}

TEST_P(ObjParallelRead, EveryPrefixAndRandomTextReadAsInOnePass)
{
    const std::string sample =
        "# sample\r\nmtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 1e40\nvt 0 0\n"
        "vt 1 1\ng a\nusemtl skin\nf 1/1/1 2/2/2 3/1/1 4//2\nfo 4 3 2\nf 5 6 7\n"
        "usemtl hair\nf -1/-1 2/0 4\nusemtl new\nf 1 2 3\n";
    for (std::size_t n = 0; n <= sample.size(); ++n)
        ExpectSameReads(std::string_view(sample).substr(0, n), "prefix " + std::to_string(n));

    std::mt19937 random(11);
    const std::string alphabet = "vtfo/ -0123456789.e\n\r\t\0usemtlib"s;
    std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 400);
    for (int round = 0; round < 60; ++round) {
        std::string junk(static_cast<std::size_t>(length(random)), '\0');
        for (char& c : junk)
            c = alphabet[letter(random)];
        ExpectSameReads(junk, "random text " + std::to_string(round));
    }
}

TEST_P(ObjParallelRead, FuzzRegressionsReadAsInOnePass)
{
    for (const char* folder : {"obj_full", "obj_vertices"}) {
        const auto dir = std::filesystem::path(TARVO_SOURCE_DIR) / "fuzz/regressions" / folder;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            const std::string text = tarvo_test::ReadFileBytes(entry.path().string());
            ExpectSameReads(text, entry.path().filename().string());
        }
    }
}

// Generated figures through LoadObj, large enough for the whole-file parallel path, against
// the block-by-block read of one thread.
TEST_P(ObjParallelRead, GeneratedFiguresLoadAsOnOneThread)
{
    TempDir dir;
    for (const char* flavour : {"lf", "crlf"}) {
        const std::string out = dir.File(flavour);
        const std::string command =
            std::string("python3 \"") + TARVO_SOURCE_DIR + "/tools/make_sample.py\" --out \"" +
            out + "\" --vertices 20000 --frames 1" +
            (std::string(flavour) == "crlf" ? " --crlf" : "") + " > /dev/null";
        if (std::system(command.c_str()) != 0) GTEST_SKIP() << "sample generator not available";
        const std::string path = out + "/walk_0.obj";
        ASSERT_GT(std::filesystem::file_size(path), 2u << 20);

        const unsigned threads = GetParam();
        TThreadPool::SetThreadCount(1);
        TVorMesh one;
        const Outcome expected = Capture(one, [&] { ASSERT_TRUE(one.LoadObj(path, false)); });
        TThreadPool::SetThreadCount(threads);
        TVorMesh many;
        const Outcome got = Capture(many, [&] { ASSERT_TRUE(many.LoadObj(path, false)); });
        EXPECT_TRUE(got == expected) << flavour;
        EXPECT_EQ(many.FileName, path);
        EXPECT_GT(many.Objects.front()->Faces.Count(), 20000);
        EXPECT_TRUE(expected.hasNormals);
    }
}

// No regular file at the path: nothing read, the mesh as it was.
TEST_P(ObjParallelRead, AFileThatCannotBeReadLeavesTheMeshAsItWas)
{
    TempDir dir;
    for (const std::string& path : {dir.File("missing.obj"), dir.Path().string()}) {
        TVorMesh mesh;
        mesh.FileName = "earlier";
        EXPECT_EQ(ReadObjFileParallel(mesh, path, false), TObjFileRead::NotOpened) << path;
        EXPECT_TRUE(mesh.Objects.empty());
        EXPECT_EQ(mesh.FileName, "earlier");
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, ObjParallelRead, ::testing::Values(1u, 3u, 8u));

} // namespace
