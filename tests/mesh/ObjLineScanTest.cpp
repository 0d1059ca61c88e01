// The line rules both OBJ readers share, and which the frame pipeline's quick read relies on:
// where a long line breaks into pieces, and the fan a face line's corners make.
#include "mesh/ObjLineScan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Pieces(const std::string& text)
{
    std::vector<std::string> pieces;
    obj_text::ForEachLine(text, true, [&](std::string_view piece) { pieces.emplace_back(piece); });
    return pieces;
}

// The longest whole line is the piece size less its newline: one more character and the
// newline starts a piece of its own; a CR before the newline is not counted.
TEST(ObjLineScan, TheLongestWholeLineIsOnePieceWithItsNewline)
{
    using obj_text::kLinePiece;
    using obj_text::kLongestWholeLine;
    const struct {
        std::size_t length;
        const char* end;
        std::size_t pieces;
    } cases[] = {
        {kLongestWholeLine, "\n", 1},
        {kLongestWholeLine + 1, "\n", 2},
        {kLongestWholeLine, "\r\n", 1},
        {kLongestWholeLine + 1, "\r\n", 2},
        {kLinePiece, "", 1},
        {kLinePiece + 1, "", 2},
        {2 * kLinePiece + 5, "\n", 3},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> pieces = Pieces(std::string(c.length, 'x') + c.end);
        EXPECT_EQ(pieces.size(), c.pieces) << c.length << " characters";
        std::size_t total = 0;
        for (const std::string& piece : pieces) {
            EXPECT_LE(piece.size(), kLinePiece);
            total += piece.size();
        }
        EXPECT_EQ(total, c.length) << "no character lost or doubled";
    }
}

// A face line comes whole however long it is, indented or not; text handed over in parts
// leaves an unfinished long face line for the next part instead of cutting it.
TEST(ObjLineScan, AFaceLineComesWhole)
{
    std::string face = "f";
    while (face.size() < 3 * obj_text::kLinePiece)
        face += " 12345/12345/12345";
    for (const std::string indent : {"", "  ", "\t"}) {
        SCOPED_TRACE('"' + indent + '"');
        std::string line = indent; // piece by piece: GCC 12 warns falsely on string + string
        line += face;
        std::string whole = line;
        whole += "\nv 1 2 3\n";
        EXPECT_EQ(Pieces(whole), (std::vector<std::string>{line, "v 1 2 3"}));
        std::string text = "v 1 2 3\n";
        text += line;
        std::vector<std::string> seen;
        const std::size_t used = obj_text::ForEachLine(
            text, false, [&](std::string_view piece) { seen.emplace_back(piece); });
        EXPECT_EQ(used, 8u);
        EXPECT_EQ(seen, (std::vector<std::string>{"v 1 2 3"}));
    }
    // Any other long line still comes in pieces.
    face[0] = 'g';
    EXPECT_EQ(Pieces(face).size(), 4u);
}

TEST(ObjLineScan, FaceCornersFanAroundTheFirst)
{
    const struct {
        int corners;
        int32_t triangles;
    } counts[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 2}, {100, 98}};
    for (const auto& c : counts)
        EXPECT_EQ(obj_text::FanTriangleCount(c.corners), c.triangles) << c.corners;

    const obj_text::Corner first{0, 10}, previous{3, 13}, corner{4, -1};
    const TVorFace face = obj_text::FanTriangle(first, previous, corner, 7);
    EXPECT_EQ(face.VertexIndex[0], 0);
    EXPECT_EQ(face.VertexIndex[1], 3);
    EXPECT_EQ(face.VertexIndex[2], 4);
    EXPECT_EQ(face.TexVertexIndex[0], 10);
    EXPECT_EQ(face.TexVertexIndex[1], 13);
    EXPECT_EQ(face.TexVertexIndex[2], -1);
    EXPECT_EQ(face.MaterialIndex, 7);
}

} // namespace
