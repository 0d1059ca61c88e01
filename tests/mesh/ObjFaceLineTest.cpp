// Face lines of many corners, hostile tokens and separators read as the corner forms read
// literally: each token tried as "%d/%d/%d", "%d//%d", "%d/%d", "%d" over the general number
// scanner, every corner fanned around the first, a token of no form dropping its line.
#include "ReferenceCorner.h"

#include "mesh/ObjReader.h"
#include "mesh/VorMesh.h"
#include "mesh/VorNumber.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Face {
    int32_t v[3];
    int32_t t[3];
    int32_t material;
    bool operator==(const Face&) const = default;
};

int32_t ZeroBased(int32_t i)
{
    return i == INT32_MIN ? i : i - 1;
}

// The faces one face line's text (after "f ") adds.
void ReferenceFaceLine(std::string_view text, int32_t material, std::vector<Face>& out)
{
    text = text.substr(0, text.find('\0'));
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    for (;;) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        if (i == text.size()) break;
        const std::size_t j = text.find_first_of(" \t", i);
        const std::size_t stop = j == std::string_view::npos ? text.size() : j;
        tokens.push_back(text.substr(i, stop - i));
        i = stop;
    }
    std::vector<int32_t> v(tokens.size()), t(tokens.size());
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        if (!ReferenceCorner(tokens[k], v[k], t[k])) return;
        v[k] = ZeroBased(v[k]);
        t[k] = t[k] == 0 ? -1 : ZeroBased(t[k]);
    }
    for (std::size_t k = 2; k < tokens.size(); ++k)
        out.push_back({{v[0], v[k - 1], v[k]}, {t[0], t[k - 1], t[k]}, material});
}

std::vector<Face> FacesOf(const TVorMeshObject& object)
{
    std::vector<Face> faces;
    for (int32_t f = 0; f < object.Faces.Count(); ++f) {
        const TVorFace& face = *object.Faces.At(f);
        faces.push_back({{face.VertexIndex[0], face.VertexIndex[1], face.VertexIndex[2]},
                         {face.TexVertexIndex[0], face.TexVertexIndex[1], face.TexVertexIndex[2]},
                         face.MaterialIndex});
        for (const int32_t reserved : face.Reserved)
            EXPECT_EQ(reserved, -1);
    }
    return faces;
}

class TokenMaker {
  public:
    explicit TokenMaker(unsigned seed) : random_(seed) {}

    int Percent() { return std::uniform_int_distribution<int>(0, 99)(random_); }
    int Upto(int n) { return std::uniform_int_distribution<int>(0, n)(random_); }

    std::string Number()
    {
        std::string s;
        const int shape = Percent();
        if (shape < 8) s += "+-\r\v\f"[Upto(4)];
        // Mostly short indices; sometimes long ones that saturate or sit at 9 and 10 digits.
        const int digits = shape < 80 ? 1 + Upto(6) : 7 + Upto(8);
        for (int d = 0; d < digits; ++d)
            s += static_cast<char>('0' + Upto(9));
        return s;
    }

    std::string Token()
    {
        const int shape = Percent();
        std::string s = Number();
        if (shape < 35) return s.append("/").append(Number());
        if (shape < 50) return s.append("/").append(Number()).append("/").append(Number());
        if (shape < 60) return s.append("//").append(Number());
        if (shape < 70) return s;
        s.clear(); // a mix that may or may not read
        const std::string from = "0123456789//+-eEx.\r\v\fa";
        for (int n = 1 + Upto(10); n > 0; --n)
            s += from[static_cast<std::size_t>(Upto(static_cast<int>(from.size()) - 1))];
        return s;
    }

    std::string Separator()
    {
        std::string s(1, Percent() < 80 ? ' ' : '\t');
        while (Percent() < 15)
            s += Percent() < 50 ? ' ' : '\t';
        return s;
    }

    std::string FaceText()
    {
        std::string text = Percent() < 20 ? Separator() : "";
        const int corners = Percent() < 70 ? Upto(6) : Upto(120);
        const bool hostile = Percent() < 30;
        for (int k = 0; k < corners; ++k) {
            if (k > 0) text += Separator();
            if (hostile) {
                text += Token();
            } else {
                text += Number();
                if (Percent() < 90) text.append("/").append(Number());
            }
        }
        if (Percent() < 10) text += Separator();
        if (Percent() < 5) text.append(1, '\0').append("1/1 2/2 3/3");
        return text;
    }

  private:
    std::mt19937 random_;
};

TEST(ObjFaceLines, ReadAsTheCornerFormsReadLiterally)
{
    TokenMaker maker(11);
    for (int round = 0; round < 1500; ++round) {
        // Several face lines per text, with materials between them, so that a dropped line
        // is seen to leave the faces before and after it as they are.
        std::string text = "v 0 0 0\n";
        std::vector<Face> expected;
        std::vector<std::string> lines;
        int32_t material = -1;
        int32_t materials = 0;
        for (int line = 0; line < 40; ++line) {
            if (maker.Percent() < 10) {
                text += "usemtl m" + std::to_string(materials) + "\n";
                material = materials++;
            }
            const std::string face = maker.FaceText();
            const bool crlf = maker.Percent() < 20;
            text.append("f ").append(face).append(crlf ? "\r\n" : "\n");
            // The one CR just before the newline is no part of the line.
            const std::string read =
                !crlf && face.ends_with('\r') ? face.substr(0, face.size() - 1) : face;
            ReferenceFaceLine(read, material, expected);
            lines.push_back(read);
        }
        TVorMesh mesh;
        ReadObjText(mesh, text, false);
        const std::vector<Face> got = FacesOf(*mesh.Objects.at(0));
        if (got.size() != expected.size()) { // name the first face line read otherwise
            for (const std::string& face : lines) {
                std::vector<Face> alone;
                ReferenceFaceLine(face, -1, alone);
                TVorMesh one;
                ReadObjText(one, "v 0 0 0\nf " + face + "\r\n", false);
                ASSERT_EQ(FacesOf(*one.Objects.at(0)).size(), alone.size()) << '"' << face << '"';
            }
        }
        ASSERT_EQ(got.size(), expected.size()) << text;
        for (std::size_t f = 0; f < got.size(); ++f)
            ASSERT_EQ(got[f], expected[f]) << "face " << f << " of\n" << text;
    }
}

} // namespace
