// The main window's commands that are pure logic; the window shows their results.
#include "project/WindowCommands.h"

#include "base/VorError.h"
#include "mesh/VorNumber.h"
#include "project/FrameFiles.h"
#include "project/FrameSource.h"
#include "project/TakeFolder.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Caption shared by the prompts that ask for a value.
constexpr const char* kNeedInfo = "Need info...";

bool IsSelected(const std::vector<bool>& selected, std::size_t row)
{
    // The bounds test stands first, so a selection with fewer entries than Frames is not indexed
    // past its end.
    return row < selected.size() && selected[row];
}

} // namespace

std::vector<std::string> FrameListRows(const TTarvo_Application& app)
{
    std::vector<std::string> rows;
    rows.reserve(app.Frames.size());
    for (std::size_t i = 0; i < app.Frames.size(); ++i) {
        // A missing frame is a null entry, so it has to be told apart before KeyFrame is read.
        const TVorMesh* frame = app.Frames[i].get();
        const char* state = !frame ? "[Empty]" : frame->KeyFrame ? "[ON]" : "[OFF]";
        rows.push_back(std::to_string(i) + "    " + state);
    }
    return rows;
}

std::string ReductionLabelText(const TTarvo_Application& app)
{
    return std::to_string(app.ReductionPercent()) + "%\n";
}

std::string FirstFrameLabelText(const TTarvo_Application& app)
{
    // 0 means that files and frames carry the same numbers, so there is no offset to show.
    if (app.FirstFrame == 0) return {};
    return "First frame: " + std::to_string(app.FirstFrame);
}

bool HasStoredFrames(const TTarvo_Application& app)
{
    return std::any_of(app.Frames.begin(), app.Frames.end(),
                       [](const auto& f) { return f != nullptr; });
}

void AskFirstFrame(TTarvo_Application& app, const TFrameSource& source)
{
    // Stored frames were placed by the present FirstFrame. Choosing another now would put the next
    // files at a different offset from them.
    if (HasStoredFrames(app)) return;
    const int32_t lowest = LowestFirstFrame(source);
    // Reset before the question, so that "Keep the numbers" and files starting at 0 both end with
    // 0, whatever an earlier load had set.
    app.FirstFrame = 0;
    if (lowest == 0) return;
    const std::string n = std::to_string(lowest);
    if (app.Host().AskQuestion(
            "Confirm...",
            "The files start at frame " + n + ". Start at frame " + n + ": file " + n +
                " becomes frame 0 of the animation. Keep the numbers: every file keeps its "
                "number and frame 0 stays empty, which Auto Optimize refuses.",
            "Start at frame " + n, "Keep the numbers"))
        app.FirstFrame = lowest;
}

std::string MissingFrameMessage(int64_t missing, int64_t firstFile, TRemedyFor remedyFor)
{
    std::string text = "All frames must be present for auto optimize. Frame " +
                       std::to_string(missing) + " is missing";
    // Only a gap at the very front can come from files that start above 0, so any other gap ends
    // the message here. With missing 0 and firstFile 1001 the text goes on to name frame 1001.
    if (missing != 0 || firstFile <= 0) return text + ".";
    const std::string n = std::to_string(firstFile);
    text += ": the files start at frame " + n + ".";
    if (remedyFor == TRemedyFor::None) return text;
    text += " To count from frame " + n + ", ";
    if (remedyFor == TRemedyFor::Window)
        return text + "Browse the base mesh again, Load the frames and answer \"Start at frame " +
               n + "\".";
    return text + "give --first-frame auto.";
}

void RequireAllFramesFor(const TTarvo_Application& app, TRemedyFor remedyFor)
{
    const auto& frames = app.Frames;
    // Finds the first null entry. An empty frame list has none, so it passes without an error.
    const auto missing = std::find(frames.begin(), frames.end(), nullptr);
    if (missing == frames.end()) return;
    // The first stored frame tells where the files start. With FirstFrame 0, entries {null, null,
    // mesh} give missing 0 and firstFile 2, while {mesh, null, mesh} gives missing 1 and firstFile
    // -1, as does a list of nulls alone.
    const auto present = std::find_if(frames.begin(), frames.end(),
                                      [](const auto& frame) { return frame != nullptr; });
    // Leading empty frames mean the files start above the first frame counted.
    const int64_t firstFile = present == frames.end() || missing != frames.begin()
                                  ? -1
                                  : int64_t{app.FirstFrame} + (present - frames.begin());
    throw TVorError(MissingFrameMessage(missing - frames.begin(), firstFile, remedyFor));
}

std::string ReplacedFramesMessage(const TTarvo_Application& app)
{
    constexpr std::size_t kListed = 10;
    const auto& replaced = app.ReplacedFrames;
    if (replaced.empty()) return {};
    std::string text = "Some of the picked files have the same frame number; the file read last "
                       "was kept. These files were replaced:";
    // The list is cut so that a large pick does not make an endless message box: 12 replaced files
    // give ten lines and "and 2 more".
    for (std::size_t i = 0; i < replaced.size() && i < kListed; ++i)
        text += "\n" + replaced[i].Path + " (frame " + std::to_string(replaced[i].FrameNumber) +
                ", replaced by " + replaced[i].By + ")";
    if (replaced.size() > kListed)
        text += "\nand " + std::to_string(replaced.size() - kListed) + " more";
    return text;
}

void LoadFramesCommand(TTarvo_Application& app, const std::vector<std::string>& files, float fps)
{
    const TFrameSource source = FrameSourceOf(files, fps);
    // Has to come before LoadFrames: the answer decides which frame number each file gets.
    AskFirstFrame(app, source);
    // When the load fails after storing some frames, FirstFrame stays as chosen, because those
    // frames are numbered by it.
    try {
        app.LoadFrames(source);
    } catch (...) {
        // A load that stored nothing leaves no first frame to show or count from.
        if (!HasStoredFrames(app)) app.FirstFrame = 0;
        if (!app.ReplacedFrames.empty()) app.Host().Warn(ReplacedFramesMessage(app));
        throw;
    }
    if (!app.ReplacedFrames.empty()) app.Host().Warn(ReplacedFramesMessage(app));
}

namespace {

// The base mesh of a take, then its frames; the base mesh alone when the take is one file.
void LoadTake(TTarvo_Application& app, const TTakeFiles& take, float fps)
{
    // The mesh goes first, and the frames are asked for only when BaseMeshLoaded says that it
    // arrived.
    app.LoadBaseMesh(take.base);
    if (!app.BaseMeshLoaded) return; // its message was shown
    LoadFramesCommand(app, take.frames, fps);
}

} // namespace

bool DropCommand(TTarvo_Application& app, const std::vector<std::string>& paths, float fps)
{
    if (paths.empty()) return false;
    if (paths.size() == 1 && IsFolder(paths.front())) {
        LoadTake(app, TakeInFolder(paths.front()), fps);
        return true;
    }
    // FrameKindOf is asked only about a single path that FrameKindProblem has nothing against. For
    // other lists kind is a mere filler: both tests below check one first.
    const bool one = paths.size() == 1 && FrameKindProblem(paths).empty();
    const TFrameKind kind = one ? FrameKindOf(paths) : TFrameKind::DatFiles;
    if (one && kind == TFrameKind::ObjFiles) {
        LoadTake(app, TakeOfFrame(paths.front()), fps);
        return true;
    }
    // With a base mesh loaded, the search beside the cache is skipped and the cache falls through
    // to LoadFramesCommand, which puts it onto that mesh.
    if (one && kind == TFrameKind::PointCache && !app.BaseMeshLoaded) {
        // The cache's mesh beside it: body.mdd on body1.obj, walk.pc2 on walk.obj.
        if (const std::string mesh = MeshBesideCache(paths.front()); !mesh.empty()) {
            // A take put together here: the mesh found is the base, and the cache's own path is
            // the whole list of frames.
            LoadTake(app, {mesh, paths}, fps);
            return true;
        }
    }
    LoadFramesCommand(app, paths, fps);
    return false;
}

void TurnOnSelectedCommand(TTarvo_Application& app, const std::vector<bool>& selected)
{
    app.RequireMesh();
    // Walks Frames and not the selection, so selected entries beyond the last frame are ignored.
    for (std::size_t i = 0; i < app.Frames.size(); ++i)
        if (IsSelected(selected, i)) app.TurnFrameOn(static_cast<int32_t>(i));
}

void TurnOffSelectedCommand(TTarvo_Application& app, const std::vector<bool>& selected)
{
    app.RequireMesh();
    for (std::size_t i = 0; i < app.Frames.size(); ++i)
        if (IsSelected(selected, i)) app.TurnFrameOff(static_cast<int32_t>(i));
}

void TurnOnEveryNCommand(TTarvo_Application& app, const std::vector<bool>& selected)
{
    app.RequireMesh();
    std::string text;
    if (!app.Host().PromptValue(kNeedInfo, "Turn on every [N] Frames. Enter N", text)) return;
    const int32_t n = ReadLeadingInt(text);

    // Only selected rows that have an entry in Frames count. A selection lying wholly beyond them
    // is treated as none.
    const std::size_t rows = app.Frames.size();
    bool anySelected = false;
    for (std::size_t i = 0; i < rows && !anySelected; ++i)
        anySelected = IsSelected(selected, i);
    if (!anySelected) {
        // Without a selection n is handed on as read; the check below covers only the loop of this
        // function.
        app.TurnOnEveryN(n);
        return;
    }
    // The loop below takes counter % n, which is undefined for 0. Throwing here also leaves every
    // frame as it was.
    if (n < 1) throw TVorError("Please enter a value for N greater than 1");
    // Every n-th selected row on, the selected rows between off; a selected missing frame
    // still counts.
    int64_t counter = 0;
    // With N = 2 and rows 1, 3, 4 and 7 selected, counter runs 0 to 3: rows 1 and 4 go on, rows 3
    // and 7 go off, and the unselected rows keep their state.
    for (std::size_t i = 0; i < rows; ++i) {
        if (!IsSelected(selected, i)) continue;
        if (counter % n == 0)
            app.TurnFrameOn(static_cast<int32_t>(i));
        else
            app.TurnFrameOff(static_cast<int32_t>(i));
        ++counter;
    }
}

void AssignNameCommand(TTarvo_Application& app)
{
    app.RequireMesh();
    std::string text;
    if (app.Host().PromptValue(kNeedInfo, "Please assign a name for the animation", text))
        app.SetName(text);
}

float ReadThreshold(const std::string& text)
{
    // Works on a copy so that the error can quote the text as typed. "0,001" becomes "0.001";
    // "1,000.5" has a point already, keeps its comma and is refused below.
    std::string number = text;
    // A decimal comma, as many keyboards type it, reads as the point.
    if (std::count(number.begin(), number.end(), ',') == 1 && number.find('.') == std::string::npos)
        number[number.find(',')] = '.';
    const auto first = number.find_first_not_of(" \t");
    const auto last = number.find_last_not_of(" \t");
    float value = 0.0f;
    bool read = false;
    // Text that is empty or blank leaves first at npos. No pointers are formed then, and read
    // stays false.
    if (first != std::string::npos) {
        const char* begin = number.data() + first;
        const char* end = number.data() + last + 1;
        // std::from_chars takes a leading minus but no plus, so the plus is stepped over.
        if (*begin == '+') ++begin;
        // from_chars does not depend on the locale. stop == end refuses trailing text such as
        // "0.1mm", and isfinite refuses "inf" and "nan", which from_chars itself would accept.
        const auto [stop, error] = std::from_chars(begin, end, value);
        read = error == std::errc{} && stop == end && std::isfinite(value);
    }
    if (!read)
        throw TVorError("\"" + text + "\" is not a number. Please enter the welding threshold as " +
                        "a number, such as 0.0001.");
    return value;
}

std::optional<int32_t> WeldCommand(TTarvo_Application& app)
{
    app.RequireMesh();
    std::string text;
    if (!app.Host().PromptValue(kNeedInfo,
                                "Please enter the welding threshold. 0.0001 is recommended.", text))
        return std::nullopt;
    // ReadThreshold throws before Weld is called, so unreadable text leaves the mesh alone.
    return app.Weld(ReadThreshold(text));
}

std::string WeldResultText(int32_t merged)
{
    // Only 1 takes the singular; 0 reads "0 vertices merged".
    return merged == 1 ? "Welded: 1 vertex merged"
                       : "Welded: " + std::to_string(merged) + " vertices merged";
}

void ScaleCommand(TTarvo_Application& app)
{
    app.RequireMesh();
    std::string text;
    if (app.Host().PromptValue(kNeedInfo, "Please enter the scaling factor", text))
        app.SetScale(ReadLeadingFloat(text));
}

int32_t DetailToQuality(int32_t position)
{
    // Positions outside 0..100 are clamped, which also keeps the square root away from negative
    // numbers. Position 50 gives 0.5, then 0.7071, then 0.8409, so 84; position 1 already gives
    // 31, so quality climbs steeply at the low end.
    const double share = std::clamp(position, 0, 100) * 0.01;
    return static_cast<int32_t>(100.0 * std::sqrt(std::sqrt(share)));
}

float SliderTolerance(const TTarvo_Application& app, int32_t sliderPosition)
{
    const int32_t quality = DetailToQuality(sliderPosition);
    const float reference = app.LargestInterpolationError(10);
    // At position 50 the quality is 84 and the tolerance 16 percent of the reference. At 100 it is
    // 0, and at 0 it is the whole reference.
    return static_cast<float>(100 - quality) * 0.01f * reference;
}

float AutoOptimizeCommand(TTarvo_Application& app, int32_t sliderPosition, TRemedyFor remedyFor)
{
    app.RequireMesh();
    // Both checks throw before Optimize runs, so a refused command leaves the key frames as they
    // were.
    RequireAllFramesFor(app, remedyFor);
    const float tolerance = SliderTolerance(app, sliderPosition);
    app.Optimize(tolerance);
    return tolerance;
}
