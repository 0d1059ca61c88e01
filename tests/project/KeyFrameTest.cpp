// The key-frame table, the window's key-frame commands and the key frames around a frame.
#include "support/ProjectFixture.h"

#include "project/DrawnFrame.h"
#include "project/WindowCommands.h"

#include <bit>

using namespace project_test;

namespace {

constexpr const char* kBadN = "Please enter a value for N greater than 1";

// MakeFrames replaces the frame list and leaves its present frames on, so a test calls it first
// and then SetOn to narrow the key frames. Rows only builds a selection and leaves the app as it
// is.
class KeyFrameTest : public ProjectTest {
  protected:
    // n frames, all present and on; frame i holds the one vertex (i, 0, 0).
    void MakeFrames(int n, const std::vector<bool>& present = {})
    {
        std::vector<std::vector<Vec3>> frames;
        for (int i = 0; i < n; ++i)
            frames.push_back({{float(i), 0, 0}});
        // An empty present vector means no frame is missing. A false entry still takes its place
        // in the list, so the indices after it do not shift.
        SetFrames(app, frames, present);
    }
    void SetOn(const std::vector<int>& on)
    {
        // Everything goes off first, so no switch from MakeFrames or an earlier SetOn survives.
        // Missing frames are passed over too, since switching one off changes nothing.
        for (std::size_t i = 0; i < app.Frames.size(); ++i)
            app.TurnFrameOff(int32_t(i));
        for (int i : on)
            app.TurnFrameOn(i);
    }
    static std::vector<bool> Rows(int n, const std::vector<int>& selected)
    {
        // One entry for each row of the list. The indices are not checked, so each selected one
        // must lie in 0 to n - 1.
        std::vector<bool> rows(std::size_t(n), false);
        for (int i : selected)
            rows[std::size_t(i)] = true;
        return rows;
    }
};

TEST_F(KeyFrameTest, RowsAndReductionLabel)
{
    MakeFrames(3, {true, false, true});
    EXPECT_EQ(FrameListRows(app),
              (std::vector<std::string>{"0    [ON]", "1    [Empty]", "2    [ON]"}));
    // Two of three frames are on, the missing one counting as left out: 33.3 % is given as 34,
    // neither cut nor rounded to the nearest.
    EXPECT_EQ(app.ReductionPercent(), 34);
    EXPECT_EQ(ReductionLabelText(app), "34%\n");
    app.TurnFrameOff(2);
    EXPECT_EQ(FrameListRows(app)[2], "2    [OFF]");

    MakeFrames(10);
    EXPECT_EQ(app.ReductionPercent(), 0);
    SetOn({0, 1, 2, 3, 4, 5, 6});
    EXPECT_EQ(app.ReductionPercent(), 30);
    app.Frames.clear();
    // An empty list gives 0 instead of a division by its length.
    EXPECT_EQ(app.ReductionPercent(), 0);
    EXPECT_EQ(ReductionLabelText(app), "0%\n");
}

TEST_F(KeyFrameTest, SwitchesOnMissingOrOutsideFramesChangeNothing)
{
    MakeFrames(5, {true, false, true, true, true});
    // The result tells whether there was a frame to switch: 7 is past the end, -1 before the start
    // and 1 is missing.
    EXPECT_FALSE(app.TurnFrameOn(7));
    EXPECT_FALSE(app.TurnFrameOff(-1));
    EXPECT_FALSE(app.TurnFrameOff(1));
    EXPECT_TRUE(app.TurnFrameOff(2));
    EXPECT_EQ(KeyFrameIndices(app), (std::vector<int>{0, 3, 4}));
}

TEST_F(KeyFrameTest, TurnOnEveryNOnlySwitchesOn)
{
    MakeFrames(10);
    SetOn({1});
    // The count starts at frame 0, so 0, 3, 6 and 9 come on. Frame 1 is no multiple of 3 and stays
    // on because nothing is switched off.
    app.TurnOnEveryN(3);
    EXPECT_EQ(KeyFrameIndices(app), (std::vector<int>{0, 1, 3, 6, 9}));
    for (int bad : {0, -2})
        ExpectError([&] { app.TurnOnEveryN(bad); }, kBadN);
}

TEST_F(KeyFrameTest, NextFrameWrapsAround)
{
    MakeFrames(5);
    app.CurrentFrame = 3;
    app.NextFrame();
    EXPECT_EQ(app.CurrentFrame, 4);
    app.NextFrame();
    EXPECT_EQ(app.CurrentFrame, 0);
    app.Frames.clear();
    // With no frames there is nothing to wrap around, and the current frame stays 0.
    app.NextFrame();
    EXPECT_EQ(app.CurrentFrame, 0);
}

TEST_F(KeyFrameTest, EveryNCommandWithASelectionSwitchesTheOthersOff)
{
    LoadQuad();
    MakeFrames(10, {true, true, true, true, true, false, true, true, true, true});
    SetOn({});
    // Rows 2, 3, 5 (missing, still counted), 6 and 7 selected, n = 2.
    host.AnswerPrompt(true, "2");
    app.TurnFrameOn(6);
    app.TurnFrameOn(9);
    // Every second row is counted along the selection, not by frame number: 2, 5 and 7 are picked,
    // 3 and 6 are not. Frame 5 is missing and cannot come on, but it keeps its place in the count;
    // without it the picks would be 2 and 6.
    TurnOnEveryNCommand(app, Rows(10, {2, 3, 5, 6, 7}));
    EXPECT_EQ(KeyFrameIndices(app), (std::vector<int>{2, 7, 9})); // 3 and 6 off, 9 untouched
    const auto prompts = host.Of(Kind::Prompt);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].caption, "Need info...");
    EXPECT_EQ(prompts[0].text, "Turn on every [N] Frames. Enter N");

    // n = 1 with a selection: every selected frame on.
    host.AnswerPrompt(true, "1");
    TurnOnEveryNCommand(app, Rows(10, {3, 4}));
    EXPECT_EQ(KeyFrameIndices(app), (std::vector<int>{2, 3, 4, 7, 9}));
}

TEST_F(KeyFrameTest, EveryNCommandRefusesBadNAndCancelChangesNothing)
{
    LoadQuad();
    MakeFrames(6);
    SetOn({1});
    // Text without a number is refused just as zero and negative numbers are.
    for (const char* text : {"0", "-1", "abc", ""}) {
        SCOPED_TRACE(text);
        host.AnswerPrompt(true, text);
        ExpectError([&] { TurnOnEveryNCommand(app, Rows(6, {0, 1, 2})); }, kBadN);
        host.AnswerPrompt(true, text);
        // The same answer again with no selection, since the command takes another path then.
        ExpectError([&] { TurnOnEveryNCommand(app, {}); }, kBadN);
        EXPECT_EQ(KeyFrameIndices(app), std::vector<int>{1});
    }
    // The text is a valid N, so it is the cancel alone that keeps the switches, and no error is
    // raised.
    host.AnswerPrompt(false, "2");
    TurnOnEveryNCommand(app, {});
    EXPECT_EQ(KeyFrameIndices(app), std::vector<int>{1});

    // Without a selection: TurnOnEveryN; a selection vector shorter than the list is fine.
    host.AnswerPrompt(true, " 4 frames");
    // The leading space and the word after the number do no harm: N is 4, so 0 and 4 join frame 1.
    TurnOnEveryNCommand(app, std::vector<bool>(2, false));
    EXPECT_EQ(KeyFrameIndices(app), (std::vector<int>{0, 1, 4}));
}

TEST_F(KeyFrameTest, SelectedCommandsAndTheirGuard)
{
    MakeFrames(5);
    // Frames are present here, so the refusal comes from the absent base mesh alone.
    ExpectError([&] { TurnOffSelectedCommand(app, Rows(5, {1})); },
                "There is no mesh loaded or it is invalid");
    host.AnswerPrompt(true, "2");
    ExpectError([&] { TurnOnEveryNCommand(app, {}); }, "There is no mesh loaded or it is invalid");
    EXPECT_EQ(host.Count(Kind::Prompt), 0u); // refused before asking
    LoadQuad();
    MakeFrames(5);
    TurnOffSelectedCommand(app, Rows(5, {1, 3, 4}));
    EXPECT_EQ(KeyFrameIndices(app), (std::vector<int>{0, 2}));
    TurnOnSelectedCommand(app, Rows(5, {3}));
    EXPECT_EQ(KeyFrameIndices(app), (std::vector<int>{0, 2, 3}));
}

// The key frames around a frame: the base mesh before the first key frame, the last key
// frame held after the end.
TEST_F(KeyFrameTest, FindKeyFramesAroundAFrame)
{
    SetBase(app, {{-1, 0, 0}});
    const TVorMeshObject* base = app.Model->Objects[0].get();
    MakeFrames(12);
    // Looks the frame up at each call, so it still gives the right object after MakeFrames
    // replaces the list below.
    auto object = [&](int i) { return app.Frame(i)->Objects[0].get(); };

    SetOn({0, 10});
    auto pair = app.FindKeyFrames(4, true);
    EXPECT_EQ(pair.A, object(0));
    EXPECT_EQ(pair.B, object(10));
    // Span is the distance between the key frames, 10 - 0, and Offset the distance from the first,
    // 4 - 0. Factor is 4 / 10, and the blend of 1 and 6 is 1 + 0.4 * 5 = 3.
    EXPECT_FLOAT_EQ(pair.Factor.Span, 10.0f);
    EXPECT_FLOAT_EQ(pair.Factor.Offset, 4.0f);
    EXPECT_FLOAT_EQ(pair.Factor.Factor, 0.4f);
    EXPECT_FLOAT_EQ(Blend(pair.Factor, {1, 0, 0}, {6, 0, 0}).x, 3.0f);

    SetOn({6, 8});
    pair = app.FindKeyFrames(3, true);
    // The base mesh stands in as a key at frame 0, so frame 3 lies halfway to frame 6: 3 / 6 =
    // 0.5.
    EXPECT_EQ(pair.A, base);
    EXPECT_EQ(pair.B, object(6));
    EXPECT_FLOAT_EQ(pair.Factor.Factor, 0.5f);
    for (int f : {9, 10, 11, 40}) {
        pair = app.FindKeyFrames(f, true);
        EXPECT_EQ(pair.A, object(8)) << f;
        EXPECT_EQ(pair.B, object(8)) << f;
    }
    // A key frame is its own pair and is not blended with the key before it.
    pair = app.FindKeyFrames(8, true);
    EXPECT_EQ(pair.A, object(8));
    EXPECT_EQ(pair.B, object(8));

    // Frame 7 switched off: interpolated when only key frames count, itself otherwise.
    pair = app.FindKeyFrames(7, true);
    EXPECT_EQ(pair.A, object(6));
    EXPECT_EQ(pair.B, object(8));
    EXPECT_FLOAT_EQ(pair.Factor.Factor, 0.5f);
    pair = app.FindKeyFrames(7, false);
    EXPECT_EQ(pair.A, object(7));
    EXPECT_EQ(pair.B, object(7));

    SetOn({});
    // Without key frames the base mesh is both ends, even for indices outside the list.
    for (int f : {-3, 0, 5, 11, 12}) {
        pair = app.FindKeyFrames(f, true);
        EXPECT_EQ(pair.A, base) << f;
        EXPECT_EQ(pair.B, base) << f;
    }

    // A missing frame between two key frames is interpolated.
    MakeFrames(4, {true, false, true, true});
    // Frame 1 has no object of its own to give, so the neighbours are used even though
    // switched-off frames count here.
    pair = app.FindKeyFrames(1, false);
    EXPECT_EQ(pair.A, object(0));
    EXPECT_EQ(pair.B, object(2));
}

// The key frames found once give the pair the search along the list gives, for every frame,
// before, between and after the key frames, with missing frames among them.
TEST_F(KeyFrameTest, DrawnFrameKeysGiveTheSamePairsAsTheSearch)
{
    SetBase(app, {{-1, 0, 0}});
    struct Row {
        std::vector<bool> present;
        std::vector<int> on;
    };
    const std::vector<bool> all(12, true);
    const std::vector<bool> holes = {true, false, true,  true, false, false,
                                     true, true,  false, true, true,  false};
    const Row rows[] = {
        {all, {}},       {all, {0}},       {all, {11}},      {all, {0, 10}},
        {all, {6, 8}},   {all, {3}},       {all, {0, 1, 2}}, {holes, {}},
        {holes, {2, 9}}, {holes, {0, 10}}, {holes, {6, 7}},  {all, {5, 11}},
    };
    for (const Row& row : rows) {
        MakeFrames(12, row.present);
        SetOn(row.on);
        // One object answers for all the frames below, so it is built after the switches are set.
        const TDrawnFrameKeys keys(app);
        // Runs from three before the first frame to four past the last, 11, to cover both ends of
        // the list.
        for (int f = -3; f < 16; ++f) {
            const auto want = app.FindKeyFrames(f, true);
            const auto got = keys.Around(f);
            EXPECT_EQ(got.A, want.A) << "frame " << f << ", " << row.on.size() << " keys";
            EXPECT_EQ(got.B, want.B) << "frame " << f;
            // Bit for bit: a pair of one key frame has the factor 0 / 0.
            const auto bits = [](float value) { return std::bit_cast<uint32_t>(value); };
            // Comparing the floats themselves would fail on equal results, as a NaN is not equal
            // to itself.
            EXPECT_EQ(bits(got.Factor.Span), bits(want.Factor.Span)) << "frame " << f;
            EXPECT_EQ(bits(got.Factor.Offset), bits(want.Factor.Offset)) << "frame " << f;
            EXPECT_EQ(bits(got.Factor.Factor), bits(want.Factor.Factor)) << "frame " << f;
        }
    }
}

} // namespace
