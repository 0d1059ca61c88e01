// Point caches as a take's frames: the headers the reader takes and refuses, the frames a
// cache loads (numbers, turn, errors), and the same frames the pipeline reads on many threads.
#include "support/ProjectFixture.h"

#include "base/ThreadPool.h"
#include "project/FrameRead.h"
#include "project/WindowCommands.h"

#include <sys/stat.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

using namespace project_test;

namespace {

// Cache bytes built field by field, in either byte order.
struct Bytes {
    bool big = false;
    std::string data;
    Bytes& Raw(const std::string& text)
    {
        data += text;
        return *this;
    }
    Bytes& Word(uint32_t w)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(static_cast<char>(big ? w >> (24 - 8 * i) : w >> (8 * i)));
        return *this;
    }
    Bytes& Int(int32_t v) { return Word(static_cast<uint32_t>(v)); }
    Bytes& Float(float v) { return Word(std::bit_cast<uint32_t>(v)); }
    Bytes& Points(const std::vector<Vec3>& points)
    {
        for (const Vec3& p : points)
            Float(p.x).Float(p.y).Float(p.z);
        return *this;
    }
};

const std::string kMagic("POINTCACHE2\0", 12);

std::vector<Vec3> Quad(float dx)
{
    return {{0 + dx, 0, 0}, {1 + dx, 0, 0}, {0 + dx, 1, 0}, {1 + dx, 1, 0}};
}

// A PC2 of the quad's frames moved by dx each.
std::string Pc2(const std::vector<float>& moves, float start = 0, float rate = 1)
{
    Bytes b;
    b.Raw(kMagic).Int(1).Int(4).Float(start).Float(rate).Int(static_cast<int32_t>(moves.size()));
    for (float dx : moves)
        b.Points(Quad(dx));
    return b.data;
}

// An MDD of the given frames, one time each.
std::string Mdd(const std::vector<std::vector<Vec3>>& frames, const std::vector<float>& times)
{
    Bytes b{true, {}};
    b.Int(static_cast<int32_t>(frames.size())).Int(static_cast<int32_t>(frames.front().size()));
    for (float t : times)
        b.Float(t);
    for (const auto& frame : frames)
        b.Points(frame);
    return b.data;
}

// Blender's MDD coordinates of an OBJ (Y-up) point: (x, -z, y).
std::vector<Vec3> ZUp(const std::vector<Vec3>& points)
{
    std::vector<Vec3> out;
    for (const Vec3& p : points)
        out.push_back({p.x, -p.z, p.y});
    return out;
}

class PointCacheLoadTest : public ProjectTest {
  protected:
    std::string OpenError(const std::string& path, float fps = 24)
    {
        try {
            FrameSourceOf({path}, fps);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
    Vec3 At(int32_t frame, int32_t vertex) const
    {
        return *app.Frames[static_cast<std::size_t>(frame)]->Objects.front()->Vertices.At(vertex);
    }
};

} // namespace

// Good, bad and hostile headers: each refused before anything the size of its counts is
// allocated, with what is wrong and where.
TEST_F(PointCacheLoadTest, HeadersGoodBadAndHostile)
{
    const int32_t huge = std::numeric_limits<int32_t>::max();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::string bytes;
        std::string error; // "" when it opens
    };
    std::string cut = Pc2({0, 1});
    cut.pop_back();
    const std::vector<Case> cases = {
        {"good.pc2", Pc2({0, 1}, 1001), ""},
        {"good.mdd", Mdd({Quad(0), Quad(1)}, {0, 1 / 24.0f}), ""},
        {"short.pc2", kMagic, "is too short for its header: 12 bytes, the header alone takes 32"},
        {"magic.pc2", "POINTCACHE3" + Pc2({0}).substr(11), "is not a PC2 file"},
        {"version.pc2",
         Bytes{}.Raw(kMagic).Int(2).Int(4).Float(0).Float(1).Int(1).data + std::string(48, '\0'),
         "has version 2; only version 1 is known"},
        {"rate.pc2", Pc2({0, 1}, 0, 0.5f), "has a sample rate of 0.5 frames per sample"},
        {"start.pc2", Pc2({0, 1}, 1.5f), "starts at frame 1.5, which is not a whole frame"},
        {"nan-start.pc2", Pc2({0}, nan), "starts at frame nan"},
        {"empty.pc2", Pc2({}), "has 4 points and 0 samples in its header"},
        {"negative.pc2", Bytes{}.Raw(kMagic).Int(1).Int(-4).Float(0).Float(1).Int(1).data,
         "has -4 points and 1 samples"},
        {"hostile.pc2", Bytes{}.Raw(kMagic).Int(1).Int(huge).Float(0).Float(1).Int(huge).data,
         "is truncated: 2147483647 samples of 2147483647 points need 55340232169589047340 "
         "bytes"},
        {"cut.pc2", cut, "is truncated: 2 samples of 4 points need 128 bytes, the file holds 127"},
        {"long.pc2", Pc2({0}) + "x", "is damaged: 1 samples of 4 points need 80 bytes"},
        {"hostile.mdd", Bytes{true, {}}.Int(huge).Int(huge).data,
         "is damaged: its 2147483647 frame times need 8589934596 bytes, the file holds 8"},
        {"cut.mdd", Mdd({Quad(0)}, {0}).substr(0, 30), "is truncated: 1 samples of 4 points"},
        {"nan.mdd", Mdd({Quad(0), Quad(1)}, {0, nan}), "gives sample 1 the time nan"},
        {"same.mdd", Mdd({Quad(0), Quad(1)}, {0, 0.01f}),
         "Samples 0 and 1 of the MDD file " + PathOf("same.mdd") +
             " fall on one frame, 0 (at 0 and 0.01 seconds, 24 frames per second)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string error = OpenError(Write(c.name, c.bytes));
        if (c.error.empty())
            EXPECT_EQ(error, "");
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // What the name does not say, the bytes do; a FIFO or a folder is said as what it is.
    Write("take.cache", Pc2({0, 1}));
    EXPECT_EQ(FrameSourceOf({PathOf("take.cache")}, 24).kind, TFrameKind::PointCache);
    Write("take.bin", Mdd({Quad(0)}, {0}));
    EXPECT_EQ(FrameSourceOf({PathOf("take.bin")}, 24).cache->Format(), TPointCacheFormat::Mdd);
    ASSERT_EQ(::mkfifo(PathOf("pipe.pc2").c_str(), 0600), 0);
    EXPECT_NE(OpenError(PathOf("pipe.pc2")).find("Is a FIFO"), std::string::npos);
    std::filesystem::create_directory(PathOf("folder.mdd"));
    EXPECT_NE(OpenError(PathOf("folder.mdd")).find("Is a directory"), std::string::npos);
    // A cache stands alone.
    EXPECT_EQ(OpenError(PathOf("good.pc2")), "");
    try {
        FrameSourceOf({PathOf("good.pc2"), Frame("walk_1.obj", 1)}, 24);
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "The point cache " + PathOf("good.pc2") +
                                             " holds a whole take; give it as the only frame file");
    }
}

TEST_F(PointCacheLoadTest, Pc2SamplesAreFramesFromItsStartAndNoDataFileIsMade)
{
    LoadQuad();
    LoadFramesCommand(app, {Write("take.pc2", Pc2({0, 1, 2}, 3))});
    // The files start at 3: the first-frame question, answered "Start at frame 3".
    ASSERT_EQ(host.Texts(Kind::Confirm).size(), 1u);
    EXPECT_NE(host.Texts(Kind::Confirm)[0].find("The files start at frame 3."), std::string::npos);
    ASSERT_EQ(app.Frames.size(), 3u);
    EXPECT_EQ(app.FirstFrame, 3);
    for (int32_t f = 0; f < 3; ++f) {
        EXPECT_EQ(At(f, 1).x, 1.0f + float(f));
        EXPECT_EQ(app.Frames[std::size_t(f)]->FrameName, "Figure_" + std::to_string(f + 3));
        EXPECT_EQ(app.Frames[std::size_t(f)]->FileName, "take.pc2");
    }
    EXPECT_TRUE(host.Texts(Kind::Note).empty());
    EXPECT_FALSE(std::filesystem::exists(PathOf("take.dat")));
    EXPECT_EQ(app.Frames[2]->Objects.front()->BoundsMax.x, 3.0f);
}

// Blender's MDD export writes Z-up: the frames come back turned, with one note; times count
// frames at the fps given.
TEST_F(PointCacheLoadTest, ZUpMddIsTurnedWithOneNoteAndNumberedByFps)
{
    LoadQuad();
    const std::vector<std::vector<Vec3>> frames = {ZUp(Quad(0)), ZUp(Quad(1)), ZUp(Quad(2))};
    const std::string path = Write("body.mdd", Mdd(frames, {0, 1 / 30.0f, 2 / 30.0f}));
    LoadFramesCommand(app, {path}, 30);
    EXPECT_EQ(host.Texts(Kind::Note), std::vector<std::string>{TurnedCacheNote(path)});
    ASSERT_EQ(app.Frames.size(), 3u);
    for (int32_t f = 0; f < 3; ++f)
        for (int32_t v = 0; v < 4; ++v) {
            const Vec3 want = Quad(float(f))[std::size_t(v)];
            EXPECT_EQ(At(f, v).x, want.x);
            EXPECT_EQ(At(f, v).y, want.y);
            EXPECT_EQ(At(f, v).z, 0.0f);
        }
    // The same times at 24 fps: frames 0, 1 (0.8 rounds up) and 2 (1.6).
    host.Clear();
    app.ClearFrames();
    LoadFramesCommand(app, {path});
    EXPECT_EQ(app.Frames.size(), 3u);
}

TEST_F(PointCacheLoadTest, CachesThatDoNotFitTheBaseMeshAreRefused)
{
    LoadQuad();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<Vec3> bad = Quad(1);
    bad[2].y = inf;
    struct Case {
        const char* name;
        std::string bytes;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"three.mdd", Mdd({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {0}),
         MismatchMessage(PathOf("three.mdd"), 3, 4)},
        {"other.pc2", Pc2({0.5f, 1}),
         "The point cache " + PathOf("other.pc2") +
             " does not fit the base mesh: its first sample lies 0.5 from it at vertex 0 (1.5 at "
             "vertex 2 turned from Z-up), more than 0.01 (1% of the figure's size)"},
        {"inf.mdd", Mdd({Quad(0), bad}, {0, 1 / 24.0f}),
         "The MDD file " + PathOf("inf.mdd") +
             " holds a coordinate that is not a finite number: sample 1, vertex 2 is 1 inf 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectError([&] { LoadFramesCommand(app, {Write(c.name, c.bytes)}); }, c.error);
        EXPECT_FALSE(app.Frames.size() > 1);
    }
}

// Read ahead on many threads or one after the other: the same frames, the same error.
TEST_F(PointCacheLoadTest, ManyThreadsReadTheSameFrames)
{
    std::vector<float> moves;
    for (int i = 0; i < 64; ++i)
        moves.push_back(0.01f * float(i));
    const std::string path = Write("take.pc2", Pc2(moves));
    std::vector<std::vector<Vec3>> seen;
    for (unsigned threads : {1u, 8u}) {
        TThreadPool::SetThreadCount(threads);
        TTarvo_Application loader(host);
        loader.LoadBaseMesh(PathOf("quad.obj").empty() ? "" : Write("quad.obj", kQuadObj));
        loader.LoadFrames(FrameSourceOf({path}, 24));
        std::vector<Vec3> all;
        for (const auto& frame : loader.Frames)
            for (int32_t v = 0; v < 4; ++v)
                all.push_back(*frame->Objects.front()->Vertices.At(v));
        seen.push_back(all);
    }
    TThreadPool::SetThreadCount(0);
    ASSERT_EQ(seen[0].size(), 64u * 4u);
    for (std::size_t i = 0; i < seen[0].size(); ++i) {
        EXPECT_EQ(seen[0][i].x, seen[1][i].x);
        EXPECT_EQ(seen[0][i].y, seen[1][i].y);
    }
}

// The caches Blender 3.4's own exporters write (data/blender/make_caches.py made them): the
// PC2 in Y-up like its OBJ, numbered from the scene's first frame; the MDD in Z-up, timed from
// 0, read turned with a note. Both give the same frames.
TEST_F(PointCacheLoadTest, BlenderCachesReadRightTheMddTurned)
{
    const std::filesystem::path data =
        std::filesystem::path(TARVO_SOURCE_DIR) / "tests" / "project" / "data" / "blender";
    for (const char* name : {"body1.obj", "body.pc2", "body.mdd"})
        std::filesystem::copy_file(data / name, dir / name);
    std::vector<std::vector<Vec3>> frames[2];
    for (int mdd = 0; mdd < 2; ++mdd) {
        SCOPED_TRACE(mdd ? "mdd" : "pc2");
        TTarvo_Application loader(host);
        loader.LoadBaseMesh(PathOf("body1.obj"));
        host.Clear();
        const std::string cache = PathOf(mdd ? "body.mdd" : "body.pc2");
        LoadFramesCommand(loader, {cache});
        if (mdd) {
            EXPECT_EQ(host.Texts(Kind::Confirm).size(), 0u); // times from 0: frame 0 on
            EXPECT_EQ(host.Texts(Kind::Note), std::vector<std::string>{TurnedCacheNote(cache)});
        } else {
            EXPECT_EQ(host.Texts(Kind::Confirm).size(), 1u); // frames 1 to 6
            EXPECT_TRUE(host.Texts(Kind::Note).empty());
        }
        ASSERT_EQ(loader.Frames.size(), 6u);
        for (const auto& frame : loader.Frames) {
            const TVorVertices& v = frame->Objects.front()->Vertices;
            frames[mdd].emplace_back(v.Data(), v.Data() + v.Count());
        }
        // The first frame is the OBJ's mesh (written with six decimals).
        const TVorVertices& base = loader.BaseObject()->Vertices;
        for (int32_t i = 0; i < base.Count(); ++i) {
            EXPECT_NEAR(frames[mdd][0][std::size_t(i)].x, base.At(i)->x, 1e-6);
            EXPECT_NEAR(frames[mdd][0][std::size_t(i)].y, base.At(i)->y, 1e-6);
            EXPECT_NEAR(frames[mdd][0][std::size_t(i)].z, base.At(i)->z, 1e-6);
        }
    }
    EXPECT_GT(std::fabs(frames[0][5][5].x - frames[0][0][5].x), 0.5f); // the tip moved
    for (std::size_t f = 0; f < 6; ++f)
        for (std::size_t i = 0; i < frames[0][f].size(); ++i) {
            EXPECT_NEAR(frames[1][f][i].x, frames[0][f][i].x, 1e-6);
            EXPECT_NEAR(frames[1][f][i].y, frames[0][f][i].y, 1e-6);
            EXPECT_NEAR(frames[1][f][i].z, frames[0][f][i].z, 1e-6);
        }
}

// Every truncated prefix of a good cache is refused with a message, never read past its end.
TEST_F(PointCacheLoadTest, EveryTruncatedPrefixIsRefused)
{
    for (const std::string& whole : {Pc2({0, 1, 2}), Mdd({Quad(0), Quad(1)}, {0, 1 / 24.0f})}) {
        const bool mdd = whole.substr(0, 11) != "POINTCACHE2";
        for (std::size_t n = 0; n < whole.size(); ++n) {
            SCOPED_TRACE(n);
            const std::string error =
                OpenError(Write(mdd ? "cut.mdd" : "cut.pc2", whole.substr(0, n)));
            EXPECT_NE(error.find(mdd       ? "MDD file"
                                 : n >= 12 ? "PC2 file"
                                           : "PC2"),
                      std::string::npos)
                << error;
        }
        EXPECT_EQ(OpenError(Write(mdd ? "whole.mdd" : "whole.pc2", whole)), "");
    }
}
