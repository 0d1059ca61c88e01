/*
 * Feeds small OBJ texts to ReadObjText, and files to LoadObj, and checks the vertex, texture, face
 * and material lists left in the mesh. Most tests go through Read, which parses into a mesh the
 * test owns and hands back its first object, and through Triangles, which turns that object's
 * faces into plain vectors that compare with ==. Expected values are written out by hand, taken
 * from a second read of the same content, or computed by the general scanners ScanFloat and
 * ReferenceCorner. Random inputs use fixed seeds, and failed reads must end in a TVorError.
 */
#include "ReferenceCorner.h"
#include "support/TempDir.h"

#include "base/VorError.h"
#include "mesh/ObjReader.h"
#include "mesh/VorMesh.h"
#include "mesh/VorNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Triangle = std::vector<int32_t>; // three vertex indices, then three texture indices

// Keeps the faces in list order, so a comparison also checks the order in which the fan was
// emitted. Indices are the stored zero-based ones, and -1 in the last three places marks a corner
// without a texture index.
std::vector<Triangle> Triangles(const TVorMeshObject& object)
{
    std::vector<Triangle> result;
    for (int32_t f = 0; f < object.Faces.Count(); ++f) {
        const TVorFace& face = *object.Faces.At(f);
        result.push_back({face.VertexIndex[0], face.VertexIndex[1], face.VertexIndex[2],
                          face.TexVertexIndex[0], face.TexVertexIndex[1], face.TexVertexIndex[2]});
    }
    return result;
}

// The reference points into the mesh, so the mesh must outlive it. Errors from ReadObjText pass
// through to the caller, and at(0) throws if the read left no object.
TVorMeshObject& Read(TVorMesh& mesh, std::string_view text, bool verticesOnly = false)
{
    ReadObjText(mesh, text, verticesOnly);
    return *mesh.Objects.at(0);
}

// Face lines in the tests name these as 1 to 4, while the lists hold them as 0 to 3. The text ends
// in a newline, so whatever a test appends starts a line of its own.
constexpr std::string_view kFourVertices = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n";

TEST(ObjReader, QuadBecomesAFanOfTwoTriangles)
{
    TVorMesh mesh;
    // The corners 1 2 4 3 are stored as 0 1 3 2. The fan keeps corner 0 and walks the rest in
    // pairs, giving 0 1 3 and then 0 3 2.
    const TVorMeshObject& object = Read(mesh, std::string(kFourVertices) + "f 1 2 4 3\n");
    ASSERT_EQ(mesh.Objects.size(), 1u);
    EXPECT_EQ(object.Name, "Default");
    EXPECT_EQ(object.Vertices.Count(), 4);
    EXPECT_EQ(Triangles(object),
              (std::vector<Triangle>{{0, 1, 3, -1, -1, -1}, {0, 3, 2, -1, -1, -1}}));
    for (int32_t f = 0; f < 2; ++f) {
        // No usemtl line comes before the face, so it has no material and carries -1.
        EXPECT_EQ(object.Faces.At(f)->MaterialIndex, -1);
        EXPECT_EQ(object.Faces.At(f)->Reserved[2], -1);
    }
    EXPECT_EQ(object.Maps.Count(), 0);
    // Normals and the per-vertex face lists are built only when the faces name existing vertices,
    // as here; FacesNamingMissingVerticesLeaveNoNormals covers the other outcome.
    ASSERT_TRUE(object.Normals);
    ASSERT_TRUE(object.VertexFaces);
    EXPECT_EQ(object.Normals->Count(), 4);
    EXPECT_EQ(object.BoundsMax.x, 1.0f);
    // The center is the middle of the bounds: y runs from 0 to 1, which gives 0.5.
    EXPECT_EQ(object.Center.y, 0.5f);
}

TEST(ObjReader, CornerFormsAndFaceLines)
{
    const struct {
        const char* line;
        // A corner needs a leading number, and what follows it may be junk: 1abc reads as 1, and
        // 1/x as vertex 1 with no texture. A token without a leading number drops the whole line,
        // even after three good corners, as in "f 1 2 3 x". Fewer than three corners give no
        // triangle, and the keyword must be lower case and end at a space or tab, so f1 is no face
        // line.
        std::vector<Triangle> triangles;
    } cases[] = {
        {"f 1 2 3", {{0, 1, 2, -1, -1, -1}}},
        {"f 1/1/1 2/2/2 3/3/3", {{0, 1, 2, 0, 1, 2}}},
        {"f 1//1 2//2 3//3", {{0, 1, 2, -1, -1, -1}}},
        {"f 1/4 2/5 3/6", {{0, 1, 2, 3, 4, 5}}},
        {"f 1/2/ 2/3/ 3/4/", {{0, 1, 2, 1, 2, 3}}},
        {"f 1/ 2/ 3/", {{0, 1, 2, -1, -1, -1}}},
        {"f 1/x 2 3", {{0, 1, 2, -1, -1, -1}}},
        {"f 1abc 2 3", {{0, 1, 2, -1, -1, -1}}},
        {"f   1  \t 2    3", {{0, 1, 2, -1, -1, -1}}},
        {"f 1 2 3 ", {{0, 1, 2, -1, -1, -1}}},
        {"f\t1 2 3", {{0, 1, 2, -1, -1, -1}}},
        {"fo\t1 2 3", {{0, 1, 2, -1, -1, -1}}},
        {"fo 1 2 3", {{0, 1, 2, -1, -1, -1}}},
        {"f 1 2", {}},
        {"f 1 x 3", {}},
        {"f 1 2 3 x", {}},
        {"f", {}},
        {"F 1 2 3", {}},
        {" f 1 2 3", {{0, 1, 2, -1, -1, -1}}},
        {"\t \tf 1 2 3", {{0, 1, 2, -1, -1, -1}}},
        {"\tfo 1 2 3", {{0, 1, 2, -1, -1, -1}}},
        {"  f1 2 3", {}},
        {"f 4 3 2 1", {{3, 2, 1, -1, -1, -1}, {3, 1, 0, -1, -1, -1}}},
        {"f 1 2 3\r", {{0, 1, 2, -1, -1, -1}}},
    };
    // A fresh mesh per case keeps the expected indices starting at 0 and stops faces of one case
    // from showing up in the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TVorMesh mesh;
        EXPECT_EQ(Triangles(Read(mesh, std::string(kFourVertices) + c.line + "\n")), c.triangles);
    }
}

// Polygons of any corner count are fanned whole, a face line longer than the 999-character
// pieces other lines are read in included.
TEST(ObjReader, FanUsesEveryCorner)
{
    // 100 and 101 corners still fit in 999 characters, while 200 make a line of about 1400 and
    // 2000 a far longer one. With 200 corners there must be 198 triangles, the last one being 0
    // 198 199.
    for (const int corners : {3, 100, 101, 200, 2000}) {
        SCOPED_TRACE(corners);
        std::string text;
        for (int i = 1; i <= corners; ++i)
            text.append("v ").append(std::to_string(i)).append(" 0 0\n");
        text += "f";
        // The text has no vt lines, yet the texture indices are expected in the faces: they are
        // stored as written, less one, without a check that such a texture vertex exists.
        for (int i = 1; i <= corners; ++i)
            text.append(" ").append(std::to_string(i)).append("/").append(std::to_string(i));
        text += "\n";
        TVorMesh mesh;
        const auto triangles = Triangles(Read(mesh, text));
        ASSERT_EQ(triangles.size(), static_cast<std::size_t>(corners - 2));
        EXPECT_EQ(triangles.back(),
                  (Triangle{0, corners - 2, corners - 1, 0, corners - 2, corners - 1}));
        // A token of no corner form anywhere on the line still drops the line.
        TVorMesh junk;
        // The last character is the newline, so inserting before it puts the bad token at the end
        // of the face line, after every good corner has been seen.
        text.insert(text.size() - 1, " x");
        EXPECT_EQ(Triangles(Read(junk, text)).size(), 0u);
    }
}

// Lines indented by spaces or tabs, and keywords ended by a tab, read as lines that are not.
TEST(ObjReader, IndentedLinesReadAsAnyOther)
{
    TVorMesh mesh;
    const TVorMeshObject& object =
        Read(mesh, "  v 0 0 0\n\tv 1 0 0\n \tv\t0 1 0\nv 1 1 0\n\tvt 0.5 0.5\n"
                   "  usemtl skin\n f 1/1 2/1 3/1\n\tf 2 4 3\n\t\tf 1 2 4\n");
    EXPECT_EQ(object.Vertices.Count(), 4);
    EXPECT_EQ(object.Maps.Count(), 1);
    EXPECT_EQ(
        Triangles(object),
        (std::vector<Triangle>{{0, 1, 2, 0, 0, 0}, {1, 3, 2, -1, -1, -1}, {0, 1, 3, -1, -1, -1}}));
    // The indented usemtl line took effect too: skin is the first material, so its index is 0.
    EXPECT_EQ(object.Faces.At(2)->MaterialIndex, 0);
    TVorMesh vertices;
    // Indentation must be accepted when only vertices are read as well, since both modes have to
    // agree on the vertex count.
    EXPECT_EQ(Read(vertices, "\tv 1 2 3\n  v 4 5 6\n", true).Vertices.Count(), 2);
}

TEST(ObjReader, MaterialsAndLibrary)
{
    TVorMesh mesh;
    // The g lines must not start a new object, and the spaces around a material name are not part
    // of it. A name seen before gets its old index back instead of a second entry.
    const TVorMeshObject& object =
        Read(mesh, std::string(kFourVertices) + "mtllib first.mtl\n"
                                                "g hip\n"
                                                "f 1 2 3\n"
                                                "usemtl skin\n"
                                                "f 1 2 3\n"
                                                "g chest\n"
                                                "usemtl   hair  \n"
                                                "f 1 2 3\n"
                                                "usemtl skin\n"
                                                "f 1 2 3\n"
                                                "usemtl\n"
                                                "usemtl \n"
                                                "f 1 2 3\n"
                                                "mtllib   second.mtl extra\n");
    ASSERT_EQ(mesh.Objects.size(), 1u);
    ASSERT_EQ(mesh.Materials.Count(), 2);
    EXPECT_EQ(mesh.Materials.At(0)->Name, "skin");
    EXPECT_EQ(mesh.Materials.At(1)->Name, "hair");
    std::vector<int32_t> materials;
    for (int32_t f = 0; f < object.Faces.Count(); ++f)
        materials.push_back(object.Faces.At(f)->MaterialIndex);
    // One entry per face: none set yet gives -1, then skin 0, hair 1, skin again 0. The two usemtl
    // lines without a name leave the current material alone, so the last face is still 0.
    EXPECT_EQ(materials, (std::vector<int32_t>{-1, 0, 1, 0, 0}));
    // The last mtllib line wins, and its name ends at the first space, so extra is dropped.
    EXPECT_EQ(mesh.MaterialLibrary, "second.mtl");

    TVorMesh longName;
    Read(longName, std::string(kFourVertices) + "usemtl " + std::string(300, 'm') + "\nf 1 2 3\n");
    // A material name is cut to its first 255 characters; the 300 written here must neither fail
    // nor be kept whole.
    EXPECT_EQ(longName.Materials.At(0)->Name, std::string(255, 'm'));
}

TEST(ObjReader, VertexAndTextureLines)
{
    TVorMesh mesh;
    // Four of the lines count as vertices: the plain one, the indented one, the one with a tab and
    // the one with two numbers. The capital V is no keyword, and vn must not be taken for v or vt,
    // so Maps gets only two entries. The third number of a vt line is ignored.
    const TVorMeshObject& object = Read(
        mesh,
        "v 1.5 -2 3e1\n v 9 8 7\nV 9 9 9\nv\t6 5 4\nv 1 2\nvt 0.25 0.75 0.5\nvt 1\nvn 0 0 1\n");
    ASSERT_EQ(object.Vertices.Count(), 4);
    EXPECT_EQ(object.Vertices.At(0)->x, 1.5f);
    EXPECT_EQ(object.Vertices.At(0)->z, 30.0f);
    EXPECT_EQ(object.Vertices.At(1)->z, 7.0f);
    EXPECT_EQ(object.Vertices.At(2)->x, 6.0f);
    EXPECT_EQ(object.Vertices.At(3)->y, 2.0f);
    EXPECT_EQ(object.Vertices.At(3)->z, 0.0f); // a missing number reads as 0
    ASSERT_EQ(object.Maps.Count(), 2);
    EXPECT_EQ(object.Maps.At(0)->v, 0.75f);
    EXPECT_EQ(object.Maps.At(1)->u, 1.0f);
    EXPECT_EQ(object.Maps.At(1)->v, 0.0f);
    EXPECT_EQ(object.Faces.Count(), 0);
}

TEST(ObjReader, VerticesOnlyReadsNothingElse)
{
    const std::string text =
        std::string(kFourVertices) + "mtllib a.mtl\nvt 0 0\nusemtl skin\nf 1 2 3\n";
    TVorMesh mesh;
    const TVorMeshObject& object = Read(mesh, text, true);
    EXPECT_EQ(object.Vertices.Count(), 4);
    EXPECT_EQ(object.Faces.Count(), 0);
    EXPECT_EQ(object.Maps.Count(), 0);
    // With no faces read there is nothing to build normals or face lists from, so both stay null,
    // and callers of this mode must not dereference them.
    EXPECT_FALSE(object.Normals);
    EXPECT_FALSE(object.VertexFaces);
    EXPECT_EQ(mesh.Materials.Count(), 0);
    EXPECT_TRUE(mesh.MaterialLibrary.empty());
}

TEST(ObjReader, NoVerticesIsAnErrorAfterADiagnosticLine)
{
    for (const bool verticesOnly : {false, true}) {
        TVorMesh mesh;
        // The diagnostic line goes to standard error: standard output is a command's answer.
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        try {
            ReadObjText(mesh, "vt 0 0\nf 1 2 3\nusemtl skin\n", verticesOnly);
            ADD_FAILURE() << "no error";
        } catch (const TVorError& e) {
            EXPECT_STREQ(e.what(), "This OBJ file has no vertices!");
        }
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "Exception: This OBJ file has no vertices!\n");
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        // The object is created before the error is thrown, so a caller that catches it finds an
        // empty Default object in the mesh. The vt and f lines of the text leave nothing in its
        // lists.
        ASSERT_EQ(mesh.Objects.size(), 1u);
        const TVorMeshObject& object = *mesh.Objects[0];
        EXPECT_EQ(object.Name, "Default");
        EXPECT_EQ(object.Vertices.Count() + object.Faces.Count() + object.Maps.Count(), 0);
    }
}

TEST(ObjReader, LongLinesAreReadIn999CharacterPieces)
{
    // One character for the # and 997 for the filler make 998, one short of a full piece, so each
    // case below can place the break exactly by what it appends.
    const std::string filler998 = "#" + std::string(997, 'a');
    const struct {
        std::string text;
        int32_t vertices;
    } cases[] = {
        // 998 characters and the newline fill one piece exactly.
        {filler998 + "\nv 1 1 1\n", 1},
        // The piece ends after 999 characters; the rest of the line reads as a line.
        {filler998 + "av 1 1 1\n", 1},
        {filler998 + "a\nv 1 1 1\n", 1},
        {filler998 + "abv 1 1 1\n", 0},
        {"v 1 2 3" + std::string(992, ' ') + "v 4 5 6\n", 2},
    };
    // In the case with "ab", the a is character 999 and ends the piece, so the next one starts
    // with "bv" and gives no vertex. In the last case 7 characters and 992 spaces fill a piece,
    // and the second v then starts the next one, giving two vertices from one line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        TVorMesh mesh;
        // A text without vertices is an error, so an expected count of 0 can only be checked
        // through the exception.
        if (c.vertices == 0) {
            ::testing::internal::CaptureStdout();
            EXPECT_THROW(ReadObjText(mesh, c.text, true), TVorError);
            ::testing::internal::GetCapturedStdout();
        } else {
            EXPECT_EQ(Read(mesh, c.text, true).Vertices.Count(), c.vertices);
        }
    }
}

TEST(ObjReader, TextEndsAtANulByteWithinALine)
{
    using namespace std::string_literals;
    TVorMesh mesh;
    // The s suffix keeps the bytes after the first NUL in the literal. A NUL ends only its own
    // line: the vertex loses its third number and gets z 0, the face keeps three corners and makes
    // one triangle instead of two, and reading goes on with the next line.
    const TVorMeshObject& object =
        Read(mesh, std::string(kFourVertices) + "v 1 2\0 3\nf 1 2 3\0 4\nusemtl a\0b\nf 1 2 4\n"s);
    ASSERT_EQ(object.Vertices.Count(), 5);
    EXPECT_EQ(object.Vertices.At(4)->z, 0.0f);
    EXPECT_EQ(Triangles(object),
              (std::vector<Triangle>{{0, 1, 2, -1, -1, -1}, {0, 1, 3, -1, -1, -1}}));
    EXPECT_EQ(mesh.Materials.At(0)->Name, "a");
}

TEST(ObjReader, CrLfReadsLikeLf)
{
    const std::string lf =
        "mtllib walk.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5 1\nusemtl skin\nf 1/1 2/1 3/1\n";
    std::string crlf;
    // Both texts come from the same source and differ only in their line ends, so any difference
    // in the meshes is due to the CR.
    for (const char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    TVorMesh a;
    TVorMesh b;
    Read(a, lf);
    Read(b, crlf);
    // Names run to the end of the line, so a CR that was not stripped would show up here as an
    // extra last character.
    EXPECT_EQ(b.MaterialLibrary, "walk.mtl");
    EXPECT_EQ(b.Materials.At(0)->Name, "skin");
    EXPECT_EQ(Triangles(*a.Objects[0]), Triangles(*b.Objects[0]));
    EXPECT_EQ(b.Objects[0]->Maps.At(0)->v, 1.0f);
}

TEST(ObjReader, FacesNamingMissingVerticesLeaveNoNormals)
{
    // A negative index does not count back from the last vertex: -1 would then name vertex 4 and
    // be valid, but here it is treated as missing. An index too large for 32 bits must also end up
    // as an invalid one, not wrap round to a real vertex.
    for (const char* line : {"f 1 2 5", "f 0 1 2", "f -1 1 2", "f 1 2 99999999999"}) {
        SCOPED_TRACE(line);
        TVorMesh mesh;
        const TVorMeshObject& object =
            Read(mesh, std::string(kFourVertices) + "f 1 2 3\n" + line + "\n");
        // The bad face stays in the list, so a reader of the faces must check indices itself. One
        // such face costs the whole object its normals, although the first face is good.
        EXPECT_EQ(object.Faces.Count(), 2);
        EXPECT_FALSE(object.VertexFaces);
        EXPECT_FALSE(object.Normals);
    }
    TVorMesh mesh;
    // Index 5 is stored as 4, one past the last of the four vertices, not clamped or replaced.
    EXPECT_EQ(Triangles(Read(mesh, std::string(kFourVertices) + "f 1 2 5\n"))[0][2], 4);
}

// Whatever the bytes, the reader ends in a mesh or in its one error, never in a crash.
void ReadAnything(std::string_view text)
{
    // Only TVorError is accepted; another exception type leaves this function and fails the test.
    // The object must exist after an error as well as after a good read.
    for (const bool verticesOnly : {false, true}) {
        TVorMesh mesh;
        try {
            ReadObjText(mesh, text, verticesOnly);
        } catch (const TVorError&) {
        }
        ASSERT_EQ(mesh.Objects.size(), 1u);
    }
}

TEST(ObjReader, EveryPrefixAndRandomBytesReadWithoutHarm)
{
    // 1e40 is past the float range, so the prefixes that contain it whole take the error path,
    // while shorter ones with complete vertices can end in a mesh. Cutting at every position also
    // leaves keywords, numbers and corners half written.
    const std::string sample =
        "# sample\r\nmtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 1e40\nvt 0 0\n"
        "vt 1 1\ng a\nusemtl skin\nf 1/1/1 2/2/2 3/1/1 4//2\nfo 4 3 2\nf 5 6 7\n"
        "usemtl hair\nf -1/-1 2/0 4\n";
    ::testing::internal::CaptureStdout();
    for (std::size_t n = 0; n <= sample.size(); ++n)
        ReadAnything(std::string_view(sample).substr(0, n));
    std::mt19937 random(3);
    std::uniform_int_distribution<int> byte(0, 255);
    using namespace std::string_literals;
    const std::string alphabet = "vtfo/ -0123456789.e\n\r\t\0usemtlib"s;
    std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
    for (int round = 0; round < 300; ++round) {
        // The length is a multiple of 8 from 0 to 2040, so some texts are longer than the
        // 999-character piece.
        std::string junk(static_cast<std::size_t>(byte(random)) * 8, '\0');
        // Odd rounds use any byte value. Even rounds draw from the characters of OBJ keywords and
        // numbers, so they form real lines more often and get deeper into the parser.
        for (char& c : junk)
            c = round % 2 ? static_cast<char>(byte(random)) : alphabet[letter(random)];
        ReadAnything(junk);
    }
    ::testing::internal::GetCapturedStdout();
}

TEST(LoadObj, ReadsAFileAndReportsOneThatCannotBeOpened)
{
    TempDir dir;
    TVorMesh missing;
    // A path that cannot be read gives false, while a file that opens but holds no vertices
    // throws; callers have to handle both.
    EXPECT_FALSE(missing.LoadObj(dir.File("missing.obj"), false));
    EXPECT_FALSE(missing.LoadObj(dir.Path().string(), true)); // a directory
    // A device that never ends must be refused before its content is read, or the load would not
    // return.
    EXPECT_FALSE(missing.LoadObj("/dev/zero", false));        // endless bytes
    // All three failed loads used this one mesh, and none of them may have added an object or set
    // the file name.
    EXPECT_TRUE(missing.Objects.empty());
    EXPECT_TRUE(missing.FileName.empty());

    const std::string path = dir.Write("walk_0.obj", std::string(kFourVertices) + "f 1 2 3\n");
    TVorMesh mesh;
    EXPECT_TRUE(mesh.LoadObjFull(path));
    EXPECT_EQ(mesh.FileName, path);
    EXPECT_EQ(mesh.Objects[0]->Faces.Count(), 1);
    TVorMesh vertices;
    EXPECT_TRUE(vertices.LoadObjVertices(path));
    EXPECT_EQ(vertices.Objects[0]->Faces.Count(), 0);

    const std::string empty = dir.Write("empty.obj", "");
    TVorMesh none;
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(none.LoadObj(empty, false), TVorError);
    ::testing::internal::GetCapturedStdout();
    // The name is set even though the load threw, so after an error it tells which file was being
    // read.
    EXPECT_EQ(none.FileName, empty);
}

// Vertices-only reads on one thread reuse their parse list from file to file: each file still
// gets exactly its own vertices and bounds, whatever the files before it held or how they ended.
TEST(LoadObj, VerticesOnlyReadsOneAfterAnotherEachGetTheirOwnVertices)
{
    TempDir dir;
    // Every text, including the vertices-only ones, ends in a face line that this mode must skip.
    // The x and y values depend on the scale, so vertices left over from another file would not
    // match.
    const auto text = [](int32_t count, float scale) {
        std::string obj;
        for (int32_t i = 0; i < count; ++i)
            obj += "v " + std::to_string(i * scale) + " " + std::to_string(-i * scale) + " 1\n";
        return obj + "f 1 2 3\n";
    };
    struct Case {
        std::string name;
        std::string text;
        bool reads;
    };
    // The order matters. Small after large would show leftovers of a longer list, and the two
    // failing files sit between good ones, so a list abandoned halfway, as after the 300 good
    // vertices of bad, must not leak into the next read. The larger case outgrows what came
    // before, and last shrinks again.
    const std::vector<Case> cases = {
        {"large", text(5000, 0.5f), true},     {"small", text(7, 2.0f), true},
        {"none", "f 1 2 3\n", false},          {"bad", text(300, 1.0f) + "v 1e999 0 0\n", false},
        {"larger", text(800000, 0.25f), true}, {"last", text(3000, 1.5f), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write(c.name + ".obj", c.text);
        TVorMesh vertices;
        if (!c.reads) {
            ::testing::internal::CaptureStdout();
            EXPECT_THROW(vertices.LoadObjVertices(path), TVorError);
            ::testing::internal::GetCapturedStdout();
            continue;
        }
        ASSERT_TRUE(vertices.LoadObjVertices(path));
        TVorMesh expected;
        // The reference is parsed straight from memory, so it does not depend on the files loaded
        // before it.
        ReadObjText(expected, c.text, true);
        const TVorMeshObject& got = *vertices.Objects.at(0);
        const TVorMeshObject& want = *expected.Objects.at(0);
        // The counts must match before memcmp runs, because its length is taken from the expected
        // list alone. Comparing bytes also tells 0 from -0, which == would not.
        ASSERT_EQ(got.Vertices.Count(), want.Vertices.Count());
        EXPECT_EQ(std::memcmp(got.Vertices.Data(), want.Vertices.Data(),
                              std::size_t(want.Vertices.Count()) * sizeof(Vec3)),
                  0);
        EXPECT_EQ(std::memcmp(&got.BoundsMin, &want.BoundsMin, sizeof(Vec3)), 0);
        EXPECT_EQ(std::memcmp(&got.BoundsMax, &want.BoundsMax, sizeof(Vec3)), 0);
        EXPECT_EQ(std::memcmp(&got.Center, &want.Center, sizeof(Vec3)), 0);
        EXPECT_EQ(got.Faces.Count(), 0);
    }
}

TEST(LoadObj, GeneratedSampleReadsTheSameWithCrLf)
{
    TempDir dir;
    for (const char* flavour : {"lf", "crlf"}) {
        const std::string command =
            std::string("python3 \"") + TARVO_SOURCE_DIR + "/tools/make_sample.py\" --out \"" +
            dir.File(flavour) + "\" --vertices 2000 --frames 1" +
            (std::string(flavour) == "crlf" ? " --crlf" : "") + " > /dev/null";
        // Without Python or the script the test is skipped, not failed; the skip returns from the
        // test before a file is loaded.
        if (std::system(command.c_str()) != 0) GTEST_SKIP() << "sample generator not available";
    }
    TVorMesh lf;
    TVorMesh crlf;
    ASSERT_TRUE(lf.LoadObj(dir.File("lf/walk_0.obj"), false));
    ASSERT_TRUE(crlf.LoadObj(dir.File("crlf/walk_0.obj"), false));
    const TVorMeshObject& a = *lf.Objects[0];
    const TVorMeshObject& b = *crlf.Objects[0];
    // The lower limits make sure the comparison below runs on real content: two empty meshes would
    // also be equal.
    ASSERT_GT(a.Vertices.Count(), 1000);
    ASSERT_GT(a.Faces.Count(), 1000);
    ASSERT_EQ(a.Vertices.Count(), b.Vertices.Count());
    EXPECT_EQ(std::memcmp(a.Vertices.Data(), b.Vertices.Data(),
                          sizeof(Vec3) * std::size_t(a.Vertices.Count())),
              0);
    EXPECT_EQ(Triangles(a), Triangles(b));
    EXPECT_TRUE(a.Normals && b.Normals);
    EXPECT_EQ(lf.MaterialLibrary, crlf.MaterialLibrary);
    ASSERT_EQ(lf.Materials.Count(), crlf.Materials.Count());
    for (int32_t m = 0; m < lf.Materials.Count(); ++m)
        EXPECT_EQ(lf.Materials.At(m)->Name, crlf.Materials.At(m)->Name);
}

TEST(ObjReader, NumbersReadAsTheGeneralScannersReadThem)
{
    std::mt19937 random(5);
    const std::string digits = "0123456789";
    // Signs, dots, slashes, exponents, the x and p of hex floats and the letters of inf and nan
    // give tokens that are nearly numbers. The CR, vertical tab and form feed test which
    // characters count as space.
    const std::string others = "+-./eExXpPinfa\r\v\f";
    auto pick = [&](const std::string& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    std::uniform_int_distribution<int> length(0, 12);
    std::uniform_int_distribution<int> percent(0, 99);
    // A token has 0 to 12 characters, about two thirds of them digits, and may be empty, which
    // leaves fewer than three numbers on the line.
    auto token = [&] {
        std::string s;
        for (int n = length(random); n > 0; --n)
            s += percent(random) < 65 ? pick(digits) : pick(others);
        return s;
    };
    for (int round = 0; round < 20000; ++round) {
        const std::string a = token(), b = token(), c = token();
        const std::string numbers = a + " " + b + "\t" + c;
        {
            TVorMesh mesh;
            // Starts at zero and stops at the first number that does not scan, because the reader
            // gives 0 to the missing numbers of a vertex line.
            float expected[3] = {0, 0, 0};
            std::size_t pos = 0;
            for (float& value : expected) {
                if (!ScanFloat(numbers, pos, value)) break;
            }
            // NaN, infinity and values past the float range are refused with their line.
            if (!std::isfinite(expected[0]) || !std::isfinite(expected[1]) ||
                !std::isfinite(expected[2])) {
                try {
                    Read(mesh, "v " + numbers + "\n", true);
                    ADD_FAILURE() << "read: " << numbers;
                } catch (const TVorError& e) {
                    std::string line = "v " + numbers;
                    if (line.ends_with('\r')) line.pop_back(); // a CR before the LF is no text
                    EXPECT_EQ(std::string(e.what()),
                              "A vertex coordinate is not a finite number at line 1: " + line)
                        << numbers;
                }
                // The rest of the round is skipped, so the face check below runs only for tokens
                // whose vertex values are finite.
                continue;
            }
            Read(mesh, "v " + numbers + "\n", true);
            const Vec3& got = *mesh.Objects[0]->Vertices.At(0);
            ASSERT_EQ(std::memcmp(&got, expected, sizeof got), 0) << numbers;
        }
        // An empty token disappears between the separators, so the line would have fewer corners
        // than the three compared below.
        if (a.empty() || b.empty() || c.empty()) continue;
        std::vector<Triangle> expected;
        int32_t v[3], t[3];
        bool ok = true;
        const std::string tokens[3] = {a, b, c};
        // Stops at the first token refused as a corner. The entries of v and t after it are then
        // never read, and the expected list stays empty, as one bad corner drops the line.
        for (int k = 0; k < 3 && ok; ++k)
            ok = ReferenceCorner(tokens[k], v[k], t[k]);
        if (ok) {
            Triangle tri;
            // OBJ indices start at 1 and the stored ones at 0, so 5 becomes 4 and 0 becomes -1.
            // INT32_MIN is kept as it is, since taking one off would overflow. For textures, 0
            // stands for none and becomes -1.
            for (int k = 0; k < 3; ++k)
                tri.push_back(v[k] == INT32_MIN ? v[k] : v[k] - 1);
            for (int k = 0; k < 3; ++k)
                tri.push_back(t[k] == 0 ? -1 : t[k] == INT32_MIN ? t[k] : t[k] - 1);
            expected.push_back(tri);
        }
        TVorMesh mesh;
        // One vertex is enough to avoid the error for a text without vertices; the face indices
        // may point anywhere, because the reader keeps such faces.
        ASSERT_EQ(Triangles(Read(mesh, "v 0 0 0\nf " + numbers + "\n")), expected) << numbers;
    }
}

} // namespace
