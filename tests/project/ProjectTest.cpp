// The project object: defaults, guards, loading and checking the base mesh, the settings.
#include "support/ProjectFixture.h"

#include "base/VorError.h"
#include "project/WindowCommands.h"

using namespace project_test;

namespace {

// Drives one project object through its commands and checks two things after each step: the state
// left in the object, and what the user was shown or asked through the host. The host records
// messages, notes, confirmations and prompts as events, so an answer has to be set before the
// command that asks for it, and the events are cleared where a later check counts from zero.
// Refusals are thrown as errors with an exact text, and many checks pin down what a refused or
// cancelled command leaves behind.
constexpr const char* kNoMesh = "There is no mesh loaded or it is invalid";
constexpr const char* kErase = "Proceeding will erase the current mesh and animation. Proceed?";

TEST_F(ProjectTest, NewObjectHasTheDefaults)
{
    EXPECT_EQ(app.AnimationName, "Figure");
    EXPECT_EQ(app.Scale, 100);
    EXPECT_EQ(app.DetailLevel, 1);
    EXPECT_EQ(app.CurrentFrame, 0);
    EXPECT_EQ(app.PreserveColors, 1);
    EXPECT_EQ(app.MotionBlur, 1);
    EXPECT_EQ(app.Welded, 0);
    EXPECT_EQ(app.BaseMeshLoaded, 0);
    EXPECT_TRUE(app.Frames.empty());
    ASSERT_NE(app.Model, nullptr);
    EXPECT_TRUE(app.Model->Objects.empty());
    EXPECT_TRUE(app.ProgramDirectory.empty());
    EXPECT_TRUE(std::filesystem::path(app.StartDirectory).is_absolute());
    // The root directory is the one path that may end in a slash, so code that appends to
    // StartDirectory must add its own separator everywhere else.
    EXPECT_TRUE(app.StartDirectory == "/" || app.StartDirectory.back() != '/');
    ExpectError([&] { app.RequireMesh(); }, kNoMesh);
    ExpectError([&] { app.BaseObject(); }, kNoMesh);
    ExpectError([&] { app.SetName("x"); }, kNoMesh);
    ExpectError([&] { app.SetScale(2); }, kNoMesh);
    ExpectError([&] { app.Weld(0.1f); }, kNoMesh);
    ExpectError([&] { app.GetMeshInfo(); }, kNoMesh);
    // These guards report only by throwing. None of the six refusals above may also show a
    // message, or the user would be told twice.
    EXPECT_TRUE(host.Events.empty());
}

TEST_F(ProjectTest, FrameOutsideTheListIsNull)
{
    // Three frames of one vertex each; the false leaves slot 1 empty. An index inside the list can
    // therefore still give null, and the empty slot is not closed up: index 2 stays index 2.
    SetFrames(app, {{{0, 0, 0}}, {{0, 0, 0}}, {{0, 0, 0}}}, {true, false, true});
    EXPECT_EQ(app.Frame(-1), nullptr);
    EXPECT_EQ(app.Frame(3), nullptr);
    EXPECT_EQ(app.Frame(1), nullptr);
    EXPECT_EQ(app.Frame(2), app.Frames[2].get());
}

TEST_F(ProjectTest, FrameLoadingWithoutMeshShowsTheNoticeThenEndsSilently)
{
    // The first pass converts OBJ frames, the second loads data files; both have to refuse in the
    // same way.
    for (int dat = 0; dat < 2; ++dat) {
        host.Clear();
        const std::vector<std::string> files{Frame("walk_1.obj", 0)};
        ExpectError([&] { dat ? app.LoadDatFrames(files) : app.ConvertObjFrames(files); }, "");
        // Here the guard's text reaches the user as a message from the host, where the guards of
        // the other commands put it in the error.
        EXPECT_EQ(host.Texts(Kind::Message), std::vector<std::string>{kNoMesh});
        EXPECT_EQ(host.Events.size(), 1u); // no progress, no note
        // The check for a mesh has to come before the conversion writes its data file beside the
        // OBJ.
        EXPECT_FALSE(std::filesystem::exists(PathOf("walk_1.dat")));
    }
}

TEST_F(ProjectTest, LoadsTheBaseMeshSortedByMaterial)
{
    app.LoadBaseMesh(Write("quad.obj", kQuadObj));
    EXPECT_TRUE(host.Events.empty()); // nothing to ask over an empty project
    EXPECT_EQ(app.BaseMeshLoaded, 1);
    EXPECT_EQ(app.Welded, 0);
    const TVorMeshObject& base = *app.BaseObject();
    EXPECT_EQ(base.Vertices.Count(), 4);
    // Asserted rather than expected, because the lines below index both faces.
    ASSERT_EQ(base.Faces.Count(), 2);
    // skin is material 0, hair 1: the faces are in that order already.
    EXPECT_EQ(base.Faces.At(0)->MaterialIndex, 0);
    EXPECT_EQ(base.Faces.At(1)->MaterialIndex, 1);
    const auto info = app.GetMeshInfo();
    EXPECT_EQ(info.FileName, PathOf("quad.obj"));
    EXPECT_EQ(info.AnimationName, "Figure");
    EXPECT_EQ(info.Scale, 100);
}

TEST_F(ProjectTest, ReplacingTheBaseMeshAsksAndCancelKeepsEverything)
{
    LoadQuad();
    app.ConvertObjFrames({Frame("walk_0.obj", 0), Frame("walk_1.obj", 1)});
    // Welding sets Welded to 1, so a cancelled load has a mesh, two frames and this flag to lose.
    app.Weld(0.0001f);
    host.Clear();
    // Kept to compare identity: after a cancel it must be the same model object, not an equal one
    // loaded again.
    const TVorMesh* model = app.Model.get();

    host.AnswerConfirm(false);
    // The content is the same as that of quad.obj, so only the file name and the model pointer can
    // tell which of the two is loaded.
    app.LoadBaseMesh(Write("other.obj", kQuadObj));
    ASSERT_EQ(host.Events.size(), 1u);
    EXPECT_EQ(host.Events[0].kind, Kind::Confirm);
    EXPECT_EQ(host.Events[0].caption, "Confirm...");
    EXPECT_EQ(host.Events[0].text, kErase);
    EXPECT_EQ(app.Model.get(), model);
    EXPECT_EQ(app.Model->FileName, PathOf("quad.obj"));
    EXPECT_EQ(app.Frames.size(), 2u);
    EXPECT_EQ(app.Welded, 1);

    // Ok clears the frames even when the new file cannot be read.
    host.AnswerConfirm(true);
    ExpectError([&] { app.LoadBaseMesh(PathOf("missing.obj")); },
                std::string(kNoMesh) + ": The file " + PathOf("missing.obj") + " does not exist");
    EXPECT_TRUE(app.Frames.empty());
    // The model object itself still exists after the failed load; it is its list of objects that
    // is empty.
    EXPECT_TRUE(app.Model->Objects.empty());
    EXPECT_EQ(app.BaseMeshLoaded, 0);
}

TEST_F(ProjectTest, OkReplacesTheMeshAndResetsWelded)
{
    LoadQuad();
    app.ConvertObjFrames({Frame("walk_0.obj", 0)});
    app.Weld(0.1f);
    host.AnswerConfirm(true);
    app.LoadBaseMesh(Write("other.obj", kQuadObj));
    // The first load was over an empty project and asked nothing, so the single question comes
    // from the replacement.
    EXPECT_EQ(host.Count(Kind::Confirm), 1u);
    EXPECT_EQ(app.Model->FileName, PathOf("other.obj"));
    EXPECT_TRUE(app.Frames.empty());
    EXPECT_EQ(app.Welded, 0);
    EXPECT_EQ(app.BaseMeshLoaded, 1);
}

TEST_F(ProjectTest, FileWithoutVerticesKeepsTheReadersEmptyObject)
{
    ExpectError([&] { app.LoadBaseMesh(Write("empty.obj", "# nothing\n")); },
                PathOf("empty.obj") + ": This OBJ file has no vertices!");
    // An object in the model does not prove that a mesh is loaded: here there is one without
    // vertices while BaseMeshLoaded is 0. Code that needs a mesh should rely on the flag or on
    // RequireMesh.
    ASSERT_EQ(app.Model->Objects.size(), 1u);
    EXPECT_EQ(app.Model->Objects[0]->Vertices.Count(), 0);
    EXPECT_EQ(app.BaseMeshLoaded, 0);
}

TEST_F(ProjectTest, FailedChecksLeaveTheMeshLoaded)
{
    // Two vertices and no face: the file reads well and fails only in the check afterwards. An
    // error from LoadBaseMesh therefore does not always mean that the project is without a mesh.
    ExpectError([&] { app.LoadBaseMesh(Write("nofaces.obj", "v 0 0 0\nv 1 0 0\n")); },
                "The base mesh contains no faces");
    EXPECT_EQ(app.BaseMeshLoaded, 1);
    EXPECT_EQ(app.Model->Objects.size(), 1u);
    EXPECT_NO_THROW(app.RequireMesh());
}

// A face naming a vertex that does not exist: the load ends with the index and no mesh is
// kept, so later commands refuse instead of indexing past the vertex list.
TEST_F(ProjectTest, FaceWithAnInvalidVertexLeavesNoMesh)
{
    struct Case {
        const char* face;
        const char* message; // followed by the line and the file
        int line;
    };
    // The index as the file writes it (from 1), and the line of its face.
    const Case cases[] = {
        {"f 1 2 11", "The base mesh contains a face with an invalid vertex 11", 12},
        {"f 0 1 2", "The base mesh contains a face with an invalid vertex 0", 12},
        {"f 1 -2 3", "The base mesh contains a face with an invalid vertex -2", 12},
        // Several such faces in several materials: the first in the file is named, not the
        // first after the faces are sorted by material.
        {"usemtl a\nf 1 2 3\nusemtl b\nf 1 2 12\nusemtl a\nf 1 2 11",
         "The base mesh contains a face with an invalid vertex 12", 15},
    };
    std::string vertices;
    for (int i = 0; i < 10; ++i)
        vertices += "v " + std::to_string(i) + " 0 0\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        host.DefaultAnswer = true;
        ExpectError(
            [&] { app.LoadBaseMesh(Write("bad.obj", vertices + "f 1 2 3\n" + c.face + "\n")); },
            std::string(c.message) + " (line " + std::to_string(c.line) + " of " +
                PathOf("bad.obj") + ")");
        EXPECT_TRUE(app.Model->Objects.empty());
        EXPECT_EQ(app.BaseMeshLoaded, 0);
        ExpectError([&] { app.Weld(0.1f); }, kNoMesh);
        ExpectError([&] { app.ConvertObjFrames({Frame("walk_1.obj", 0)}); }, "");
    }
}

TEST_F(ProjectTest, TextureIndicesOutOfRangeBecomeZeroWithOneMessage)
{
    const std::string mesh = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    // Indices are stored one lower than the file writes them, so 0, 3 and 8 become -1, 2 and 7.
    // With four texture vertices the valid range is 0 to 3: the first and last are set to 0, the
    // middle one stays, and the two repairs share one message.
    app.LoadBaseMesh(Write("tex.obj", mesh + "vt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\nf 1/0 2/3 3/8\n"));
    const TVorFace& face = *app.BaseObject()->Faces.At(0);
    EXPECT_EQ(face.TexVertexIndex[0], 0);
    EXPECT_EQ(face.TexVertexIndex[1], 2);
    EXPECT_EQ(face.TexVertexIndex[2], 0);
    EXPECT_EQ(host.Texts(Kind::Message),
              std::vector<std::string>{"Invalid texture vertices were found and set to 0"});

    // Without texture vertices the indices are not examined.
    host.Clear();
    app.LoadBaseMesh(Write("notex.obj", mesh + "f 1/0 2/3 3/8\n"));
    const TVorFace& untouched = *app.BaseObject()->Faces.At(0);
    // The stored values stay as read, -1 and 7 included, so TexVertexIndex may only be used for
    // indexing when the mesh has texture vertices.
    EXPECT_EQ(untouched.TexVertexIndex[0], -1);
    EXPECT_EQ(untouched.TexVertexIndex[1], 2);
    EXPECT_EQ(untouched.TexVertexIndex[2], 7);
    EXPECT_EQ(host.Count(Kind::Message), 0u);
}

TEST_F(ProjectTest, BumpMapsNamedBumBecomeBmpWithOneNote)
{
    Write("skin.mtl", "newmtl a\nmap_Bump face.Bum\nnewmtl b\nmap_Bump face.bmp\n"
                      "newmtl c\nmap_Bump face.bump\nnewmtl d\nnewmtl e\nmap_Bump skin.bum\n");
    app.LoadBaseMesh(Write("bump.obj", std::string("mtllib skin.mtl\n") + kQuadObj));
    const auto& materials = app.Model->Materials;
    // Looks a material up by name, so the checks do not depend on the order in which the materials
    // are stored.
    auto bump = [&](const char* name) { return materials.At(materials.IndexOf(name))->BumpMap; };
    // The extension is matched whatever its case and replaced by upper-case BMP. It has to match
    // as a whole: face.bump keeps its name, and a map already named bmp keeps its lower case.
    EXPECT_EQ(bump("a"), "face.BMP");
    EXPECT_EQ(bump("b"), "face.bmp");
    EXPECT_EQ(bump("c"), "face.bump");
    EXPECT_EQ(bump("d"), "");
    EXPECT_EQ(bump("e"), "skin.BMP");
    const auto notes = host.Of(Kind::Note);
    // Two materials were changed, a and e, but the note is shown once per load.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].caption, "Note...");
    EXPECT_EQ(notes[0].text, "All bump map files have been given the extension BMP. Please "
                             "rename your BUM file to BMP so MAX can recognize them");

    // A missing library is no error and shows nothing.
    host.Clear();
    app.LoadBaseMesh(Write("nolib.obj", std::string("mtllib none.mtl\n") + kQuadObj));
    EXPECT_EQ(host.Count(Kind::Note), 0u);
    // Only the two materials the faces name are left; a to e of the mesh loaded before are not
    // carried over.
    EXPECT_EQ(app.Model->Materials.Count(), 2);
}

TEST_F(ProjectTest, SetScaleTruncatesAndRefusesBelowOne)
{
    LoadQuad();
    app.SetScale(2.9f);
    EXPECT_EQ(app.Scale, 2);
    app.SetScale(1.0f);
    EXPECT_EQ(app.Scale, 1);
    // 0.5 would truncate to 0, so the limit holds for the value after truncation too. NaN compares
    // false with everything, so a plain test for less than one would let it through.
    for (float bad : {0.5f, 0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        ExpectError([&] { app.SetScale(bad); }, "Please enter a positive, non-zero scaling factor");
        EXPECT_EQ(app.Scale, 1);
    }
    // Too large for an integer scale. C++ leaves such a conversion undefined, so the range has to
    // be checked before the value is converted.
    EXPECT_THROW(app.SetScale(1e20f), TVorError);
    EXPECT_EQ(app.Scale, 1);
}

TEST_F(ProjectTest, PromptCommandsReadTheEnteredText)
{
    LoadQuad();
    // Ok with nothing typed is a valid answer and empties the name; only Cancel, below, keeps the
    // old one and drops the text.
    host.AnswerPrompt(true, "");
    AssignNameCommand(app);
    EXPECT_EQ(app.AnimationName, "");
    host.AnswerPrompt(false, "Ignored");
    AssignNameCommand(app);
    EXPECT_EQ(app.AnimationName, "");

    // The scale prompt is lenient: it skips the leading space, reads 7.8, ignores the word after
    // it and truncates to 7.
    host.AnswerPrompt(true, " 7.8 units");
    ScaleCommand(app);
    EXPECT_EQ(app.Scale, 7);
    host.AnswerPrompt(true, "abc");
    ExpectError([&] { ScaleCommand(app); }, "Please enter a positive, non-zero scaling factor");

    host.AnswerPrompt(false, "0.1");
    // Cancel gives nullopt, which callers must keep apart from 0, a weld that ran and merged
    // nothing.
    EXPECT_EQ(WeldCommand(app), std::nullopt);
    EXPECT_EQ(app.Welded, 0);
    // Text that is no number is refused, not read as a threshold of 0.
    host.AnswerPrompt(true, "none");
    ExpectError([&] { WeldCommand(app); },
                "\"none\" is not a number. Please enter the welding threshold as a number, such "
                "as 0.0001.");
    EXPECT_EQ(app.Welded, 0);
    host.AnswerPrompt(true, "0,0001");
    EXPECT_EQ(WeldCommand(app), 0); // the quad has no coincident vertices
    // Welded records that a weld was done, not that it changed anything: it is 1 although no
    // vertex was merged.
    EXPECT_EQ(app.Welded, 1);

    const auto prompts = host.Of(Kind::Prompt);
    // Two prompts for the name, two for the scale and three for the weld, cancelled and refused
    // ones included. Indices 0, 2 and 4 below are the first of each kind.
    ASSERT_EQ(prompts.size(), 7u);
    for (const auto& p : prompts)
        EXPECT_EQ(p.caption, "Need info...");
    EXPECT_EQ(prompts[0].text, "Please assign a name for the animation");
    EXPECT_EQ(prompts[2].text, "Please enter the scaling factor");
    EXPECT_EQ(prompts[4].text, "Please enter the welding threshold. 0.0001 is recommended.");
}

// The weld prompt's text as users type it: a decimal point or comma, spaces around; anything
// else is refused with the text named.
TEST(WeldThreshold, ReadsPointOrCommaAndRefusesTheRest)
{
    struct Row {
        const char* text;
        std::optional<float> value; // nullopt: refused
    };
    // The whole text must be one finite number. So 0.1mm is refused although the scale prompt
    // would accept such a tail, 1,000.5 is refused because a comma counts as a decimal point and
    // not as a thousands separator, and nan and inf are refused although the standard parsers read
    // them.
    const Row rows[] = {
        {"0.0001", 0.0001f},       {"0,0001", 0.0001f},
        {" 0.5 ", 0.5f},           {"+2", 2.0f},
        {"1e-3", 0.001f},          {"abc", std::nullopt},
        {"", std::nullopt},        {"0.1mm", std::nullopt},
        {"1,000.5", std::nullopt}, {"0,1,2", std::nullopt},
        {"nan", std::nullopt},     {"inf", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        if (row.value) {
            EXPECT_FLOAT_EQ(ReadThreshold(row.text), *row.value);
        } else {
            // The message quotes the text exactly as typed, so an empty entry shows as a pair of
            // quotes with nothing between.
            std::string message = "\"";
            message += row.text;
            message += "\" is not a number. Please enter the welding threshold as a number, such "
                       "as 0.0001.";
            ExpectError([&] { ReadThreshold(row.text); }, message);
        }
    }
}

// The page says what a weld did: the vertices merged into others.
TEST_F(ProjectTest, WeldCountsTheMergedVertices)
{
    // Two triangles side by side, each with its own copy of the shared edge's two vertices.
    app.LoadBaseMesh(Write("seam.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
                                       "f 1 2 3\nf 4 6 5\n"));
    host.Clear();
    host.AnswerPrompt(true, "0.001");
    // Vertices 4 and 5 of the file repeat 2 and 3 exactly, while any two distinct points are at
    // least 1 apart. A threshold of 0.001 therefore merges just those two, and six vertices become
    // four positions.
    EXPECT_EQ(WeldCommand(app), 2);
    EXPECT_EQ(WeldResultText(2), "Welded: 2 vertices merged");
    EXPECT_EQ(WeldResultText(1), "Welded: 1 vertex merged");
    // Welded again, nothing is left to merge.
    host.AnswerPrompt(true, "0.001");
    EXPECT_EQ(WeldCommand(app), 0);
}

} // namespace
