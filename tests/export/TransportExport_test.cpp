// The whole export through the project object: the script compared line by line with a
// hand-written one, the edge cases of paths and frames, the failure paths with what they leave
// on disk, and round trips that replay the script against the .3ds file the way the package
// does and compare the rebuilt objects with the project's mesh and frames.
#include "ScriptReplay.h"
#include "base/VorError.h"
#include "export/max/TransportExport.h"
#include "project/TTarvo_Application.h"
#include "support/RecordingHost.h"
#include "support/SampleFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tarvo_test::ReadFileBytes;
using tarvo_test::TestTempDir;
using tarvo_test::WriteFileBytes;
using Kind = RecordingHost::Kind;

// Template root for these tests. The export takes its material library from Data/Data01 below
// StartDirectory, so a project without this path fails at the template.
const std::string kProgramData = std::string(TARVO_SOURCE_DIR) + "/data";

// Puts a carriage return before each line feed, so "a\nb" becomes "a\r\nb". Text that already has
// CR LF would get a second CR, so pass only LF text.
std::string ToCrLf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The hand-checked project: a quad of two triangles with texture coordinates, a textured
// material and a bump-mapped one, frames 0, 1 and 2 of which 1 is switched off.
void BuildSmallProject(TTarvo_Application& app)
{
    app.StartDirectory = kProgramData;
    app.AnimationName = "Walk";
    // Marks the mesh as welded, which keeps the export from asking its confirmation question; the
    // test of that question sets this back to 0.
    app.Welded = 1;
    TVorMeshObject& o = *app.Model->AddObject("quad");
    // The count is set before the elements are written through At, here and for the maps, faces
    // and frame vertices below.
    o.Vertices.SetCount(4);
    *o.Vertices.At(0) = {0, 0, 0};
    *o.Vertices.At(1) = {1, 0, 0};
    *o.Vertices.At(2) = {1, 1, 0};
    *o.Vertices.At(3) = {0, 1, 0};
    o.Maps.SetCount(4);
    *o.Maps.At(0) = {0, 0};
    *o.Maps.At(1) = {1, 0};
    *o.Maps.At(2) = {1, 1};
    *o.Maps.At(3) = {0, 1};
    o.Faces.SetCount(2);
    // Both triangles share the diagonal from corner 0 to corner 2. The four texture vertices run
    // parallel to the four vertices, so one table serves both kinds of index.
    const int corners[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int f = 0; f < 2; ++f) {
        TVorFace& face = *o.Faces.At(f);
        for (int c = 0; c < 3; ++c)
            face.VertexIndex[c] = face.TexVertexIndex[c] = corners[f][c];
        // Face 0 gets material 0 and face 1 material 1, which are Skin and Eye in the order they
        // are created below. Swapping those two calls would change the expected script.
        face.MaterialIndex = f;
    }
    TVorMaterial& skin = *app.Model->Materials.NewMaterial("Skin");
    skin.TextureMap = "C:\\tex\\skin.bmp";
    skin.Diffuse = {0.5f, 0.25f, 1.0f};
    skin.Specular = {0.1f, 0.2f, 0.3f};
    skin.Shininess = 12.5f;
    TVorMaterial& eye = *app.Model->Materials.NewMaterial("Eye");
    eye.BumpMap = "eye.bmp";
    for (int n = 0; n < 3; ++n) {
        auto frame = std::make_unique<TVorMesh>();
        frame->FrameNumber = n;
        // Only frame 1 is switched off, which leaves two key frames, 0 and 2. The expected morph
        // targets, progress range and data object counts all rest on this.
        frame->KeyFrame = n == 1 ? 0 : 1;
        TVorMeshObject& fo = *frame->AddObject("frame");
        fo.Vertices.SetCount(4);
        // Vertex v of frame n lies at (v, n, 0.5), so a coordinate in the output tells which frame
        // and which vertex it came from.
        for (int v = 0; v < 4; ++v)
            *fo.Vertices.At(v) = {float(v), float(n), 0.5f};
        app.Frames.push_back(std::move(frame));
    }
}

TEST(TransportExport, SmallExportWritesTheExpectedScriptLibraryAndDataFile)
{
    const fs::path dir = TestTempDir();
    RecordingHost host;
    TTarvo_Application app(host);
    BuildSmallProject(app);
    app.ExportTransport((dir / "walk.ms").string());

    // The stored script has plain line feeds while the export writes CR LF, so the expected text
    // is converted before comparing.
    const std::string expected =
        ToCrLf(ReadFileBytes(std::string(TARVO_SOURCE_DIR) + "/tests/export/data/small_export.ms"));
    const std::string actual = ReadFileBytes((dir / "walk.ms").string());
    const auto expectedLines = replay::SplitLinesCrLf(expected);
    const auto actualLines = replay::SplitLinesCrLf(actual);
    // Going line by line first makes a failure name the first differing line. The loop stops at
    // the shorter text; the count and whole-text checks after it catch missing or extra lines.
    for (std::size_t i = 0; i < std::min(expectedLines.size(), actualLines.size()); ++i)
        ASSERT_EQ(actualLines[i], expectedLines[i]) << "line " << i + 1;
    EXPECT_EQ(actualLines.size(), expectedLines.size());
    EXPECT_EQ(actual, expected);

    // The library is a byte-for-byte copy of the template, whatever materials the project has.
    EXPECT_EQ(ReadFileBytes((dir / "walk.mat").string()),
              ReadFileBytes(kProgramData + "/Data/Data01"));
    replay::Scene file;
    replay::ImportFile(file, (dir / "walk_0.3ds").string());
    // One vertex and one face object for the base mesh, the same pair for the texture data, and
    // one vertex object for each of the two key frames: 2 + 2 + 2 = 6.
    EXPECT_EQ(file.DataObjects.size(), 6u);
    // The file holds the number of the last frame, not the count: three frames, 0 to 2, give 2.
    EXPECT_EQ(file.FileFrames, 2);

    // Progress: range 0..K+1, then 1, one step after the base object and one per key frame, 0.
    ASSERT_EQ(host.Count(Kind::ProgressRange), 1u);
    // K is the number of key frames, 2 here, so the maximum is 3.
    EXPECT_EQ(host.Of(Kind::ProgressRange)[0].second, 3);
    EXPECT_EQ(host.ProgressSteps(), (std::vector<int>{1, 2, 3, 4, 0}));
    EXPECT_EQ(host.Count(Kind::Repaint), 4u);
    EXPECT_EQ(host.Count(Kind::Confirm), 0u); // welded: no question

    // Names stay in the project: export names first, then the objects the export wrote.
    EXPECT_EQ(app.Model->Objects[0]->Name, "BaseMesh");
    EXPECT_EQ(app.Frames[0]->Objects[0]->Name, "Morph_0");
    // Frame 1 is no key frame, so no morph object is written for it and its object keeps the name
    // made of the animation name and frame number. Frame 2 shows that FrameName keeps that form
    // even for a key frame, whose object is renamed.
    EXPECT_EQ(app.Frames[1]->Objects[0]->Name, "Walk_1");
    EXPECT_EQ(app.Frames[2]->FrameName, "Walk_2");
}

TEST(TransportExport, Paths)
{
    // Only the independent parts are listed. The base path and the data file path are put together
    // from dir and base in the loop.
    struct Case {
        std::string script, dir, base, library, libraryName;
    };
    // Both kinds of slash end the directory on any platform, and only the last dot starts the
    // extension: "my.walk.ms" gives "my.walk". A bare file name gives an empty directory, not "."
    // or a slash.
    const Case cases[] = {
        {"C:\\out\\walk.ms", "C:\\out\\", "walk", "C:\\out\\walk.mat", "walk.mat"},
        {"C:\\out\\my.walk.ms", "C:\\out\\", "my.walk", "C:\\out\\my.walk.mat", "my.walk.mat"},
        {"/home/a/MAX Imports/walk.ms", "/home/a/MAX Imports/", "walk",
         "/home/a/MAX Imports/walk.mat", "walk.mat"},
        {"walk.ms", "", "walk", "walk.mat", "walk.mat"},
    };
    for (const Case& c : cases) {
        const TTransportPaths p = TransportPaths(c.script);
        EXPECT_EQ(p.Directory, c.dir) << c.script;
        EXPECT_EQ(p.BaseName, c.base) << c.script;
        EXPECT_EQ(p.BasePath, c.dir + c.base) << c.script;
        EXPECT_EQ(p.DataFilePath, c.dir + c.base + "_0.3ds") << c.script;
        EXPECT_EQ(p.LibraryPath, c.library) << c.script;
        EXPECT_EQ(p.LibraryName, c.libraryName) << c.script;
    }
    // The start directory comes without a closing slash; the function adds the separator itself.
    EXPECT_EQ(TemplateLibraryPath("/opt/tarvo"), "/opt/tarvo/Data/Data01");
}

TEST(TransportExport, FrameAndOptionEdgeCases)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table can capture nothing and must do
        // their work through the project passed to them.
        void (*change)(TTarvo_Application&);
        int progressMaximum, fileFrames;
        bool hideLine, morphObject, motionBlur, uv;
        std::size_t targets;
    };
    // The progress maximum is the number of key frames plus one, and the file's frame number is
    // the length of the frame list minus one, or 1 for an empty list. A null frame still counts
    // for the length but gives no target: "missing frame" has 3 - 1 = 2 and one target. The morph
    // object needs only a frame list that isn't empty, while the hide line needs at least one key
    // frame.
    const Case cases[] = {
        {"as built", [](TTarvo_Application&) {}, 3, 2, true, true, true, true, 2},
        {"no frames", [](TTarvo_Application& a) { a.Frames.clear(); }, 1, 1, false, false, true,
         true, 0},
        {"no key frames",
         [](TTarvo_Application& a) {
             for (auto& f : a.Frames)
                 f->KeyFrame = 0;
         },
         1, 2, false, true, true, true, 0},
        {"missing frame", [](TTarvo_Application& a) { a.Frames[0].reset(); }, 2, 2, true, true,
         true, true, 1},
        {"no motion blur", [](TTarvo_Application& a) { a.MotionBlur = 0; }, 3, 2, true, true, false,
         true, 2},
        {"no texture vertices",
         [](TTarvo_Application& a) { a.Model->Objects[0]->Maps.SetCount(0); }, 3, 2, true, true,
         true, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = TestTempDir() / "x";
        fs::create_directories(dir);
        // Host and project are new for each row, so neither recorded calls nor a changed option
        // carry over to the next.
        RecordingHost host;
        TTarvo_Application app(host);
        BuildSmallProject(app);
        c.change(app);
        app.ExportTransport((dir / "walk.ms").string());
        const std::string text = ReadFileBytes((dir / "walk.ms").string());
        // Replaying also reads the .3ds file in this directory, so the export must have finished
        // and its files must still be there.
        const replay::Scene scene = replay::Replay(text, dir.string());
        EXPECT_EQ(host.Of(Kind::ProgressRange).at(0).second, c.progressMaximum);
        EXPECT_EQ(scene.FileFrames, c.fileFrames);
        EXPECT_EQ(scene.HideLines.size(), c.hideLine ? 1u : 0u);
        EXPECT_EQ(scene.MorphObjectCreated, c.morphObject);
        EXPECT_EQ(scene.MorphTargets.size(), c.targets);
        EXPECT_EQ(text.find("BaseMesh.motionblur = #object\r\n") != std::string::npos,
                  c.motionBlur);
        // In the row without texture vertices the faces still hold texture indices 0 to 3; it is
        // the empty Maps list alone that drops the texture data and, below, the map lines of both
        // materials.
        EXPECT_EQ(text.find("UVData") != std::string::npos, c.uv);
        EXPECT_EQ(text.find("map") != std::string::npos, c.uv); // bumpmap / diffusemap lines
        EXPECT_EQ(scene.FinalName, "Walk");
    }
}

TEST(TransportExport, CancelledWeldQuestionWritesNothing)
{
    const fs::path dir = TestTempDir();
    // An existing script shows that cancelling neither empties nor replaces what is already there,
    // which a check for absent files could not show.
    WriteFileBytes((dir / "walk.ms").string(), "old script");
    RecordingHost host;
    // The answer has to be set before the export runs, because the question is asked and answered
    // inside that call.
    host.AnswerConfirm(false);
    TTarvo_Application app(host);
    BuildSmallProject(app);
    app.Welded = 0;
    app.ExportTransport((dir / "walk.ms").string());
    ASSERT_EQ(host.Count(Kind::Confirm), 1u);
    EXPECT_EQ(host.Of(Kind::Confirm)[0].caption, "Confirm...");
    EXPECT_EQ(
        host.Of(Kind::Confirm)[0].text,
        "The mesh has not been welded. This may result in unsightly seams in the mesh. Do you "
        "wish to proceed?");
    EXPECT_EQ(ReadFileBytes((dir / "walk.ms").string()), "old script");
    EXPECT_FALSE(fs::exists(dir / "walk.mat"));
    EXPECT_FALSE(fs::exists(dir / "walk_0.3ds"));
    // The question comes before the progress bar is set up, so a cancelled export never touches
    // the bar.
    EXPECT_EQ(host.Count(Kind::ProgressRange), 0u);
    // The export names are already stored.
    EXPECT_EQ(app.Model->Objects[0]->Name, "Walk");
    EXPECT_EQ(app.Frames[1]->Objects[0]->Name, "Walk_1");
}

TEST(TransportExport, WithoutMeshNothingIsWritten)
{
    const fs::path dir = TestTempDir();
    RecordingHost host;
    TTarvo_Application app(host);
    // With a valid template directory the missing mesh is the only thing left to fail on.
    app.StartDirectory = kProgramData;
    try {
        app.ExportTransport((dir / "walk.ms").string());
        FAIL() << "no exception";
    } catch (const TVorError& e) {
        EXPECT_STREQ(e.what(), "There is no mesh loaded or it is invalid");
    }
    EXPECT_TRUE(fs::is_empty(dir));
}

// Each failure before the data file is saved: its step's message, and nothing written under
// any of the three names (the folder planted at one stays as it was).
TEST(TransportExport, FailuresLeaveNothingWritten)
{
    // The template row plants no folder but swaps the start directory; the other three make one
    // output name impossible to open as a file.
    struct Case {
        const char* name;
        std::string message;  // "<dir>" stands for the export directory
        const char* folderAt; // a folder planted at this name, or null
    };
    const std::string folder = ": it is a folder, not a regular file";
    const Case cases[] = {
        {"missing template", "Cannot open the file <tpl>/Data/Data01: No such file or directory",
         nullptr},
        {"library is a folder", "Cannot open the file <dir>/walk.mat" + folder, "walk.mat"},
        {"script is a folder", "Error creating the file <dir>/walk.ms" + folder, "walk.ms"},
        {"data file is a folder",
         "3DS Exception: Error opening file: <dir>/walk_0.3ds" + folder + "\n", "walk_0.3ds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Held as a std::string so that the comparison below compares text; == on two const char
        // pointers would compare addresses.
        const std::string which = c.name;
        const fs::path dir = TestTempDir() / "out";
        // The empty program folder lies beside the export directory, not in it, so it does not
        // show up in the listing of what was left behind.
        const fs::path tpl = dir.parent_path() / "program";
        fs::create_directories(dir);
        fs::create_directories(tpl);
        RecordingHost host;
        TTarvo_Application app(host);
        BuildSmallProject(app);
        if (which == "missing template") app.StartDirectory = tpl.string();
        if (c.folderAt) fs::create_directory(dir / c.folderAt);

        std::string message = c.message;
        for (auto at = message.find("<dir>"); at != std::string::npos; at = message.find("<dir>"))
            message.replace(at, 5, dir.string());
        if (auto at = message.find("<tpl>"); at != std::string::npos)
            message.replace(at, 5, tpl.string());
        // Both streams are captured before the export and must be fetched again before the next
        // row, since googletest allows one capture of a stream at a time.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        try {
            app.ExportTransport((dir / "walk.ms").string());
            // ADD_FAILURE lets the row go on to end both captures and clean up. FAIL would return
            // from the test here and leave the captures running.
            ADD_FAILURE() << "no exception";
        } catch (const TVorError& e) {
            EXPECT_EQ(e.what(), message);
        }
        // The diagnostic line goes to standard error; standard output stays the answer's.
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // Only the data file's error is also printed. Its message carries its own line feed, so
        // the captured text equals it exactly.
        if (message.starts_with("3DS")) {
            EXPECT_EQ(err, message);
        }
        // The bar came to its first step and is back at rest after the failure.
        EXPECT_EQ(host.ProgressSteps(), (std::vector<int>{1, 0}));
        // A directory listing has no fixed order, but at most one entry is expected here, so it
        // needs no sorting.
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(dir))
            left.push_back(entry.path().filename().string());
        // This covers the outputs that did not fail too: with a folder at walk_0.3ds, neither
        // walk.mat nor walk.ms may be left.
        EXPECT_EQ(left,
                  c.folderAt ? std::vector<std::string>{c.folderAt} : std::vector<std::string>{});
        // Takes away the planted folder and anything a failed check left, so it cannot disturb a
        // later row using the same path.
        fs::remove_all(dir);
    }
}

// ---- round trips ----

std::array<float, 3> Xyz(const Vec3& v)
{
    // Arrays compare with == and googletest can print them. The comparison is exact: coordinates
    // must pass through the file without any rounding.
    return {v.x, v.y, v.z};
}

// Compares what the replayed script built with the project's base mesh and key frames.
void ExpectSceneMatchesProject(const replay::Scene& scene, const TTarvo_Application& app)
{
    // Takes the first object as the base mesh, so the project must have at least one; a missing
    // BaseMesh in the scene throws from at() instead.
    const TVorMeshObject& base = *app.Model->Objects.front();
    const replay::SceneObject& mesh = scene.Objects.at("BaseMesh");
    ASSERT_EQ(mesh.Vertices.size(), std::size_t(base.Vertices.Count()));
    for (int32_t i = 0; i < base.Vertices.Count(); ++i)
        ASSERT_EQ(mesh.Vertices[i], Xyz(*base.Vertices.At(i))) << "vertex " << i;
    ASSERT_EQ(mesh.Faces.size(), std::size_t(base.Faces.Count()));
    ASSERT_EQ(scene.MaterialIds.size(), std::size_t(base.Faces.Count()));
    for (int32_t f = 0; f < base.Faces.Count(); ++f) {
        // The script counts vertices, faces and materials from 1, the project from 0. Face 0 with
        // material 0 is therefore found under key 1 with material ID 1.
        const TVorFace& face = *base.Faces.At(f);
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(mesh.Faces[f][c] - 1, face.VertexIndex[c]) << "face " << f;
        ASSERT_EQ(scene.MaterialIds.at(f + 1), face.MaterialIndex + 1) << "face " << f;
    }
    if (base.Maps.Count() > 0) {
        // The transfer must exist before its contents are compared. Its vertices have three
        // coordinates, of which the third must be 0, since the project stores only u and v.
        ASSERT_TRUE(scene.HasTexTransfer);
        ASSERT_EQ(scene.TexVertices.size(), std::size_t(base.Maps.Count()));
        for (int32_t i = 0; i < base.Maps.Count(); ++i)
            ASSERT_EQ(scene.TexVertices[i],
                      (std::array<float, 3>{base.Maps.At(i)->u, base.Maps.At(i)->v, 0}));
        ASSERT_EQ(scene.TexFaces.size(), std::size_t(base.Faces.Count()));
        for (int32_t f = 0; f < base.Faces.Count(); ++f)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(scene.TexFaces[f][c] - 1, base.Faces.At(f)->TexVertexIndex[c])
                    << "tex face " << f;
    } else {
        EXPECT_FALSE(scene.HasTexTransfer);
    }

    // Morph targets: exactly the key frames, at their frame numbers, with their vertices.
    std::vector<std::pair<int, std::string>> keys;
    // Builds the one hide line expected, in frame order; with key frames 0 and 2 it is "hide
    // #($BaseMesh,$Morph_0,$Morph_2)".
    std::string hide = "hide #($BaseMesh";
    for (const auto& frame : app.Frames) {
        // Null entries and frames switched off are passed over, as the export does. The name uses
        // the frame's own number, not its position among the key frames.
        if (!frame || !frame->KeyFrame) continue;
        const std::string name = "Morph_" + std::to_string(frame->FrameNumber);
        keys.emplace_back(frame->FrameNumber, name);
        hide += ",$" + name;
        const TVorMeshObject& fo = *frame->Objects.front();
        const replay::SceneObject& morph = scene.Objects.at(name);
        ASSERT_EQ(morph.Vertices.size(), std::size_t(fo.Vertices.Count())) << name;
        for (int32_t i = 0; i < fo.Vertices.Count(); ++i)
            ASSERT_EQ(morph.Vertices[i], Xyz(*fo.Vertices.At(i))) << name << " vertex " << i;
    }
    EXPECT_EQ(scene.MorphTargets, keys);
    if (!keys.empty()) {
        EXPECT_EQ(scene.HideLines, std::vector<std::string>{hide + ")"});
    }

    // Only the rebuilt objects are left; every data object was attached or deleted.
    std::size_t expectedObjects = 1 + keys.size();
    EXPECT_EQ(scene.Objects.size(), expectedObjects);

    // Data objects Data1..DataN (lib3ds reads them back sorted by name, so go by the number);
    // face data objects (65535 faces) hidden, vertex data objects not.
    std::vector<int> numbers;
    for (const auto& d : scene.DataObjects) {
        ASSERT_TRUE(d.Name.starts_with("Data")) << d.Name;
        // The number starts after the four letters of "Data", so "Data12" gives 12. Sorted by
        // name, Data10 would come before Data2, hence the numeric sort below.
        numbers.push_back(std::stoi(d.Name.substr(4)));
        // A data object carries either vertices only or a full block of 65535 faces, even when
        // fewer are needed. Of 70002 faces, the second block holds 4467 real ones.
        EXPECT_TRUE(d.Faces == 0 || d.Faces == 65535) << d.Name;
        EXPECT_EQ(d.Hidden, d.Faces == 65535) << d.Name;
        if (d.Faces == 65535) {
            EXPECT_EQ(d.Vertices, 65535u) << d.Name;
        }
    }
    std::sort(numbers.begin(), numbers.end());
    // After sorting, the numbers must be 1, 2, 3 and so on, which rules out both gaps and
    // duplicates.
    for (std::size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], int(i) + 1);
    EXPECT_EQ(scene.FileFrames, app.Frames.empty() ? 1 : int(app.Frames.size()) - 1);
    EXPECT_EQ(scene.FileCurrentFrame, 0);
}

TEST(TransportRoundTrip, GeneratedSample)
{
    const fs::path dir = TestTempDir();
    const std::string basePath = MakeSample((dir / "poser").string(), "--vertices 3000 --frames 6");
    RecordingHost host;
    TTarvo_Application app(host);
    app.StartDirectory = kProgramData;
    app.LoadBaseMesh(basePath);
    app.Weld(0.0001f);
    std::vector<std::string> frames;
    for (int n = 0; n < 6; ++n)
        frames.push_back((dir / "poser" / tarvo_test::SampleFrameName(n)).string());
    app.ConvertObjFrames(frames);
    // Two of the six frames are switched off, one near each end, so the remaining targets 0, 2, 3
    // and 5 are not a plain run of numbers.
    app.TurnFrameOff(1);
    app.TurnFrameOff(4);
    app.AnimationName = "walk";
    fs::create_directories(dir / "max");
    app.ExportTransport((dir / "max" / "walk.ms").string());

    ASSERT_TRUE(fs::is_regular_file(dir / "max" / "walk_0.3ds"));
    ASSERT_TRUE(fs::is_regular_file(dir / "max" / "walk.mat"));
    const replay::Scene scene =
        replay::Replay(ReadFileBytes((dir / "max" / "walk.ms").string()), (dir / "max").string());
    // Without texture vertices the comparison would take its other branch and leave the texture
    // data of a loaded mesh unchecked.
    ASSERT_GT(app.Model->Objects.front()->Maps.Count(), 0)
        << "the sample should carry texture vertices";
    ExpectSceneMatchesProject(scene, app);
    // The comparison derives its targets from the same flags the export reads. This fixed count
    // also proves that switching off two of six frames took effect.
    EXPECT_EQ(scene.MorphTargets.size(), 4u);
    EXPECT_EQ(scene.FinalName, "walk");
}

// A mesh past every 16-bit limit, built in code: 70001 vertices, 70002 faces, runs of materials.
void BuildBigProject(TTarvo_Application& app, bool textures)
{
    app.StartDirectory = kProgramData;
    app.Welded = 1;
    const int32_t v = 70001, f = 70002;
    TVorMeshObject& o = *app.Model->AddObject("big");
    o.Vertices.SetCount(v);
    // The first coordinate differs for every vertex, and multiples of a quarter up to 17500 are
    // exact in a float, so a vertex shifted by a wrong block offset cannot pass unnoticed.
    for (int32_t i = 0; i < v; ++i)
        *o.Vertices.At(i) = {i * 0.25f, float(i % 977), -0.5f * float(i % 13)};
    if (textures) {
        o.Maps.SetCount(v);
        for (int32_t i = 0; i < v; ++i)
            *o.Maps.At(i) = {float(i % 100) / 100.0f, float(i % 71) / 71.0f};
    }
    o.Faces.SetCount(f);
    for (int32_t j = 0; j < f; ++j) {
        TVorFace& face = *o.Faces.At(j);
        // The corners are spread so that many faces join vertices from both sides of the 65535
        // boundary. Face 0 is (0, 65535, 70000) and face 1 is (7, 65542, 69999); the remainders
        // keep every index below v.
        const int32_t a = (j * 7) % v;
        face.VertexIndex[0] = a;
        face.VertexIndex[1] = (a + 65535) % v;
        face.VertexIndex[2] = v - 1 - (j % v);
        // Texture corners are the vertex corners turned by one, so face 0 has (65535, 70000, 0).
        // Mixing up the two index lists would then show. Without textures the index is -1.
        for (int c = 0; c < 3; ++c)
            face.TexVertexIndex[c] = textures ? face.VertexIndex[(c + 1) % 3] : -1;
        // The material changes every 1000 faces and cycles through the three created below: faces
        // 0 to 999 use 0, the next thousand 1, and face 3000 starts again at 0.
        face.MaterialIndex = (j / 1000) % 3;
    }
    for (const char* name : {"a", "b", "c"})
        app.Model->Materials.NewMaterial(name);
    // Entries 1 and 2 stay null, so the export must skip gaps, yet the file's frame number is
    // still 4 - 1 = 3.
    app.Frames.resize(4);
    for (int n : {0, 3}) {
        auto frame = std::make_unique<TVorMesh>();
        frame->FrameNumber = n;
        // KeyFrame is left at its default here, and the expected data objects count both frames as
        // key frames.
        TVorMeshObject& fo = *frame->AddObject("frame");
        fo.Vertices.SetCount(v);
        for (int32_t i = 0; i < v; ++i)
            *fo.Vertices.At(i) = {float(i), float(n), float(i % 5)};
        app.Frames[n] = std::move(frame);
    }
}

TEST(TransportRoundTrip, BigMeshWithAndWithoutTextureVertices)
{
    for (bool textures : {true, false}) {
        SCOPED_TRACE(textures ? "with texture vertices" : "without texture vertices");
        const fs::path dir = TestTempDir() / (textures ? "uv" : "plain");
        fs::create_directories(dir);
        RecordingHost host;
        TTarvo_Application app(host);
        BuildBigProject(app, textures);
        app.ExportTransport((dir / "big.ms").string());
        const std::string text = ReadFileBytes((dir / "big.ms").string());
        const replay::Scene scene = replay::Replay(text, dir.string());
        ExpectSceneMatchesProject(scene, app);
        // BaseMesh: 2 vertex + 2 face data objects; UVData the same; each morph 2 vertex objects.
        EXPECT_EQ(scene.DataObjects.size(), textures ? 12u : 8u);
        // Data1 and Data2 hold the vertices and Data3 the first 65535 faces, so Data4 starts at
        // face 65536, counted from 1, and ends at the last face, 70002.
        EXPECT_NE(text.find("ReconstructFaces $BaseMesh $Data4 65536 70002\r\n"),
                  std::string::npos);
        // The last run of materials is cut off by the end of the mesh. Faces 70000 and 70001,
        // counted from 0, have index 70 % 3 = 1, which the script writes as faces 70001 to 70002
        // with ID 2.
        EXPECT_NE(text.find("for j = 70001 to 70002 do\r\n(l 2)\r\n"), std::string::npos);
    }
}

} // namespace
