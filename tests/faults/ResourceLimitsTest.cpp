// Inputs far beyond what artists make: each either works or ends with a clear message, in
// bounded memory and time.
#include "base/VorError.h"
#include "mesh/ObjReader.h"
#include "project/TTarvo_Application.h"
#include "support/RecordingHost.h"
#include "support/SampleFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using tarvo_test::TestTempDir;
using tarvo_test::WriteFileBytes;

// A 10 MB line (a comment, and a vertex line padded with blanks) between ordinary lines, read
// from memory and from a file: the lines around it are read as usual.
TEST(ResourceLimits, TenMegabyteLine)
{
    const std::string huge(10 * 1024 * 1024, 'x');
    const std::string blanks(10 * 1024 * 1024, ' ');
    const std::string text = "v 0 0 0\n# " + huge + "\nv 1 0 0\nv 0 1 0 " + blanks +
                             "\nf 1 2 3\nf " + blanks + "1 2 3\n";
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "file" : "memory");
        TVorMesh mesh;
        if (fromFile) {
            const std::string path = (TestTempDir() / "long.obj").string();
            WriteFileBytes(path, text);
            ASSERT_TRUE(mesh.LoadObj(path, false));
        } else {
            ReadObjText(mesh, text, false);
        }
        const TVorMeshObject& o = *mesh.Objects.front();
        ASSERT_EQ(o.Vertices.Count(), 3);
        EXPECT_EQ(o.Vertices.At(2)->y, 1.0f);
        ASSERT_GE(o.Faces.Count(), 1);
        EXPECT_EQ(o.Faces.At(0)->VertexIndex[2], 2);
    }
}

// Ten million vertex lines (80 MB of text, 120 MB of vertices) read from memory.
TEST(ResourceLimits, TenMillionVertexLines)
{
    constexpr int kLines = 10'000'000;
    std::string text;
    text.reserve(std::size_t(kLines) * 8);
    for (int i = 0; i < kLines; ++i)
        text += "v 1 2 3\n";
    text.replace(text.size() - 8, 8, "v 4 5 6\n");
    TVorMesh mesh;
    ReadObjText(mesh, text, true);
    const TVorMeshObject& o = *mesh.Objects.front();
    ASSERT_EQ(o.Vertices.Count(), kLines);
    EXPECT_EQ(o.Vertices.At(kLines - 1)->z, 6.0f);
    EXPECT_EQ(o.BoundsMax.x, 4.0f);
}

// A face of 100,000 corners (a line of 700 kB): a fan of 99,998 triangles.
TEST(ResourceLimits, FaceWithOneHundredThousandCorners)
{
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "v " + std::to_string(i) + " 0 0\n";
    text += "f";
    for (int i = 0; i < 100000; ++i) { // piece by piece: GCC 12 warns falsely on " " + string
        text += ' ';
        text += std::to_string(i % 100 + 1);
        text += "/1/1";
    }
    text += "\nvt 0 0\n";
    TVorMesh mesh;
    ReadObjText(mesh, text, false);
    const TVorMeshObject& o = *mesh.Objects.front();
    ASSERT_EQ(o.Faces.Count(), 99998);
    EXPECT_EQ(o.Faces.At(97)->VertexIndex[2], 99);
    EXPECT_EQ(o.Faces.At(99997)->VertexIndex[2], 99);
}

// Frame numbers up to and past the largest int32 in a file name are refused with a message
// naming the file; the frame list does not grow.
TEST(ResourceLimits, HugeFrameNumbersInFileNames)
{
    const fs::path dir = TestTempDir();
    const std::string base = MakeSample(dir.string(), "--vertices 40 --frames 2");
    RecordingHost host;
    TTarvo_Application app(host);
    app.LoadBaseMesh(base);
    app.ConvertObjFrames({(dir / "walk_1.obj").string()});
    for (const std::string number : {"2147483647", "2147483648", "99999999999999999999999"}) {
        SCOPED_TRACE(number);
        const std::string path = (dir / ("walk_" + number + ".obj")).string();
        fs::copy_file(dir / "walk_1.obj", path, fs::copy_options::overwrite_existing);
        std::string message;
        try {
            app.ConvertObjFrames({path});
        } catch (const TVorError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, "The frame number " + number + " of the file " + path +
                               " is too large; frame numbers go up to 1000000");
        EXPECT_EQ(app.Frames.size(), 2u);
        EXPECT_NE(app.Frame(1), nullptr);
    }
}

} // namespace
