// LoadObj parses a file in blocks as it reads it: lines that straddle a block's end (a CR LF
// pair split between blocks, lines longer than 999 characters whose pieces end at or next
// to the block's end) must read exactly as the whole text does in memory.
#include "support/TempDir.h"

#include "mesh/ObjReader.h"
#include "mesh/VorMesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr std::size_t kBlock = 16u << 20; // the reader's block

// Four 999-character pieces, each a vertex line of its own, then CR LF.
std::string LongLine(int first)
{
    std::string line;
    for (int k = 0; k < 4; ++k) {
        std::string piece = "v " + std::to_string(first + k) + ".5 2 3";
        piece.resize(999, ' ');
        line += piece;
    }
    return line + "\r\n";
}

// Filler up to start, then the long line and a few lines of every kind.
std::string TextWithLongLineAt(std::size_t start)
{
    std::string text = "mtllib first.mtl\r\n";
    const std::string unit = "v 1 2 3\r\nvt 0.5 0.25\r\nf 1/1 2/1 3/1\r\n";
    while (text.size() + unit.size() + 4 < start)
        text += unit;
    text += "#";
    text.append(start - text.size() - 2, 'x');
    text += "\r\n";
    text += LongLine(7) + "usemtl skin\r\nf 1/1 2/2 3/1 4/1\r\nmtllib second.mtl\r\n";
    text += "usemtl hair\r\nvt 1 1\r\nf 2 3 4\r\nv 9 9 9"; // no line end at the end
    return text;
}

void ExpectSameMesh(const TVorMesh& a, const TVorMesh& b)
{
    ASSERT_EQ(a.Objects.size(), 1u);
    ASSERT_EQ(b.Objects.size(), 1u);
    const TVorMeshObject& x = *a.Objects[0];
    const TVorMeshObject& y = *b.Objects[0];
    ASSERT_EQ(x.Vertices.Count(), y.Vertices.Count());
    ASSERT_EQ(x.Maps.Count(), y.Maps.Count());
    ASSERT_EQ(x.Faces.Count(), y.Faces.Count());
    EXPECT_EQ(std::memcmp(x.Vertices.Data(), y.Vertices.Data(), sizeof(Vec3) * x.Vertices.Count()),
              0);
    EXPECT_EQ(std::memcmp(x.Maps.Data(), y.Maps.Data(), sizeof(TVorMap) * x.Maps.Count()), 0);
    EXPECT_EQ(std::memcmp(x.Faces.Data(), y.Faces.Data(), sizeof(TVorFace) * x.Faces.Count()), 0);
    EXPECT_EQ(a.MaterialLibrary, b.MaterialLibrary);
    ASSERT_EQ(a.Materials.Count(), b.Materials.Count());
    for (int32_t i = 0; i < a.Materials.Count(); ++i)
        EXPECT_EQ(a.Materials.At(i)->Name, b.Materials.At(i)->Name);
}

TEST(ObjBlockRead, LinesAcrossTheBlockEndReadAsInMemory)
{
    const TempDir dir;
    const std::string path = dir.File("big.obj");
    // Offsets of the long line's start from the block's end: its CR LF split (-3997), its
    // CR as the block's first byte (-3996), a piece ending at the block's end (-999) or one
    // byte before or after it, the line starting in the next block.
    for (const long offset : {-3997L, -3996L, -2000L, -1000L, -999L, -998L, -1L, 0L}) {
        SCOPED_TRACE(offset);
        const std::string text = TextWithLongLineAt(kBlock + offset);
        ASSERT_EQ(text.compare(kBlock + offset, 2, "v "), 0);
        std::ofstream(path, std::ios::binary) << text;
        TVorMesh fromFile;
        ASSERT_TRUE(fromFile.LoadObj(path, false));
        TVorMesh inMemory;
        ReadObjText(inMemory, text, false);
        ExpectSameMesh(fromFile, inMemory);
        EXPECT_EQ(fromFile.FileName, path);
        EXPECT_EQ(fromFile.MaterialLibrary, "second.mtl");
        ASSERT_EQ(fromFile.Materials.Count(), 2);
        const TVorMeshObject& o = *fromFile.Objects[0];
        EXPECT_EQ(o.Vertices.At(o.Vertices.Count() - 1)->x, 9.0f);
        EXPECT_EQ(o.Vertices.At(o.Vertices.Count() - 2)->x, 10.5f); // the last piece's vertex
    }
}

TEST(ObjBlockRead, MaterialsJoinAMeshThatHasSome)
{
    TempDir dir;
    const std::string path = (dir.Path() / "m.obj").string();
    std::ofstream(path, std::ios::binary)
        << "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl new\nf 1 2 3\nusemtl old\nf 1 2 3\n";
    TVorMesh mesh;
    mesh.Materials.NewMaterial("old");
    ASSERT_TRUE(mesh.LoadObj(path, false));
    ASSERT_EQ(mesh.Materials.Count(), 2);
    EXPECT_EQ(mesh.Materials.At(1)->Name, "new");
    EXPECT_EQ(mesh.Objects[0]->Faces.At(0)->MaterialIndex, 1);
    EXPECT_EQ(mesh.Objects[0]->Faces.At(1)->MaterialIndex, 0);
}

} // namespace
