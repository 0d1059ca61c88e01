/*
 * Turns a session's state into a JSON document and back, and tells which input files differ from
 * when it was saved. Saving stamps the base mesh and frames with size and modification time,
 * builds the text with paths relative to the project's folder, and writes it through an atomic
 * file. Reading checks the size, parses the text, refuses members of the wrong kind or range, and
 * makes the paths absolute again. Stamps are keyed by those absolute paths, so the later
 * comparison finds them only when both sides spell a path alike.
 */
#include "project/ProjectFile.h"

#include "base/AtomicFile.h"
#include "base/JsonReader.h"
#include "base/JsonWriter.h"
#include "base/VorError.h"
#include "project/TTarvo_Application.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A project larger than this is no project of Tarvo's (60,000 frames fit in 8 MB).
constexpr std::uintmax_t kLargestProject = 64ull << 20;

// Works on the path text alone, without touching the disk: with folder /work/walk,
// /work/mesh/a.obj becomes ../mesh/a.obj. The generic form writes forward slashes on every
// platform.
std::string Relative(const std::string& path, const std::string& folder)
{
    // An empty path means "not set" and must stay empty in the document.
    if (path.empty()) return path;
    const fs::path relative = fs::path(path).lexically_relative(fs::path(folder));
    // No relative path exists between different roots, such as two Windows drives; the path is
    // then stored as it is.
    if (relative.empty()) return path;
    return relative.generic_string();
}

std::string Absolute(const std::string& path, const std::string& folder)
{
    // Joining an empty path to the folder would give the folder itself, and an unset output would
    // then look set.
    if (path.empty()) return path;
    const fs::path p(path);
    return (p.is_absolute() ? p : fs::path(folder) / p).lexically_normal().string();
}

// Uses the error-code overloads, so a missing or unreadable file gives nullopt instead of an
// exception. Saving and checking both cut the time to microseconds here, which is what lets
// ChangedInputs compare for plain equality.
std::optional<TProjectFile::TStamp> StampOf(const std::string& path)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error) return std::nullopt;
    const auto time = fs::last_write_time(path, error);
    if (error) return std::nullopt;
    return TProjectFile::TStamp{
        static_cast<int64_t>(size),
        static_cast<int64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::file_clock::to_sys(time).time_since_epoch())
                                 .count())};
}

// A version as the file gives it: any number may stand there, and a huge one must not be
// cast to an integer.
std::string VersionText(double version)
{
    // 2.0 prints as "2"; 2.5 and 1e20 take the stream below, which gives "2.5" and "1e+20".
    if (version == std::floor(version) && std::fabs(version) < 1e15)
        return std::to_string(static_cast<int64_t>(version));
    std::ostringstream text;
    text << version;
    return text.str();
}

// The wording is a fragment: ReadProjectFile puts "The project PATH is" before it.
[[noreturn]] void NotAProject(const std::string& why)
{
    throw TVorError("not a Tarvo project (" + why + ")");
}

// Readers of one member: absent members keep the default; a member of the wrong kind is
// refused, so a damaged file does not pass as a project with other settings.
struct TMembers {
    // A reference, not a copy: the parsed document must outlive this reader and the pointers Get
    // returns.
    const TJsonValue& object;

    // Returns nullptr for an absent member and for null alike. The null that ProjectFileText
    // writes for "key_frames" therefore reads back as no list.
    const TJsonValue* Get(const char* name, TJsonValue::TKind kind, const char* what) const
    {
        const TJsonValue* value = object.Find(name);
        if (!value || value->IsNull()) return nullptr;
        if (value->Kind() != kind) NotAProject(std::string("\"") + name + "\" is not " + what);
        return value;
    }
    // Leaves out untouched when the member is absent, so the caller passes a field that already
    // holds its default. A present empty text does overwrite it.
    void Text(const char* name, std::string& out) const
    {
        if (const auto* v = Get(name, TJsonValue::TKind::String, "a text")) out = v->String();
    }
    void Flag(const char* name, bool& out) const
    {
        if (const auto* v = Get(name, TJsonValue::TKind::Bool, "true or false")) out = v->Bool();
    }
    // The fallback is returned without a range check; only a value from the document is held to
    // low and high.
    double Number(const char* name, double fallback, double low, double high) const
    {
        const auto* v = Get(name, TJsonValue::TKind::Number, "a number");
        if (!v) return fallback;
        // Written as a negation so that a NaN, for which both comparisons are false, is refused
        // too.
        if (!(v->Number() >= low && v->Number() <= high))
            NotAProject(std::string("\"") + name + "\" is out of range");
        return v->Number();
    }
    // The bounds must lie within int32_t, because the cast relies on Number having applied them
    // first. A value of 65.5 is refused, not rounded.
    int32_t Whole(const char* name, int32_t fallback, double low, double high) const
    {
        const double value = Number(name, fallback, low, high);
        if (value != std::floor(value))
            NotAProject(std::string("\"") + name + "\" is not a whole number");
        return static_cast<int32_t>(value);
    }
};

} // namespace

std::string ProjectFileText(const TProjectFile& project, const std::string& folder)
{
    TJsonWriter json(TJsonStyle::Spaced, TJsonBytes::AsTheyAre);
    json.BeginObject(TJsonLayout::Lines);
    json.Member("tarvo_project", kProjectFileVersion);
    json.Member("base_mesh", Relative(project.BaseMesh, folder));
    json.Key("welds");
    json.BeginArray();
    for (const float weld : project.Welds)
        json.Float(weld);
    json.EndArray();
    json.Member("name", project.Name);
    json.Member("scale", project.Scale);
    json.Key("frames");
    json.BeginArray(TJsonLayout::Lines);
    for (const std::string& frame : project.Frames)
        json.String(Relative(frame, folder));
    json.EndArray();
    json.Member("first_frame", project.FirstFrame);
    json.Key("key_frames");
    // Null and an empty list differ: null says every frame is a key frame, [] says none is.
    if (project.KeyFrames) {
        json.BeginArray();
        for (const int32_t key : *project.KeyFrames)
            json.Int(key);
        json.EndArray();
    } else {
        json.Null();
    }
    json.Key("key_mode");
    json.BeginObject();
    json.Member("mode", project.KeyMode);
    json.Member("slider", project.Slider);
    json.Member("max_keys", project.MaxKeys);
    json.Key("max_deviation_percent");
    json.Float(static_cast<float>(project.MaxDeviationPercent));
    json.EndObject();
    json.Key("export");
    json.BeginObject();
    json.Member("format", project.Format);
    json.Key("fps");
    json.Float(project.Fps);
    json.Member("compact", project.Compact);
    // Zero stands for the default and is left out; the parser then keeps the field's own 0. The
    // same holds for "max_active" below.
    if (project.CompactBits > 0) json.Member("compact_bits", project.CompactBits);
    json.Member("weights", project.SolvedWeights ? "solved" : "blend");
    if (project.MaxActive > 0) json.Member("max_active", project.MaxActive);
    json.Member("output", Relative(project.Output, folder));
    json.Member("preserve_colors", project.PreserveColors);
    json.Member("motion_blur", project.MotionBlur);
    json.EndObject();
    json.Key("view");
    json.BeginObject();
    for (const auto& [name, value] : project.View) {
        json.Key(name);
        json.Float(static_cast<float>(value));
    }
    json.EndObject();
    json.Key("files");
    json.BeginObject(TJsonLayout::Lines);
    for (const auto& [path, stamp] : project.Stamps) {
        json.Key(Relative(path, folder));
        json.BeginObject();
        json.Member("size", stamp.Size);
        json.Member("modified_us", stamp.Modified);
        json.EndObject();
    }
    json.EndObject();
    json.EndObject();
    return json.Text() + "\n";
}

// Fields start at the defaults of TProjectFile and are replaced only by members that are present.
// The first refusal throws, so a half-filled project is never returned.
TProjectFile ParseProjectFile(const std::string& text, const std::string& folder)
{
    TJsonValue document = TJsonValue::MakeNull();
    try {
        document = ParseJson(text);
    } catch (const TVorError& error) {
        NotAProject(std::string("not JSON: ") + error.what());
    }
    if (!document.IsObject()) NotAProject("not a JSON object");
    const TJsonValue* version = document.Find("tarvo_project");
    if (!version || !version->IsNumber()) NotAProject("no \"tarvo_project\" version");
    // Checked before the other members, so a newer document is reported as newer and not as
    // damaged. With version 1 current, 1.5 counts as newer and 0.5 falls to the next check.
    if (version->Number() > kProjectFileVersion)
        throw TVorError("saved by a newer Tarvo (project version " +
                        VersionText(version->Number()) + "; this one reads " +
                        std::to_string(kProjectFileVersion) + ")");
    if (version->Number() < 1) NotAProject("version below 1");

    TProjectFile project;
    const TMembers top{document};
    top.Text("base_mesh", project.BaseMesh);
    if (project.BaseMesh.empty()) NotAProject("no \"base_mesh\"");
    project.BaseMesh = Absolute(project.BaseMesh, folder);
    if (const auto* welds = top.Get("welds", TJsonValue::TKind::Array, "a list"))
        for (const TJsonValue& weld : welds->Items()) {
            // The upper limit lies just below the largest float (about 3.4028e38), so the cast
            // cannot overflow.
            if (!weld.IsNumber() || !(weld.Number() >= 0) || weld.Number() > 3.4e38)
                NotAProject("a weld threshold that is not a number from 0");
            project.Welds.push_back(static_cast<float>(weld.Number()));
        }
    top.Text("name", project.Name);
    project.Scale = top.Whole("scale", project.Scale, 1, 2147483647);
    if (const auto* frames = top.Get("frames", TJsonValue::TKind::Array, "a list")) {
        for (const TJsonValue& frame : frames->Items()) {
            if (!frame.IsString() || frame.String().empty())
                NotAProject("a frame that is not a file name");
            project.Frames.push_back(Absolute(frame.String(), folder));
        }
    }
    project.FirstFrame = top.Whole("first_frame", 0, 0, 2147483647);
    // Must come after the frames are read, as each index is checked against their count: with 10
    // frames, 0 to 9 pass and 10 is refused.
    if (const auto* keys = top.Get("key_frames", TJsonValue::TKind::Array, "a list")) {
        std::vector<int32_t> list;
        for (const TJsonValue& key : keys->Items()) {
            if (!key.IsNumber() || key.Number() != std::floor(key.Number()) || key.Number() < 0 ||
                key.Number() >= static_cast<double>(project.Frames.size()))
                NotAProject("a key frame that is no frame of the list");
            list.push_back(static_cast<int32_t>(key.Number()));
        }
        project.KeyFrames = std::move(list);
    }
    if (const auto* mode = top.Get("key_mode", TJsonValue::TKind::Object, "an object")) {
        const TMembers m{*mode};
        m.Text("mode", project.KeyMode);
        project.Slider = m.Whole("slider", project.Slider, 0, 100);
        project.MaxKeys = m.Whole("max_keys", project.MaxKeys, 2, 1e9);
        project.MaxDeviationPercent =
            m.Number("max_deviation_percent", project.MaxDeviationPercent, 0, 100);
    }
    if (const auto* out = top.Get("export", TJsonValue::TKind::Object, "an object")) {
        const TMembers m{*out};
        m.Text("format", project.Format);
        project.Fps = static_cast<float>(m.Number("fps", project.Fps, 0.001, 1000));
        m.Flag("compact", project.Compact);
        project.CompactBits = m.Whole("compact_bits", project.CompactBits, 0, 16);
        // The current setting is turned into its text first, so an absent "weights" passes the
        // check and changes nothing.
        std::string weights = project.SolvedWeights ? "solved" : "blend";
        m.Text("weights", weights);
        if (weights != "blend" && weights != "solved")
            NotAProject("weights that are neither blend nor solved");
        project.SolvedWeights = weights == "solved";
        project.MaxActive = m.Whole("max_active", project.MaxActive, 0, 1e9);
        m.Text("output", project.Output);
        project.Output = Absolute(project.Output, folder);
        m.Flag("preserve_colors", project.PreserveColors);
        m.Flag("motion_blur", project.MotionBlur);
    }
    // Entries here are treated more leniently than elsewhere: one that is not a number is skipped,
    // though a "view" that is no object is still refused.
    if (const auto* view = top.Get("view", TJsonValue::TKind::Object, "an object"))
        for (const auto& [name, value] : view->Members())
            // The controls' values are stored as floats: one a float cannot hold is no value
            // of theirs and is passed over like an unknown member.
            if (value.IsNumber() && std::fabs(value.Number()) <= std::numeric_limits<float>::max())
                project.View[name] = static_cast<float>(value.Number());
    if (const auto* files = top.Get("files", TJsonValue::TKind::Object, "an object")) {
        for (const auto& [name, value] : files->Members()) {
            // A skipped entry leaves its input without a stamp, and ChangedInputs then has nothing
            // to compare.
            if (!value.IsObject()) continue;
            const TMembers m{value};
            // A missing size becomes -1, which matches no real file, so the input is reported as
            // changed. The limits of 9.2e18 stay below 2^63, keeping the casts in range.
            project.Stamps[Absolute(name, folder)] = {
                static_cast<int64_t>(m.Number("size", -1, -1, 9.2e18)),
                static_cast<int64_t>(m.Number("modified_us", 0, -9.2e18, 9.2e18))};
        }
    }
    return project;
}

void StampInputs(TProjectFile& project)
{
    // Clearing first drops stamps of inputs that are no longer part of the project.
    project.Stamps.clear();
    const auto stamp = [&](const std::string& path) {
        if (const auto s = StampOf(path)) project.Stamps[path] = *s;
    };
    stamp(project.BaseMesh);
    for (const std::string& frame : project.Frames)
        stamp(frame);
}

// Takes the project by value: the fresh stamps go into this copy and the caller's stay as they
// were.
void SaveProjectFile(TProjectFile project, const std::string& path)
{
    // Made absolute first, since a bare "walk.tarvo" has an empty parent path and would give no
    // folder to relate the inputs to.
    const std::string folder = fs::absolute(fs::path(path)).parent_path().string();
    StampInputs(project);
    TAtomicFile file(path, "project");
    file.Write(ProjectFileText(project, folder));
    file.Commit();
}

TProjectFile ReadProjectFile(const std::string& path)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error) throw TVorError("The project " + path + " cannot be read: " + error.message());
    // Tested before reading, so an oversized file is never loaded into memory.
    if (size > kLargestProject)
        throw TVorError("The project " + path + " is not a Tarvo project (larger than 64 MB)");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) throw TVorError("The project " + path + " cannot be read");
    // The folder comes from where the project lies now, so a project moved together with its
    // inputs still finds them.
    const std::string folder = fs::absolute(fs::path(path)).parent_path().string();
    try {
        return ParseProjectFile(text.str(), folder);
    } catch (const TVorError& failure) {
        const std::string what = failure.what();
        // Depends on the wording thrown by ParseProjectFile: "saved by a newer Tarvo" needs "was",
        // the other messages "is". Changing how those begin breaks the sentence.
        throw TVorError("The project " + path + (what.starts_with("saved") ? " was " : " is ") +
                        what);
    }
}

std::vector<std::string> ChangedInputs(const TProjectFile& project)
{
    std::vector<std::string> changed;
    const auto check = [&](const std::string& path) {
        const auto now = StampOf(path);
        const std::string name = fs::path(path).filename().string();
        // Tested before the stamp lookup, so a missing input is reported even if it was never
        // stamped.
        if (!now) {
            changed.push_back(name + " (missing)");
            return;
        }
        const auto saved = project.Stamps.find(path);
        if (saved == project.Stamps.end()) return; // not stamped: nothing to compare
        // Any difference counts, so an older copy put back in place is reported as well.
        if (saved->second.Size != now->Size || saved->second.Modified != now->Modified)
            changed.push_back(name + " (changed)");
    };
    check(project.BaseMesh);
    for (const std::string& frame : project.Frames)
        check(frame);
    return changed;
}

// The base mesh, frames and output stay empty here. The caller must set at least the base mesh
// before saving, or ParseProjectFile will refuse the result.
TProjectFile ProjectOfApplication(const TTarvo_Application& app)
{
    TProjectFile project;
    project.Welds = app.WeldThresholds;
    project.Name = app.AnimationName;
    project.Scale = app.Scale;
    project.FirstFrame = app.FirstFrame;
    // With 10 frames and 4 keys the list is kept; with all 10 on, or no frames at all, KeyFrames
    // stays unset.
    if (std::vector<int32_t> keys = KeyFrameIndices(app); keys.size() != app.Frames.size())
        project.KeyFrames = std::move(keys);
    project.SolvedWeights = app.Weights == TWeightsMode::Solved;
    if (project.SolvedWeights) project.MaxActive = app.MaxActive;
    return project;
}
