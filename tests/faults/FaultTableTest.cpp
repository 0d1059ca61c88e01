// The faults of a hostile take, one row each: what the program does with it, said exactly.
// Reading: polygons of any corner count, indented lines, a material library that cannot be
// read, a library of millions of materials.
#include "support/RecordingHost.h"
#include "support/TempDir.h"

#include "mesh/MtlReader.h"
#include "mesh/VorMesh.h"
#include "project/TTarvo_Application.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <sys/stat.h>

namespace {

constexpr const char* kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

// The triangles of the base mesh read from text as the mesh import reads it.
int32_t TrianglesOf(const std::string& text)
{
    TempDir dir;
    const std::string path = dir.Write("take.obj", text);
    TVorMesh mesh;
    EXPECT_TRUE(mesh.LoadObj(path, false));
    return mesh.Objects.empty() ? -1 : mesh.Objects.front()->Faces.Count();
}

TEST(FaultTable, PolygonOfTwoHundredCornersIsFannedWhole)
{
    std::string text;
    std::string face = "f";
    for (int i = 1; i <= 200; ++i) {
        // piece by piece: GCC 12 warns falsely on " " + string
        text.append("v ").append(std::to_string(i)).append(" ").append(std::to_string(i % 7));
        text.append(" 0\n");
        face.append(" ").append(std::to_string(i)).append("/").append(std::to_string(i));
    }
    text.append("vt 0 0\n").append(face).append("\n");
    EXPECT_EQ(TrianglesOf(text), 198);
}

TEST(FaultTable, IndentedLinesAreRead)
{
    EXPECT_EQ(TrianglesOf(std::string(" v 0 0 0\n\tv 1 0 0\n  \tv 0 1 0\n") +
                          "f 1 2 3\n  f 3 2 1\n\tf 1 3 2\n"),
              3);
}

TEST(FaultTable, AMaterialLibraryThatCannotBeReadIsNamedWithItsReason)
{
    TempDir dir;
    const std::string fifo = dir.File("pipe.mtl");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* library;
        std::string reason;
    } rows[] = {
        {"missing.mtl", "No such file or directory"},
        {"pipe.mtl", "Is a FIFO (named pipe), not a regular file"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.library);
        std::string text = "mtllib ";
        text.append(row.library).append("\nusemtl skin\n").append(kTriangle).append("f 1 2 3\n");
        const std::string obj = dir.Write("walk.obj", text);
        RecordingHost host;
        TTarvo_Application app(host);
        app.LoadBaseMesh(obj);
        const auto messages = host.Of(RecordingHost::Kind::Message);
        ASSERT_EQ(messages.size(), 1u);
        std::string expected = "The material library ";
        expected.append(dir.File(row.library)).append(" named by ").append(obj);
        expected.append(" cannot be read (").append(row.reason);
        expected.append("): its materials have no colours and no textures");
        EXPECT_EQ(messages[0].text, expected);
        EXPECT_EQ(app.Model->Materials.Count(), 1);
    }
}

// A library at the size limit, of over two million materials, reads in linear time.
TEST(FaultTable, MaterialLibraryOfMillionsOfMaterialsReadsInSeconds)
{
    std::string text;
    text.reserve(kMaxMtlBytes);
    for (int i = 0; text.size() + 40 < kMaxMtlBytes; ++i)
        text.append("newmtl m").append(std::to_string(i)).append("\nKd 0.5 0.5 0.5\n");
    const auto start = std::chrono::steady_clock::now();
    TVorMaterialList materials;
    ReadMtlText(materials, text);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(materials.Count(), 2'000'000);
    std::string last = "m";
    last += std::to_string(materials.Count() - 1);
    EXPECT_EQ(materials.At(materials.Count() - 1)->Name, last);
    EXPECT_LT(seconds, 30.0) << "quadratic again?";
}

} // namespace
