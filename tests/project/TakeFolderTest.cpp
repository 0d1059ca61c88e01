// A whole take from one path: a folder's one numbered OBJ take, the take a frame belongs to,
// and what dropping paths on the window loads.
#include "support/ProjectFixture.h"

#include "project/TakeFolder.h"
#include "project/WindowCommands.h"

#include <cstring>
#include <functional>

using namespace project_test;

namespace {

class TakeFolderTest : public ProjectTest {
  protected:
    std::vector<std::string> Names(const std::vector<std::string>& paths) const
    {
        std::vector<std::string> names;
        for (const std::string& path : paths)
            names.push_back(std::filesystem::path(path).filename().string());
        return names;
    }
    std::string Folder(const std::string& name, const std::vector<std::string>& files)
    {
        std::filesystem::create_directories(dir / name);
        for (const std::string& file : files)
            Write(name + "/" + file, file.ends_with(".obj") ? QuadFrameObj(0) : "x");
        return PathOf(name);
    }
    std::string Error(const std::function<void()>& fn)
    {
        try {
            fn();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
};

} // namespace

TEST_F(TakeFolderTest, AFolderIsItsOneTakeInNumberOrder)
{
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::string> take; // the base first, then the frames; empty: refused
        std::string error;
    };
    const std::vector<Case> cases = {
        {"plain",
         {"walk_2.obj", "walk_0.obj", "walk_10.obj", "walk_1.obj"},
         {"walk_0.obj", "walk_0.obj", "walk_1.obj", "walk_2.obj", "walk_10.obj"},
         ""},
        // Padding mixed and the 999 to 1000 rollover sort by number, not by text.
        {"rollover",
         {"walk_1000.obj", "walk_0998.obj", "walk_999.obj", "walk_1001.obj"},
         {"walk_0998.obj", "walk_0998.obj", "walk_999.obj", "walk_1000.obj", "walk_1001.obj"},
         ""},
        // Data files, a mesh without a number, other files: not frames of the take.
        {"mixed",
         {"body1.obj", "body2.obj", "body1.dat", "body.mtl", "rest.obj", "notes.txt"},
         {"body1.obj", "body1.obj", "body2.obj"},
         ""},
        {"suite",
         {"walk.0002.obj", "walk.0001.obj"},
         {"walk.0001.obj", "walk.0001.obj", "walk.0002.obj"},
         ""},
        {"two",
         {"walk_0.obj", "walk_1.obj", "run_0.obj"},
         {},
         "holds 2 takes: run (1 file), walk (2 files); name one take's files instead, e.g. "},
        {"none", {"rest.obj", "walk_0.dat"}, {}, "holds no numbered OBJ files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = Folder(c.name, c.files);
        if (!c.error.empty()) {
            EXPECT_NE(
                Error([&] { TakeInFolder(folder); }).find("The folder " + folder + " " + c.error),
                std::string::npos)
                << Error([&] { TakeInFolder(folder); });
            continue;
        }
        const TTakeFiles take = TakeInFolder(folder);
        std::vector<std::string> got{std::filesystem::path(take.base).filename().string()};
        for (const std::string& name : Names(take.frames))
            got.push_back(name);
        EXPECT_EQ(got, c.take);
        // Any frame of it stands for the same take.
        const TTakeFiles ofFrame = TakeOfFrame(take.frames.back());
        EXPECT_EQ(ofFrame.base, take.base);
        EXPECT_EQ(ofFrame.frames, take.frames);
    }
    std::string base = Folder("args", {"walk_1.obj"});
    std::vector<std::string> frames{PathOf("walk_1.obj")};
    EXPECT_NE(Error([&] { ExpandTakeFolder(base, frames); }).find("give it alone"),
              std::string::npos);
}

TEST_F(TakeFolderTest, DroppingAFolderAFrameOrACacheLoadsTheTake)
{
    const std::string folder = Folder("take", {});
    Write("take/walk_1.obj", kQuadObj);
    for (int i = 2; i <= 4; ++i)
        Write("take/walk_" + std::to_string(i) + ".obj", QuadFrameObj(float(i)));
    host.AnswerConfirm(true);
    EXPECT_TRUE(DropCommand(app, {folder}));
    EXPECT_EQ(app.BaseMeshLoaded, 1);
    EXPECT_EQ(app.FirstFrame, 1); // the first-frame question, answered "Start at frame 1"
    EXPECT_EQ(app.Frames.size(), 4u);
    EXPECT_EQ(host.Texts(Kind::Confirm).size(), 1u);

    TTarvo_Application other(host);
    EXPECT_TRUE(DropCommand(other, {PathOf("take/walk_3.obj")}));
    EXPECT_EQ(other.Frames.size(), 4u);

    // A cache on the mesh of its stem beside it, when no base mesh is loaded.
    Folder("cache", {});
    Write("cache/body1.obj", kQuadObj);
    TTarvo_Application cached(host);
    const std::string mdd = Write("cache/body.mdd", [] {
        std::string b;
        const auto word = [&b](uint32_t w) {
            for (int i = 0; i < 4; ++i)
                b.push_back(static_cast<char>(w >> (24 - 8 * i)));
        };
        word(1);
        word(4);
        word(0); // time 0
        for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 1.f, 1.f, 0.f}) {
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            word(bits);
        }
        return b;
    }());
    EXPECT_TRUE(DropCommand(cached, {mdd}));
    EXPECT_EQ(cached.Model->FileName, PathOf("cache/body1.obj"));
    EXPECT_EQ(cached.Frames.size(), 1u);
    // With a base mesh loaded, the cache goes onto it (here refused by number: frame 0 is
    // below the first frame 1 that the loaded frames count from) and the mesh stays.
    ExpectError([&] { DropCommand(app, {mdd}); },
                "The frame number 0 of the file " + mdd + " is below the first frame 1");
    EXPECT_EQ(app.Model->FileName, PathOf("take/walk_1.obj"));
}
