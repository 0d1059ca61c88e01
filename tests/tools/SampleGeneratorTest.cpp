// The sample generator writes what the tests, the benchmarks and the run directory rely on:
// a figure of separate parts with seams, interleaved materials, every corner form, valid
// indices, and frames that move smoothly over the same faces.
#include "project/TTarvo_Application.h"
#include "support/RecordingHost.h"
#include "support/SampleFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tarvo_test::Lines;
using tarvo_test::ReadFileBytes;
using tarvo_test::TestTempDir;

// Runs the sample generator into a fresh directory and checks the OBJ and MTL text it leaves
// behind. Summarize reads an OBJ file line by line, with ParseCorner splitting each face corner,
// and gathers vertices, face forms, material runs and the groups using each vertex. Seams and
// Position work on that summary, so the generator tests compare figures without the program's own
// loader. The last test instead loads the bundled sample through the application, with a recording
// host that shows whether the load raised any message or note.
bool StartsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

// Splits at whitespace, so runs of blanks give no empty words and a blank line gives an empty
// list.
std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    return {std::istream_iterator<std::string>(in), {}};
}

// On text that is no number from_chars leaves value untouched, so the test is marked as failed and
// the caller goes on with 0.
int ToInt(const std::string& s)
{
    int value = 0;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
    EXPECT_EQ(result.ec, std::errc()) << s;
    return value;
}

// Indices are 1-based as OBJ writes them, which leaves 0 free to mean absent.
struct Corner {
    int v = 0, t = 0, n = 0; // 0 when absent
};

// Tells the four forms apart by where the slashes stand. "12" has none and "12/5" has one; in
// "12//7" the second slash directly follows the first, while "12/5/7" has the text between them,
// so t is 5 and n is 7.
Corner ParseCorner(const std::string& token, std::string& form)
{
    Corner c;
    const auto first = token.find('/');
    if (first == std::string::npos) {
        form = "v";
        c.v = ToInt(token);
        return c;
    }
    c.v = ToInt(token.substr(0, first));
    const auto second = token.find('/', first + 1);
    if (second == std::string::npos) {
        form = "v/t";
        c.t = ToInt(token.substr(first + 1));
    } else if (second == first + 1) {
        form = "v//n";
        c.n = ToInt(token.substr(second + 1));
    } else {
        form = "v/t/n";
        c.t = ToInt(token.substr(first + 1, second - first - 1));
        c.n = ToInt(token.substr(second + 1));
    }
    return c;
}

// What one OBJ file of the sample holds, read independently of the program's reader.
struct ObjSummary {
    // Kept as raw text, so equal positions can be found by comparing strings, with no rounding
    // involved.
    std::vector<std::string> vLines;
    std::vector<std::string> otherLines; // everything but v, vn and the comment header
    int vt = 0, vn = 0;
    std::set<std::string> forms;
    std::map<int, int> polygonSizes;       // corners -> faces
    std::vector<std::string> materialRuns; // material of each run of consecutive faces
    // Keyed by the 1-based vertex index used in faces, not by the position in vLines.
    std::map<int, std::set<std::string>> groupsOfVertex;
    std::string mtllib;
};

// Goes through the text once, so group and material hold whatever the latest g and usemtl lines
// set when a face is reached.
ObjSummary Summarize(const std::string& text)
{
    ObjSummary s;
    std::string group, material;
    for (const std::string& line : Lines(text)) {
        if (StartsWith(line, "v ")) {
            // Vertex lines, like normals below, skip otherLines because they may change from frame
            // to frame; what stays in otherLines can then be compared as a whole.
            s.vLines.push_back(line);
            continue;
        }
        if (StartsWith(line, "vn ")) {
            ++s.vn;
            continue;
        }
        if (StartsWith(line, "#")) continue;
        s.otherLines.push_back(line);
        if (StartsWith(line, "vt ")) ++s.vt;
        if (StartsWith(line, "g ")) group = line.substr(2);
        if (StartsWith(line, "usemtl ")) material = line.substr(7);
        if (StartsWith(line, "mtllib ")) s.mtllib = line.substr(7);
        if (StartsWith(line, "f ")) {
            const auto tokens = Words(line.substr(2));
            ++s.polygonSizes[static_cast<int>(tokens.size())];
            // A new run starts when a face's material differs from that of the face before it.
            // Faces in a, a, b, a give the runs a, b, a, and repeating usemtl with the same name
            // adds nothing.
            if (s.materialRuns.empty() || s.materialRuns.back() != material)
                s.materialRuns.push_back(material);
            for (const auto& token : tokens) {
                std::string form;
                const Corner c = ParseCorner(token, form);
                s.forms.insert(form);
                // Counts only the vertices read so far, so a face that refers to a vertex further
                // down the file fails. The same holds for vt and vn below, where 0 passes because
                // it stands for an absent index.
                const int nv = static_cast<int>(s.vLines.size());
                EXPECT_TRUE(c.v >= 1 && c.v <= nv) << line;
                EXPECT_TRUE(c.t >= 0 && c.t <= s.vt) << line;
                EXPECT_TRUE(c.n >= 0 && c.n <= s.vn) << line;
                s.groupsOfVertex[c.v].insert(group);
            }
        }
    }
    return s;
}

std::vector<float> Position(const std::string& vLine)
{
    std::vector<float> p;
    for (const auto& w : Words(vLine.substr(2))) {
        float value = 0;
        std::from_chars(w.data(), w.data() + w.size(), value);
        p.push_back(value);
    }
    return p;
}

// Vertex pairs (1-based) at the same position but used by different groups.
std::set<std::pair<int, int>> Seams(const ObjSummary& s)
{
    std::map<std::string, std::vector<int>> byPosition;
    // Index i is 0-based while faces count from 1, hence the added 1. Vertices land in each list
    // in ascending order, so every pair has its smaller number first.
    for (std::size_t i = 0; i < s.vLines.size(); ++i)
        byPosition[s.vLines[i].substr(2)].push_back(static_cast<int>(i) + 1);
    std::set<std::pair<int, int>> seams;
    for (const auto& [position, vertices] : byPosition) {
        for (std::size_t a = 0; a < vertices.size(); ++a)
            for (std::size_t b = a + 1; b < vertices.size(); ++b) {
                // at() throws for a vertex that no face uses, so a stray vertex lying on another
                // one fails the test instead of passing as a seam.
                const auto& ga = s.groupsOfVertex.at(vertices[a]);
                const auto& gb = s.groupsOfVertex.at(vertices[b]);
                if (ga != gb) seams.insert({vertices[a], vertices[b]});
            }
    }
    return seams;
}

class SampleGenerator : public ::testing::Test {
  protected:
    // Made once for each test, when its fixture is built. TestTempDir empties the directory on
    // every call, so calling it again inside a test would delete the samples already generated.
    std::string dir = TestTempDir().string();
};

TEST_F(SampleGenerator, WritesAFigureOfSeparatePartsWithEveryFaceForm)
{
    const std::string base = MakeSample(dir, "--vertices 3000 --frames 1");
    ObjSummary s = Summarize(ReadFileBytes(base));

    EXPECT_GT(s.vLines.size(), 1500u);
    // The requested count is only a target: for 3000, anything between half and double is
    // accepted.
    EXPECT_LT(s.vLines.size(), 6000u);
    EXPECT_EQ(s.vn, static_cast<int>(s.vLines.size()));
    EXPECT_GT(s.vt, 0);
    EXPECT_EQ(s.mtllib, "walk.mtl");
    EXPECT_EQ(s.forms, (std::set<std::string>{"v", "v/t", "v//n", "v/t/n"}));
    // operator[] inserts 0 for a size that never occurred, so a missing size fails the check; it
    // also keeps s from being const.
    EXPECT_GT(s.polygonSizes[3], 0);
    EXPECT_GT(s.polygonSizes[4], 0);
    int polygons = 0;
    for (int corners = 5; corners <= 8; ++corners)
        polygons += s.polygonSizes[corners];
    EXPECT_GT(polygons, 0);

    std::set<std::string> groups;
    for (const auto& line : s.otherLines)
        if (StartsWith(line, "g ")) groups.insert(line.substr(2));
    for (const char* part : {"head", "chest", "lHand", "rFoot", "lThigh", "rForeArm"})
        EXPECT_TRUE(groups.count(part)) << part;

    EXPECT_FALSE(Seams(s).empty());

    // At least four materials, at least one of them in two separate runs of faces.
    const std::set<std::string> materials(s.materialRuns.begin(), s.materialRuns.end());
    EXPECT_GE(materials.size(), 4u);
    // More runs than distinct materials means some material comes back after another one, for
    // example five runs over four materials.
    EXPECT_GT(s.materialRuns.size(), materials.size());
}

TEST_F(SampleGenerator, MaterialLibraryCarriesColoursAndMaps)
{
    MakeSample(dir, "--vertices 500 --frames 1");
    const std::string mtl = ReadFileBytes(dir + "/walk.mtl");
    // The leading line feed ties each key to the start of a line, so "d " cannot match inside
    // another word.
    for (const char* key : {"\nKa ", "\nKd ", "\nKs ", "\nNs ", "\nillum ", "\nd ", "\nmap_Kd "})
        EXPECT_NE(mtl.find(key), std::string::npos) << key;
    EXPECT_NE(mtl.find("map_Kd C:\\Figure Textures\\skin tone.bmp\n"), std::string::npos);
    EXPECT_NE(mtl.find("map_Bump skin.bum\n"), std::string::npos);
}

TEST_F(SampleGenerator, FramesMoveSmoothlyOverTheSameFacesAndKeepTheirSeams)
{
    // Must agree with the --frames value below, as the loops read exactly this many files.
    constexpr int kFrames = 30;
    const std::string base = MakeSample(dir, "--vertices 600 --frames 30 --pad 3");
    ASSERT_EQ(base, (std::filesystem::path(dir) / "walk_000.obj").string());
    std::vector<ObjSummary> frames{Summarize(ReadFileBytes(base))};
    const auto seams = Seams(frames[0]);
    // Without seams the check inside the frame loop would pass without testing anything.
    ASSERT_FALSE(seams.empty());

    for (int frame = 1; frame < kFrames; ++frame) {
        frames.push_back(
            Summarize(ReadFileBytes(dir + "/" + tarvo_test::SampleFrameName(frame, "walk", 3))));
        const ObjSummary& s = frames.back();
        // Fatal, because the seam check and the motion loop index every frame by the vertex count
        // of frame 0.
        ASSERT_EQ(s.vLines.size(), frames[0].vLines.size()) << frame;
        EXPECT_EQ(s.otherLines, frames[0].otherLines) << "faces or texture differ in " << frame;
        EXPECT_NE(s.vLines, frames[0].vLines) << frame;
        for (const auto& [a, b] : seams)
            EXPECT_EQ(s.vLines[a - 1], s.vLines[b - 1]) << "seam opened in frame " << frame;
    }

    // A walk: limbs travel far over the cycle, little from one frame to the next, and a frame
    // lies close to the midpoint of its neighbours, so interpolation has something to do.
    float step = 0, fromBase = 0, offMidpoint = 0;
    // Runs from 1 to 28, so each frame f has a neighbour on both sides. The three maxima are taken
    // over all vertices and frames together.
    for (int f = 1; f + 1 < kFrames; ++f) {
        for (std::size_t i = 0; i < frames[0].vLines.size(); ++i) {
            const auto o = Position(frames[0].vLines[i]);
            const auto p = Position(frames[f - 1].vLines[i]);
            const auto q = Position(frames[f].vLines[i]);
            const auto r = Position(frames[f + 1].vLines[i]);
            step = std::max(step, std::hypot(q[0] - p[0], q[1] - p[1], q[2] - p[2]));
            fromBase = std::max(fromBase, std::hypot(q[0] - o[0], q[1] - o[1], q[2] - o[2]));
            // Half the length of 2q - p - r is the distance from q to the midpoint of p and r.
            // Along one axis, p = 1, q = 1.5 and r = 1.8 give (3 - 2.8) / 2 = 0.1, and the
            // midpoint is indeed 1.4.
            offMidpoint =
                std::max(offMidpoint, std::hypot(2 * q[0] - p[0] - r[0], 2 * q[1] - p[1] - r[1],
                                                 2 * q[2] - p[2] - r[2]) /
                                          2);
        }
    }
    EXPECT_GT(fromBase, 0.2f);
    // The limits scale with the motion itself: if the farthest travel is 0.4, a single step must
    // stay below 0.1.
    EXPECT_LT(step, fromBase / 4);
    EXPECT_LT(offMidpoint, step / 4);
}

TEST_F(SampleGenerator, IsDeterministicAndCrLfOnlyChangesLineEnds)
{
    MakeSample(dir + "/a", "--vertices 800 --frames 2 --seed 7");
    MakeSample(dir + "/b", "--vertices 800 --frames 2 --seed 7");
    MakeSample(dir + "/c", "--vertices 800 --frames 2 --seed 7 --crlf");
    MakeSample(dir + "/d", "--vertices 800 --frames 2 --seed 8");
    for (const char* name : {"walk_0.obj", "walk_1.obj", "walk.mtl"}) {
        const std::string a = ReadFileBytes(dir + "/a/" + name);
        EXPECT_EQ(a, ReadFileBytes(dir + "/b/" + name)) << name;
        std::string crlf = ReadFileBytes(dir + "/c/" + name);
        EXPECT_NE(crlf.find("\r\n"), std::string::npos) << name;
        // With every CR removed the file must equal the plain one byte for byte, which also shows
        // that the plain file holds none.
        std::erase(crlf, '\r');
        EXPECT_EQ(a, crlf) << name;
    }
    EXPECT_NE(ReadFileBytes(dir + "/a/walk_0.obj"), ReadFileBytes(dir + "/d/walk_0.obj"));
}

TEST_F(SampleGenerator, LargeFiguresPassSixteenBitIndices)
{
    const std::string base = MakeSample(dir, "--vertices 80000 --frames 1 --name big");
    const ObjSummary s = Summarize(ReadFileBytes(base));
    int faces = 0;
    for (const auto& [corners, count] : s.polygonSizes)
        faces += count;
    // 65535 is the largest unsigned 16-bit value, so both vertices and faces need wider indices
    // here.
    EXPECT_GT(s.vLines.size(), 65535u);
    EXPECT_GT(faces, 65535);
}

// The sample the program ships (written with --bundled, as the build writes it): a posing
// program's proportions, and a first load that shows nothing at all: its library names bitmap
// files, which are written beside it and are real 24-bit BMP images.
TEST(BundledSample, LoadsCleanlyAtAPosingProgramsSize)
{
    const std::string dir = TestTempDir().string();
    const std::string base = tarvo_test::MakeSample(dir, "--bundled --frames 2");
    RecordingHost host;
    TTarvo_Application app(host);
    app.LoadBaseMesh(base);
    // Fatal, since the checks below go through the loaded model and its base object.
    ASSERT_EQ(app.BaseMeshLoaded, 1);
    EXPECT_EQ(host.Count(RecordingHost::Kind::Message), 0u) << "no invalid texture vertices";
    EXPECT_EQ(host.Count(RecordingHost::Kind::Note), 0u) << "no bump-map note";
    std::size_t maps = 0;
    for (int32_t m = 0; m < app.Model->Materials.Count(); ++m) {
        const TVorMaterial& material = *app.Model->Materials.At(m);
        for (const std::string& map : {material.TextureMap, material.BumpMap}) {
            if (map.empty()) continue;
            // Counts uses, not files: a bitmap named by two materials counts twice.
            ++maps;
            SCOPED_TRACE(map);
            const std::string bytes = ReadFileBytes(dir + "/" + map);
            // A BMP file header of 14 bytes and an info header of 40 make 54. The check also
            // guards the read of byte 28, the low byte of the bit count.
            ASSERT_GE(bytes.size(), 54u);
            EXPECT_EQ(bytes.substr(0, 2), "BM");
            EXPECT_EQ(bytes[28], 24) << "bits per pixel";
        }
    }
    EXPECT_EQ(maps, 4u);
    const TVorMeshObject& figure = *app.BaseObject();
    const float height = figure.BoundsMax.y - figure.BoundsMin.y;
    EXPECT_GT(height, 0.6f);
    EXPECT_LT(height, 0.8f);
    for (const std::string& line : Lines(ReadFileBytes(base)))
        if (line.rfind("f ", 0) == 0) {
            std::istringstream corners(line.substr(2));
            for (std::string corner; corners >> corner;) {
                // Every corner needs a texture index: "12/5/7" passes, "12" fails for want of a
                // slash, and "12//7" fails because another slash follows the first.
                const auto slash = corner.find('/');
                ASSERT_NE(slash, std::string::npos) << line;
                ASSERT_NE(corner[slash + 1], '/') << line;
            }
        }
}

} // namespace
