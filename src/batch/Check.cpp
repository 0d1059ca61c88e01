// tarvo-batch check BASE.obj FRAME...: reads a whole sequence the way a load would read it
// (vertex positions only, the current data file in place of its OBJ file) and reports in one
// pass everything that would make the load fail or the animation wrong. Writes no file.
#include "base/JsonWriter.h"
#include "base/ThreadPool.h"
#include "base/VorError.h"
#include "base/VorPath.h"
#include "batch/Commands.h"
#include "batch/Options.h"
#include "mesh/VorMesh.h"
#include "project/FirstFrame.h"
#include "project/FrameFiles.h"
#include "project/FrameRead.h"
#include "project/FrameSource.h"
#include "project/TTarvo_Application.h"
#include "project/TakeFolder.h"
#include "project/WindowCommands.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Joins texts with += only: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string.
template <typename... Parts> std::string Cat(const Parts&... parts)
{
    std::string out;
    (out += ... += parts);
    return out;
}

struct CheckOptions {
    std::string base;
    std::vector<std::string> frames;
    float fps = kDefaultFramesPerSecond; // numbers an MDD's samples
    TFirstFrameOption firstFrame;
    bool json = false;
};

CheckOptions CheckOptionsOf(const TParsedArgs& args)
{
    CheckOptions options;
    options.base = args.arguments.front();
    options.frames.assign(args.arguments.begin() + 1, args.arguments.end());
    ExpandTakeFolder(options.base, options.frames);
    if (options.frames.empty()) throw TUsageError{"no frame files given"};
    // The same kinds as the window's Load and convert take, or the same refusal.
    if (std::string problem = FrameKindProblem(options.frames); !problem.empty())
        throw TUsageError{std::move(problem)};
    if (const auto fps = args.Number("--fps")) options.fps = *fps;
    if (const auto first = args.Text("--first-frame"))
        options.firstFrame = *ParseFirstFrame(*first);
    options.json = args.Has("--json");
    return options;
}

bool EndsWithDat(const std::string& path)
{
    return LowerCaseExtension(path) == ".dat";
}

// The vertex positions of a frame file as a load reads them (the one read of the pipeline and
// the file's turn); none, count set, when acceptCount refuses a vertex data file's count (it
// is not read then). Throws TVorError naming the file.
std::vector<Vec3> ReadPositions(const TFrameFile& source, int32_t& count,
                                const std::function<bool(int32_t)>& acceptCount = {})
{
    const TFrameVertices read = ReadFrameVertices(source, acceptCount);
    count = read.count;
    if (!read.frame) return {};
    const TVorVertices& vertices = read.frame->Objects.front()->Vertices;
    const Vec3* data = vertices.Data();
    return std::vector<Vec3>(data, data + vertices.Count());
}

// One frame of the source and what reading it gave.
struct FrameCheck {
    std::size_t index = 0;        // in the source
    std::string path;             // as given
    std::string readPath;         // the file a load would read: the OBJ file or its data file
    std::string stale;            // the data file that is older than the OBJ file, if any
    bool dat = false;             // readPath is read as a vertex data file
    std::optional<int64_t> frame; // the counted frame number; none when it cannot be stored
    std::string numberError;      // why there is no frame number
    std::string readError;
    int32_t vertices = -1;
    bool kept = true; // false when a later file has the same number
    // From the previous kept frame in number order (both with the base mesh's count).
    std::optional<float> movement;
    int32_t movedVertex = -1;
    bool Loads(int32_t expected) const
    {
        return frame && readError.empty() && vertices == expected;
    }
};

void CountFrame(FrameCheck& check, const FrameFileName& name, int32_t firstFrame)
{
    const TCountedFrame counted = CountFromFirstFrame(name.number, firstFrame);
    switch (counted.count) {
    case TFrameCount::Negative:
        check.numberError = Cat("frame number ", name.numberText, " is negative");
        break;
    case TFrameCount::BelowFirst:
        check.numberError = Cat("frame number ", name.numberText, " is below the first frame ",
                                std::to_string(firstFrame));
        break;
    case TFrameCount::TooLarge:
        check.numberError = Cat("frame number ", name.numberText, " is too large");
        break;
    case TFrameCount::Counted:
        check.frame = counted.frame;
        break;
    }
}

// The largest distance a vertex moves between two vertex lists of the same length.
std::pair<float, int32_t> LargestMovement(const std::vector<Vec3>& from,
                                          const std::vector<Vec3>& to)
{
    float largest = -1.0f;
    int32_t at = -1;
    for (std::size_t v = 0; v < to.size(); ++v) {
        const Vec3& a = from[v];
        const Vec3& b = to[v];
        const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (!(d <= largest)) { // a NaN is the largest of all
            largest = d;
            at = static_cast<int32_t>(v);
        }
    }
    return {largest, at};
}

struct Report {
    TFrameSource source;
    std::string base;
    int32_t baseVertices = 0;
    int32_t firstFrame = 0;
    std::vector<FrameCheck> frames;    // in the given order
    std::vector<std::size_t> byNumber; // indices of frames with a number, by number then order
    std::vector<std::pair<int64_t, int64_t>> gaps;
    std::optional<std::size_t> largest; // the frame whose movement is the largest
    bool ok = true;
};

// Reads the frames in number order, a window of files at a time on all threads, keeping only
// the last kept frame's positions for the movement.
void ReadFrames(Report& report)
{
    std::vector<FrameCheck>& frames = report.frames;
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (frames[i].frame) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return *frames[a].frame < *frames[b].frame;
    });
    for (std::size_t k = 0; k + 1 < order.size(); ++k)
        if (*frames[order[k]].frame == *frames[order[k + 1]].frame)
            frames[order[k]].kept = false; // the load keeps the file read last
    report.byNumber = order;
    // Files without a number are still read: their other faults are worth knowing too.
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (!frames[i].frame) order.push_back(i);

    const std::size_t window = std::max<std::size_t>(4, 4 * TThreadPool::ThreadCount());
    std::optional<std::vector<Vec3>> previous;
    for (std::size_t start = 0; start < order.size(); start += window) {
        const std::size_t count = std::min(window, order.size() - start);
        std::vector<std::vector<Vec3>> read(count);
        TThreadPool::Shared().ParallelFor(count, [&](std::size_t k) {
            FrameCheck& check = frames[order[start + k]];
            try {
                // A count other than the base mesh's is reported without reading the vertices.
                if (report.source.cache) {
                    const auto frame = ReadCacheFrame(report.source, check.index);
                    const TVorVertices& v = frame->Objects.front()->Vertices;
                    check.vertices = v.Count();
                    read[k].assign(v.Data(), v.Data() + v.Count());
                } else {
                    read[k] =
                        ReadPositions({check.readPath, check.dat, check.stale}, check.vertices,
                                      [&](int32_t n) { return n == report.baseVertices; });
                }
            } catch (const std::bad_alloc&) {
                check.readError = "out of memory while reading it";
            } catch (const std::exception& e) {
                check.readError = e.what();
            }
        });
        for (std::size_t k = 0; k < count; ++k) {
            FrameCheck& check = frames[order[start + k]];
            if (!check.frame || !check.kept || check.vertices != report.baseVertices) continue;
            if (previous) {
                const auto [movement, vertex] = LargestMovement(*previous, read[k]);
                check.movement = movement;
                check.movedVertex = vertex;
                const std::size_t index = order[start + k];
                if (!report.largest || !(*check.movement <= *frames[*report.largest].movement))
                    report.largest = index;
            }
            previous = std::move(read[k]);
        }
    }

    int64_t expected = 0; // the next frame number without a gap
    for (std::size_t index : report.byNumber) {
        const int64_t number = *frames[index].frame;
        if (number > expected) report.gaps.emplace_back(expected, number - 1);
        expected = std::max(expected, number + 1);
    }
    for (const FrameCheck& check : frames)
        if (!check.Loads(report.baseVertices)) report.ok = false;
}

Report CheckSequence(const CheckOptions& options)
{
    Report report;
    report.base = options.base;
    const TFrameVertices base = ReadFrameVertices({options.base, EndsWithDat(options.base), ""});
    report.baseVertices = base.count;
    report.source = FrameSourceOf(options.frames, options.fps);
    // A point cache is fitted to the base mesh as the load fits it: the same refusals.
    if (report.source.cache)
        report.source.zUp = FitPointCache(*report.source.cache, *base.frame->Objects.front()).zUp;
    report.firstFrame = FirstFrameOf(options.firstFrame, report.source);
    for (std::size_t i = 0; i < report.source.FrameCount(); ++i) {
        FrameCheck check;
        check.index = i;
        check.path = report.source.PathOf(i);
        const TFrameFile file = FrameFileOf(check.path, report.source.kind);
        check.readPath = file.path;
        check.stale = file.stale;
        check.dat = file.dat;
        CountFrame(check, report.source.NameOf(i), report.firstFrame);
        report.frames.push_back(std::move(check));
    }
    ReadFrames(report);
    return report;
}

// "PATH: ERROR", unless the error names the file already.
std::string NamingFile(const std::string& path, const std::string& error)
{
    const std::string cannotRead = "Cannot read the file " + path + ": ";
    if (error.starts_with(cannotRead)) return path + ": " + error.substr(cannotRead.size());
    return error.find(path) != std::string::npos ? error : path + ": " + error;
}

std::string Number(float value)
{
    return JsonNumber(value);
}

void PrintText(const Report& report)
{
    std::cout << "base mesh: " << report.base << " (" << report.baseVertices << " vertices)\n";
    if (report.firstFrame != 0) std::cout << "first frame: " << report.firstFrame << "\n";
    if (report.source.zUp)
        std::cout << "turned: " << TurnedCacheNote(report.source.PathOf(0)) << "\n";
    for (std::size_t index : report.byNumber) {
        const FrameCheck& c = report.frames[index];
        std::cout << "frame " << *c.frame << ": " << c.path;
        if (report.source.cache) std::cout << " sample " << c.index;
        if (c.readPath != c.path) std::cout << " (read from " << c.readPath << ")";
        if (c.movement)
            std::cout << ", largest movement " << Number(*c.movement) << " at vertex "
                      << c.movedVertex;
        std::cout << "\n";
    }
    for (const FrameCheck& c : report.frames)
        if (!c.frame) std::cout << "not counted: " << c.path << ": " << c.numberError << "\n";
    for (const auto& [from, to] : report.gaps) {
        if (from == to)
            std::cout << "gap: frame " << from << " is missing\n";
        else
            std::cout << "gap: frames " << from << " to " << to << " are missing\n";
    }
    // What --optimize and Auto Optimize would say of these frames, with the remedy.
    if (!report.gaps.empty()) {
        const auto [from, to] = report.gaps.front();
        const int64_t firstFile = from == 0 ? to + 1 + report.firstFrame : -1;
        std::cout << "note: " << MissingFrameMessage(from, firstFile, TRemedyFor::Batch) << "\n";
    }
    for (std::size_t k = 0; k < report.byNumber.size(); ++k) {
        const FrameCheck& c = report.frames[report.byNumber[k]];
        if (c.kept) continue;
        std::size_t last = k;
        while (!report.frames[report.byNumber[last]].kept)
            ++last;
        std::cout << "same number: " << c.path << " and "
                  << report.frames[report.byNumber[last]].path << " are both frame " << *c.frame
                  << "; the load keeps " << report.frames[report.byNumber[last]].path << "\n";
    }
    for (const FrameCheck& c : report.frames)
        if (c.readError.empty() && c.vertices != report.baseVertices)
            std::cout << "vertex count: " << c.readPath << " has " << c.vertices
                      << " vertices, the base mesh " << report.baseVertices << "\n";
    for (const FrameCheck& c : report.frames)
        if (!c.stale.empty())
            std::cout << "stale: " << c.stale << " is older than " << c.path
                      << "; the load converts the OBJ file again\n";
    for (const FrameCheck& c : report.frames)
        if (!c.readError.empty())
            std::cout << "cannot read: " << NamingFile(c.readPath, c.readError) << "\n";
    if (report.largest) {
        const FrameCheck& c = report.frames[*report.largest];
        std::cout << "largest jump: frame " << *c.frame << " (" << c.path << "), "
                  << Number(*c.movement) << " at vertex " << c.movedVertex << "\n";
    }
    std::cout << (report.ok ? "every frame would load\n" : "some frames would not load\n");
}

void PutFrame(TJsonWriter& json, const Report& report, const FrameCheck& c)
{
    json.BeginObject();
    json.Member("path", c.path);
    json.Key("frame");
    c.frame ? json.Int(*c.frame) : json.Null();
    json.Member("read", c.readPath);
    json.Key("vertices");
    c.vertices >= 0 ? json.Int(c.vertices) : json.Null();
    json.Key("movement");
    c.movement ? json.Float(*c.movement) : json.Null();
    json.Key("moved_vertex");
    c.movement ? json.Int(c.movedVertex) : json.Null();
    json.Member("kept", c.kept);
    json.Member("loads", c.Loads(report.baseVertices));
    json.EndObject();
}

// key: an array of one object per frame that keep selects, in the order the files were
// given, each object's members written by put.
template <typename Keep, typename Put>
void PutFramesWhere(TJsonWriter& json, const char* key, const Report& report, Keep keep, Put put)
{
    json.Key(key);
    json.BeginArray(TJsonLayout::Wrapped);
    for (const FrameCheck& c : report.frames) {
        if (!keep(c)) continue;
        json.BeginObject();
        put(c);
        json.EndObject();
    }
    json.EndArray();
}

void PrintJson(const Report& report)
{
    TJsonWriter json(TJsonStyle::Spaced);
    json.BeginObject(TJsonLayout::Lines);
    json.Member("base", report.base);
    json.Member("vertices", report.baseVertices);
    json.Member("first_frame", report.firstFrame);
    json.Member("turned", report.source.zUp);
    json.Key("frames");
    json.BeginArray(TJsonLayout::Wrapped);
    for (std::size_t index : report.byNumber)
        PutFrame(json, report, report.frames[index]);
    json.EndArray();

    PutFramesWhere(
        json, "not_counted", report, [](const FrameCheck& c) { return !c.frame; },
        [&](const FrameCheck& c) {
            json.Member("path", c.path);
            json.Member("reason", c.numberError);
        });

    json.Key("gaps");
    json.BeginArray(TJsonLayout::Wrapped);
    for (const auto& [from, to] : report.gaps) {
        json.BeginArray();
        json.Int(from);
        json.Int(to);
        json.EndArray();
    }
    json.EndArray();

    json.Key("same_number");
    json.BeginArray(TJsonLayout::Wrapped);
    for (std::size_t k = 0; k < report.byNumber.size();) {
        std::size_t end = k + 1;
        const int64_t number = *report.frames[report.byNumber[k]].frame;
        while (end < report.byNumber.size() && *report.frames[report.byNumber[end]].frame == number)
            ++end;
        if (end - k > 1) {
            json.BeginObject();
            json.Member("frame", number);
            json.Key("files");
            json.BeginArray();
            for (std::size_t j = k; j < end; ++j)
                json.String(report.frames[report.byNumber[j]].path);
            json.EndArray();
            json.Member("kept", report.frames[report.byNumber[end - 1]].path);
            json.EndObject();
        }
        k = end;
    }
    json.EndArray();

    PutFramesWhere(
        json, "vertex_count", report,
        [&](const FrameCheck& c) {
            return c.readError.empty() && c.vertices != report.baseVertices;
        },
        [&](const FrameCheck& c) {
            json.Member("path", c.readPath);
            json.Member("count", c.vertices);
            json.Member("expected", report.baseVertices);
        });
    PutFramesWhere(
        json, "stale", report, [](const FrameCheck& c) { return !c.stale.empty(); },
        [&](const FrameCheck& c) {
            json.Member("dat", c.stale);
            json.Member("obj", c.path);
        });
    PutFramesWhere(
        json, "unreadable", report, [](const FrameCheck& c) { return !c.readError.empty(); },
        [&](const FrameCheck& c) {
            json.Member("path", c.readPath);
            json.Member("error", c.readError);
        });

    json.Key("largest_movement");
    if (report.largest) {
        const FrameCheck& c = report.frames[*report.largest];
        json.BeginObject();
        json.Member("frame", *c.frame);
        json.Member("path", c.path);
        json.Key("movement");
        json.Float(*c.movement);
        json.Member("vertex", c.movedVertex);
        json.EndObject();
    } else {
        json.Null();
    }
    json.Member("ok", report.ok);
    json.EndObject();
    std::cout << json.Text() << "\n";
}

} // namespace

int RunCheck(const std::vector<std::string>& args)
{
    return RunBatchCommand("check", args, [](const TParsedArgs& parsed) {
        const CheckOptions options = CheckOptionsOf(parsed);
        const Report report = CheckSequence(options);
        if (options.json)
            PrintJson(report);
        else
            PrintText(report);
        std::cout << std::flush;
        if (!std::cout) throw std::runtime_error("cannot write to standard output");
        return report.ok ? 0 : 1;
    });
}
