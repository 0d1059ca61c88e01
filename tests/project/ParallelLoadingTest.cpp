// Frame loading read ahead on several threads gives exactly what loading one file after the
// other gives: the same frames, the same data files on disk, the same progress steps, notes
// and errors, also when a file in the middle fails.
#include "support/ProjectFixture.h"

#include "base/ThreadPool.h"
#include "base/VorError.h"
#include "project/SilentHost.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <thread>
#include <utility>

using namespace project_test;

namespace {

namespace fs = std::filesystem;

constexpr int kSide = 24; // grid of kSide x kSide vertices
constexpr int kFrames = 40;

std::string GridObj(float wave, bool facesToo, int vertices = kSide * kSide)
{
    std::string text;
    for (int i = 0; i < vertices; ++i) {
        const int x = i % kSide, y = i / kSide;
        const float z = 0.1f * std::sin(wave + 0.3f * float(x)) * std::cos(0.2f * float(y));
        text += "v " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + "\n";
    }
    if (!facesToo) return text;
    for (int y = 0; y + 1 < kSide; ++y)
        for (int x = 0; x + 1 < kSide; ++x) {
            const int a = y * kSide + x + 1, b = a + 1, c = a + kSide, d = c + 1;
            text += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(d) +
                    "\nf " + std::to_string(a) + " " + std::to_string(d) + " " + std::to_string(c) +
                    "\n";
        }
    return text;
}

// Everything a user could tell apart after a load: the frames, the files on disk, the host's
// record, the error (its directory part removed, the two runs use different directories).
struct Outcome {
    std::vector<std::string> frames;
    std::map<std::string, std::string> files;
    std::vector<std::string> events;
    std::string error;
    std::string output;
};

std::string Describe(const TVorMesh* frame)
{
    if (frame == nullptr) return "null";
    const TVorMeshObject& object = *frame->Objects.front();
    std::string text = frame->FileName + "|" + frame->FrameName + "|" + object.Name + "|" +
                       std::to_string(frame->FrameNumber) + "|" + std::to_string(frame->KeyFrame) +
                       "|" + std::to_string(frame->Objects.size()) + "|" +
                       std::to_string(object.Faces.Count()) + "|";
    const auto bytes = [&](const TVorVertices* list) {
        if (list == nullptr) return std::string("none");
        return std::string(reinterpret_cast<const char*>(list->Data()),
                           std::size_t(list->Count()) * sizeof(Vec3));
    };
    return text + bytes(&object.Vertices) + "|" + bytes(object.Normals.get());
}

std::string Strip(std::string text, const std::string& dir)
{
    for (std::size_t at; (at = text.find(dir)) != std::string::npos;)
        text.erase(at, dir.size());
    return text;
}

struct Scenario {
    const char* name;
    bool datLoad;                                // LoadDatFrames instead of ConvertObjFrames
    std::function<void(const fs::path&)> damage; // after the frames are written
    std::function<std::vector<std::string>(const fs::path&)> pick;
};

std::vector<std::string> AllFrames(const fs::path& dir, const char* extension)
{
    std::vector<std::string> files;
    for (int i = 0; i < kFrames; ++i)
        files.push_back((dir / ("walk_" + std::to_string(i) + extension)).string());
    return files;
}

// How the load starts: the base mesh first, or the frames' reading started before the base
// mesh loads (as tarvo-batch convert does).
enum class Start { BaseFirst, FramesReadAhead };

Outcome RunLoad(const Scenario& scenario, const fs::path& dir, unsigned threads,
                Start start = Start::BaseFirst)
{
    fs::create_directories(dir);
    const std::string base = (dir / "base.obj").string();
    tarvo_test::WriteFileBytes(base, GridObj(0.0f, true));
    for (int i = 0; i < kFrames; ++i)
        tarvo_test::WriteFileBytes((dir / ("walk_" + std::to_string(i) + ".obj")).string(),
                                   GridObj(0.1f * float(i), false));
    if (scenario.datLoad) {
        TSilentHost silent;
        TTarvo_Application converter(silent);
        converter.LoadBaseMesh(base);
        converter.ConvertObjFrames(AllFrames(dir, ".obj")); // the data files to load
    }
    if (scenario.damage) scenario.damage(dir);

    TThreadPool::SetThreadCount(threads);
    RecordingHost host;
    TTarvo_Application app(host);
    const auto files = scenario.pick(dir);
    if (start == Start::FramesReadAhead)
        app.ReadFramesAhead(
            {scenario.datLoad ? TFrameKind::DatFiles : TFrameKind::ObjFiles, files});
    app.LoadBaseMesh(base);
    host.Clear();

    Outcome outcome;
    const std::string prefix = dir.string() + "/";
    testing::internal::CaptureStdout();
    try {
        if (scenario.datLoad)
            app.LoadDatFrames(files);
        else
            app.ConvertObjFrames(files);
    } catch (const std::exception& e) {
        outcome.error = Strip(e.what(), prefix);
    }
    outcome.output = Strip(testing::internal::GetCapturedStdout(), prefix);
    TThreadPool::SetThreadCount(0);

    for (const auto& frame : app.Frames)
        outcome.frames.push_back(Describe(frame.get()));
    for (const auto& entry : fs::directory_iterator(dir))
        outcome.files[entry.path().filename().string()] =
            entry.is_regular_file() ? tarvo_test::ReadFileBytes(entry.path().string())
                                    : "(directory)";
    for (const auto& e : host.Events)
        outcome.events.push_back(std::to_string(int(e.kind)) + "|" + e.caption + "|" +
                                 Strip(e.text, prefix) + "|" + std::to_string(e.first) + "|" +
                                 std::to_string(e.second));
    return outcome;
}

const Scenario kScenarios[] = {
    {"all frames", false, nullptr, [](const fs::path& d) { return AllFrames(d, ".obj"); }},
    {"missing file in the middle", false, [](const fs::path& d) { fs::remove(d / "walk_17.obj"); },
     [](const fs::path& d) { return AllFrames(d, ".obj"); }},
    {"a directory in the middle", false,
     [](const fs::path& d) {
         fs::remove(d / "walk_17.obj");
         fs::create_directory(d / "walk_17.obj");
     },
     [](const fs::path& d) { return AllFrames(d, ".obj"); }},
    {"vertex count differs in the middle", false,
     [](const fs::path& d) {
         tarvo_test::WriteFileBytes((d / "walk_17.obj").string(),
                                    GridObj(1.0f, false, kSide * kSide - 1));
     },
     [](const fs::path& d) { return AllFrames(d, ".obj"); }},
    {"no vertices in the middle", false,
     [](const fs::path& d) {
         tarvo_test::WriteFileBytes((d / "walk_17.obj").string(), "# none\n");
     },
     [](const fs::path& d) { return AllFrames(d, ".obj"); }},
    {"data files newer than their OBJ are used, the same file twice, a replaced number", false,
     [](const fs::path& d) {
         tarvo_test::WriteFileBytes((d / "walk_9.dat").string(), std::string(4, '\0'));
         tarvo_test::WriteFileBytes((d / "walk_09.obj").string(), GridObj(7.0f, false));
     },
     [](const fs::path& d) {
         auto files = AllFrames(d, ".obj");
         files.insert(files.begin() + 30, files[3]); // now read from walk_3.dat
         files.insert(files.begin() + 5, (d / "walk_09.obj").string());
         return files;
     }},
    {"frames larger than a read block: Windows line ends, faces, a line read in pieces", false,
     [](const fs::path& d) {
         // Comment lines between the vertex lines make the file a few MB, so its lines
         // cross the boundaries of the blocks it is read in.
         std::string padded;
         const std::string text = GridObj(3.0f, true);
         for (std::size_t at = 0, line = 0; at < text.size(); ++line) {
             const std::size_t end = text.find('\n', at);
             padded += text.substr(at, end - at) + "\r\n";
             padded += "# " + std::string(900 + line % 97, 'x') + "\r\n";
             at = end + 1;
         }
         tarvo_test::WriteFileBytes((d / "walk_5.obj").string(), padded);
         // A line the reader takes in 999-character pieces, one of them a vertex line.
         std::string pieces = "# " + std::string(997, 'y') + "v 1 2 3" + std::string(50, ' ');
         tarvo_test::WriteFileBytes((d / "walk_6.obj").string(),
                                    pieces + "\n" + GridObj(4.0f, false, kSide * kSide - 1));
         tarvo_test::WriteFileBytes((d / "walk_7.obj").string(), padded);
     },
     [](const fs::path& d) { return AllFrames(d, ".obj"); }},
    {"data files", true, nullptr, [](const fs::path& d) { return AllFrames(d, ".dat"); }},
    {"damaged data file in the middle", true,
     [](const fs::path& d) {
         tarvo_test::WriteFileBytes((d / "walk_21.dat").string(), std::string("\x10\x00\x00\x00"
                                                                              "abc",
                                                                              7));
     },
     [](const fs::path& d) { return AllFrames(d, ".dat"); }},
    {"missing data file in the middle", true,
     [](const fs::path& d) { fs::remove(d / "walk_21.dat"); },
     [](const fs::path& d) { return AllFrames(d, ".dat"); }},
};

TEST(ParallelLoadingTest, SameOutcomeOnOneThreadAndOnMany)
{
    const fs::path root = tarvo_test::TestTempDir();
    int index = 0;
    for (const Scenario& scenario : kScenarios) {
        SCOPED_TRACE(scenario.name);
        const std::string tag = std::to_string(index++);
        const Outcome one = RunLoad(scenario, root / (tag + "-one"), 1);
        for (const Start start : {Start::BaseFirst, Start::FramesReadAhead}) {
            SCOPED_TRACE(start == Start::BaseFirst ? "base first" : "frames read ahead");
            const Outcome many =
                RunLoad(scenario, root / (tag + "-many-" + std::to_string(int(start))), 8, start);
            EXPECT_EQ(one.error, many.error);
            EXPECT_EQ(one.output, many.output);
            EXPECT_EQ(one.events, many.events);
            EXPECT_TRUE(one.frames == many.frames);
            EXPECT_EQ(one.frames.size(), many.frames.size());
            std::vector<std::string> oneNames, manyNames;
            for (const auto& [name, bytes] : one.files)
                oneNames.push_back(name);
            for (const auto& [name, bytes] : many.files)
                manyNames.push_back(name);
            EXPECT_EQ(oneNames, manyNames); // no temporary data file left behind
            EXPECT_TRUE(one.files == many.files);
        }
    }
}

// Files read ahead and changed before their turn (rewritten in place, replaced by another
// file, given a newer data file) are read again: the frames and data files show what the
// files hold at their turn.
TEST(ParallelLoadingTest, FilesChangedAfterTheReadAheadAreReadAgain)
{
    const fs::path dir = tarvo_test::TestTempDir();
    tarvo_test::WriteFileBytes((dir / "base.obj").string(), GridObj(0.0f, true));
    const auto files = AllFrames(dir, ".obj");
    for (int i = 0; i < kFrames; ++i)
        tarvo_test::WriteFileBytes(files[std::size_t(i)], GridObj(0.1f * float(i), false));
    TThreadPool::SetThreadCount(8);
    RecordingHost host;
    TTarvo_Application app(host);
    app.ReadFramesAhead({TFrameKind::ObjFiles, files});
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // let the workers read them
    tarvo_test::WriteFileBytes(files[2], GridObj(5.0f, false));  // same size, new content
    const fs::path replacement = dir / "replacement.obj";
    tarvo_test::WriteFileBytes(replacement.string(), GridObj(6.0f, false));
    fs::rename(replacement, files[3]);
    {
        TSilentHost silent;
        TTarvo_Application other(silent);
        other.LoadBaseMesh((dir / "base.obj").string());
        tarvo_test::WriteFileBytes((dir / "elsewhere.obj").string(), GridObj(7.0f, false));
        other.ConvertObjFrame((dir / "elsewhere.obj").string());
        fs::rename(dir / "elsewhere.dat", dir / "walk_4.dat"); // newer than walk_4.obj
    }
    app.LoadBaseMesh((dir / "base.obj").string());
    app.ConvertObjFrames(files);
    TThreadPool::SetThreadCount(0);

    const std::map<int, float> waves = {{1, 0.1f}, {2, 5.0f}, {3, 6.0f}, {4, 7.0f}, {5, 0.5f}};
    for (const auto& [frame, wave] : waves) {
        SCOPED_TRACE(frame);
        TVorMesh expected;
        tarvo_test::WriteFileBytes((dir / "expected.obj").string(), GridObj(wave, false));
        expected.LoadObj((dir / "expected.obj").string(), true);
        const TVorVertices& want = expected.Objects.front()->Vertices;
        TVorMeshObject written;
        written.LoadVertices((dir / ("walk_" + std::to_string(frame) + ".dat")).string());
        const TVorVertices* stored = &app.Frame(frame)->Objects.front()->Vertices;
        for (const TVorVertices* got : {stored, &std::as_const(written.Vertices)}) {
            ASSERT_EQ(got->Count(), want.Count());
            EXPECT_EQ(
                std::memcmp(got->Data(), want.Data(), std::size_t(want.Count()) * sizeof(Vec3)), 0);
        }
    }
}

// The sequential facts the comparison rests on, for the failing file in the middle: earlier
// frames stored, no data file of a later file, the bar back at rest after the failing
// file's step, no note.
TEST(ParallelLoadingTest, FailingFileEndsTheLoopOnManyThreads)
{
    const fs::path dir = tarvo_test::TestTempDir();
    const Outcome outcome = RunLoad(kScenarios[3], dir, 8);
    EXPECT_EQ(outcome.error,
              "The selected morph(s) do not match the base mesh: walk_17.obj has 575 vertices, the "
              "base mesh 576");
    ASSERT_EQ(outcome.frames.size(), 17u);
    for (const std::string& frame : outcome.frames)
        EXPECT_NE(frame, "null");
    EXPECT_TRUE(outcome.files.count("walk_17.dat")); // written before the count is compared
    for (int i = 18; i < kFrames; ++i)
        EXPECT_FALSE(outcome.files.count("walk_" + std::to_string(i) + ".dat")) << i;
    ASSERT_GE(outcome.events.size(), 3u);
    EXPECT_EQ(outcome.events.back(), std::to_string(int(Kind::ProgressPosition)) + "|||0|0");
    EXPECT_EQ(outcome.events[outcome.events.size() - 2],
              std::to_string(int(Kind::Repaint)) + "|||0|0");
    EXPECT_EQ(outcome.events[outcome.events.size() - 3],
              std::to_string(int(Kind::ProgressPosition)) + "|||17|0");
    for (const std::string& event : outcome.events)
        EXPECT_NE(event.substr(0, 2), std::to_string(int(Kind::Note)) + "|");
}

// A take exported again in place over the data files of the earlier take (the OBJ files
// newer, one of them in the middle refused before and fixed now): every frame shows the new
// take and every data file holds it, on one thread and on many.
TEST(ParallelLoadingTest, ReExportedTakeReplacesItsOlderDataFiles)
{
    const fs::path root = tarvo_test::TestTempDir();
    for (const unsigned threads : {1u, 8u}) {
        SCOPED_TRACE(threads);
        const fs::path dir = root / std::to_string(threads);
        fs::create_directories(dir);
        tarvo_test::WriteFileBytes((dir / "base.obj").string(), GridObj(0.0f, true));
        const auto files = AllFrames(dir, ".obj");
        for (int i = 0; i < kFrames; ++i)
            tarvo_test::WriteFileBytes(
                files[std::size_t(i)],
                GridObj(0.1f * float(i), false, i == 17 ? kSide * kSide - 1 : kSide * kSide));
        RecordingHost host;
        TTarvo_Application app(host);
        app.LoadBaseMesh((dir / "base.obj").string());
        TThreadPool::SetThreadCount(threads);
        EXPECT_THROW(app.ConvertObjFrames(files), TVorError); // walk_17 refused, its .dat left
        app.ConvertObjFrames(std::vector<std::string>(files.begin() + 18, files.end()));

        for (int i = 0; i < kFrames; ++i) {
            const std::string& obj = files[std::size_t(i)];
            tarvo_test::WriteFileBytes(obj, GridObj(2.0f + 0.1f * float(i), false));
            const fs::path dat = fs::path(obj).replace_extension(".dat");
            ASSERT_TRUE(fs::exists(dat)) << dat;
            fs::last_write_time(obj, fs::last_write_time(dat) + std::chrono::seconds(1));
        }
        app.ConvertObjFrames(files);
        TThreadPool::SetThreadCount(0);

        ASSERT_EQ(app.Frames.size(), std::size_t(kFrames));
        for (int i = 0; i < kFrames; ++i) {
            SCOPED_TRACE(i);
            TVorMesh expected;
            expected.LoadObj(files[std::size_t(i)], true);
            const TVorVertices& want = expected.Objects.front()->Vertices;
            TVorMeshObject written;
            written.LoadVertices(
                fs::path(files[std::size_t(i)]).replace_extension(".dat").string());
            const TVorVertices* stored = &app.Frame(i)->Objects.front()->Vertices;
            const TVorVertices* read = &written.Vertices;
            for (const TVorVertices* got : {stored, read}) {
                ASSERT_EQ(got->Count(), want.Count());
                EXPECT_EQ(
                    std::memcmp(got->Data(), want.Data(), std::size_t(want.Count()) * sizeof(Vec3)),
                    0);
            }
        }
    }
}

} // namespace
