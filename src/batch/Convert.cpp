// tarvo-batch convert: the desktop program's road through an animation, without a window.
// The same project operations run in the same order: the base mesh, then name, scale and
// weld, then the frames, then the key frames, then the export.
#include "base/JsonWriter.h"
#include "batch/BatchHost.h"
#include "batch/Commands.h"
#include "batch/ErrorReport.h"
#include "batch/Options.h"
#include "batch/Preflight.h"
#include "batch/ProjectArguments.h"
#include "batch/StreamOutput.h"
#include "export/ExportAnimation.h"
#include "export/TextureSearch.h"
#include "export/max/TransportExport.h"
#include "project/FirstFrame.h"
#include "project/FrameFiles.h"
#include "project/FrameNames.h"
#include "project/FrameSource.h"
#include "project/KeyModes.h"
#include "project/ProjectFile.h"
#include "project/TTarvo_Application.h"
#include "project/TakeFolder.h"
#include "project/WindowCommands.h"
#include "project/WorstVertex.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

enum class KeyMode { AllOn, Every, Keys, Optimize, Budget, MaxDeviation };

struct ConvertOptions {
    std::string base;
    std::vector<std::string> frames;
    TFrameKind frameKind = TFrameKind::ObjFiles; // decided as the window and check decide it
    std::optional<std::string> output;
    std::optional<std::string> name;
    std::optional<std::string> scale;
    std::optional<std::string> weld;
    KeyMode keyMode = KeyMode::AllOn;
    std::string every;
    std::vector<int32_t> keys;
    int32_t optimize = -1;  // the slide bar's position; -1 when not given
    bool fewest = false;    // the fewest key frames for the tolerance instead of the greedy pass
    int32_t maxKeys = 0;    // with KeyMode::Budget
    float maxDeviation = 0; // % of the figure's size, with KeyMode::MaxDeviation
    bool solved = false;    // --weights solved
    int32_t maxActive = 0;  // --max-active, with solved
    bool preserveColors = true;
    bool motionBlur = true;
    bool dryRun = false;
    bool json = false;
    bool quiet = false;
    std::optional<TExportFormat> format; // --format
    TModernExportOptions exportOptions;
    std::optional<TFirstFrameOption> firstFrame;
    std::optional<std::string> errorsCsv;
    std::optional<std::string> errorsPlot;
    std::optional<std::string> saveProject;
};

using UsageError = TUsageError;

// How the key frames are chosen: --every, --keys, --optimize (with --fewest), --max-keys or
// --max-deviation, and the combinations they refuse.
void ReadKeyMode(const TParsedArgs& args, ConvertOptions& options)
{
    if (args.Has("--every")) {
        options.keyMode = KeyMode::Every;
        options.every = *args.Text("--every");
    } else if (args.Has("--keys")) {
        options.keyMode = KeyMode::Keys;
        options.keys = args.FrameList("--keys");
    } else if (args.Has("--optimize")) {
        options.keyMode = KeyMode::Optimize;
        options.optimize = *args.WholeNumber("--optimize");
    }
    if (const auto deviation = args.Text("--max-deviation")) {
        if (options.keyMode != KeyMode::AllOn)
            throw UsageError{"--max-deviation goes alone, not with --every, --keys or --optimize"};
        options.keyMode = KeyMode::MaxDeviation;
        std::string_view number = *deviation;
        if (!number.empty() && number.back() == '%') number.remove_suffix(1);
        if (NumberPastFloatRange(number))
            throw UsageError{"--max-deviation " + *deviation + " is too large (at most " +
                             LargestNumberText() + "%)"};
        if (!ParseNumber(number, options.maxDeviation) || !(options.maxDeviation >= 0) ||
            !std::isfinite(options.maxDeviation))
            throw UsageError{"--max-deviation needs a percentage of the figure's size from 0, "
                             "e.g. 1.5%, not '" +
                             *deviation + "'"};
    }
    options.fewest = args.Has("--fewest");
    if (options.fewest && options.keyMode != KeyMode::Optimize)
        throw UsageError{"--fewest needs --optimize POSITION"};
    if (const auto keys = args.WholeNumber("--max-keys")) {
        if (*keys < 2)
            throw UsageError{"--max-keys needs at least 2 (the first and the last frame), not '" +
                             std::to_string(*keys) + "'"};
        if (options.keyMode != KeyMode::AllOn && options.keyMode != KeyMode::Optimize)
            throw UsageError{"--max-keys goes with --optimize alone, not with --every, --keys or "
                             "--max-deviation"};
        options.keyMode = KeyMode::Budget;
        options.maxKeys = *keys;
    }
}

// How the frames between key frames play: --weights and --max-active.
void ReadWeights(const TParsedArgs& args, ConvertOptions& options)
{
    if (const auto weights = args.Text("--weights")) {
        if (*weights != "blend" && *weights != "solved")
            throw UsageError{"--weights needs blend or solved, not '" + *weights + "'"};
        options.solved = *weights == "solved";
    }
    if (const auto active = args.WholeNumber("--max-active")) {
        if (!options.solved) throw UsageError{"--max-active needs --weights solved"};
        if (*active < 1)
            throw UsageError{"--max-active needs at least 1, not '" + std::to_string(*active) +
                             "'"};
        options.maxActive = static_cast<int32_t>(std::min<int64_t>(*active, INT32_MAX));
    }
}

// Standard output holds one answer: the JSON, or a report, not both.
void CheckReports(const ConvertOptions& options)
{
    for (const auto& [name, report] : {std::pair{"--errors-csv", options.errorsCsv},
                                       std::pair{"--errors-plot", options.errorsPlot}})
        if (options.json && report == "-")
            throw UsageError{std::string(name) +
                             " - and --json would both write to standard output; give the "
                             "report a file name"};
}

// The export's path and format, by the window's rule (ExportTargetOf) with --format as its
// chosen type: a name with another format's extension is refused naming both; without
// --format the name's extension decides, and a name without a format's extension is refused
// rather than guessed. Without -o the export is named after the base mesh.
TExportTarget OutputOf(const ConvertOptions& options)
{
    const TExportFormat chosen = options.format.value_or(TExportFormat::MaxScript);
    if (!options.output) {
        std::string path = DefaultOutputStem(options.base);
        path += '.'; // piece by piece: GCC 12 warns falsely (-Wrestrict) on "." + string
        path += ExportFormatName(chosen);
        return {path, chosen};
    }
    const std::string& output = *options.output;
    if (!options.format) {
        if (const std::optional<TExportFormat> named = ExportFormatOfPath(output))
            return {output, *named};
        std::string extensions;
        for (const TExportFormat format : kExportFormats)
            extensions +=
                (extensions.empty() ? "." : ", .") + std::string(ExportFormatName(format));
        throw UsageError{"the output " + output + " has no format's extension (" + extensions +
                         "); add one or give --format"};
    }
    if (const std::string conflict = ExportNameConflict(output, chosen); !conflict.empty())
        throw UsageError{"the output " + conflict + " as --format says"};
    return ExportTargetOf(output, chosen);
}

// --compact and --compact-bits: glTF only, the bits in their range.
void ReadCompact(const TParsedArgs& args, ConvertOptions& options)
{
    TModernExportOptions& exportOptions = options.exportOptions;
    exportOptions.Compact = args.Has("--compact");
    if (const auto bits = args.WholeNumber("--compact-bits")) {
        if (!exportOptions.Compact) throw UsageError{"--compact-bits needs --compact"};
        if (*bits < kMinCompactBits || *bits > kMaxCompactBits)
            throw UsageError{"--compact-bits needs a whole number from " +
                             std::to_string(kMinCompactBits) + " to " +
                             std::to_string(kMaxCompactBits) + ", not " + std::to_string(*bits)};
        exportOptions.CompactBits = *bits;
    }
    if (!exportOptions.Compact) return;
    const TExportFormat format = OutputOf(options).Format;
    if (format != TExportFormat::Glb && format != TExportFormat::Gltf)
        throw UsageError{"--compact writes glTF (glb or gltf), not " +
                         std::string(ExportFormatName(format))};
}

// Only glTF animates each weight freely: the other formats play the blend of two key frames.
void CheckWeightsFormat(const ConvertOptions& options)
{
    if (!options.solved || options.dryRun) return;
    const TExportFormat format = OutputOf(options).Format;
    if (!ExportFormatInfo(format).FreeWeights)
        throw UsageError{"--weights solved needs a glTF export (.glb or .gltf): " +
                         std::string(ExportFormatName(format)) +
                         " plays the blend of the two key frames around each frame"};
}

// The options as the convert command uses them; their values were checked by the table.
ConvertOptions ConvertOptionsOf(const TParsedArgs& args)
{
    ConvertOptions options;
    options.base = args.arguments.front();
    options.frames.assign(args.arguments.begin() + 1, args.arguments.end());
    ExpandTakeFolder(options.base, options.frames);
    options.output = args.Text("--output");
    options.name = args.Text("--name");
    options.scale = args.Text("--scale");
    // The project keeps the scale as a float's whole part: past this it would round.
    if (constexpr int32_t kLargestScale = 2147483520; args.WholeNumber("--scale") > kLargestScale)
        throw UsageError{"--scale " + *options.scale + " is too large (at most " +
                         std::to_string(kLargestScale) + ")"};
    options.weld = args.Text("--weld");
    ReadKeyMode(args, options);
    ReadWeights(args, options);
    options.preserveColors = !args.Has("--no-preserve-colors");
    options.motionBlur = !args.Has("--no-motion-blur");
    if (const auto format = args.Text("--format")) options.format = ExportFormatNamed(*format);
    if (const auto fps = args.Number("--fps")) options.exportOptions.Fps = *fps;
    if (const auto scale = args.Number("--unit-scale")) options.exportOptions.UnitScale = *scale;
    if (const auto first = args.Text("--first-frame")) options.firstFrame = ParseFirstFrame(*first);
    options.dryRun = args.Has("--dry-run");
    options.json = args.Has("--json");
    options.quiet = args.Has("--quiet");
    options.errorsCsv = args.Text("--errors-csv");
    options.errorsPlot = args.Text("--errors-plot");
    options.saveProject = args.Text("--save-project");
    CheckReports(options);
    if (std::string problem = FrameKindProblem(options.frames); !problem.empty())
        throw UsageError{std::move(problem)};
    options.frameKind = FrameKindOf(options.frames);
    OutputOf(options); // the name's usage errors before any work
    ReadCompact(args, options);
    CheckWeightsFormat(options);
    return options;
}

void PutStrings(TJsonWriter& json, const char* key, const std::vector<std::string>& items)
{
    json.Key(key);
    json.BeginArray();
    for (const std::string& item : items)
        json.String(item);
    json.EndArray();
}

std::string ResultJson(const TTarvo_Application& app, const BatchHost& host,
                       const TModernExportOptions& exportOptions, const TFrameErrorTable& errors,
                       const std::vector<float>& worst,
                       const std::optional<TReportedTolerance>& tolerance,
                       const std::optional<std::vector<std::string>>& outputs,
                       const TModernExportReport& report)
{
    const TVorMeshObject& base = *app.BaseObject();
    TJsonWriter json(TJsonStyle::Spaced);
    json.BeginObject(TJsonLayout::Lines);
    json.Member("vertices", base.Vertices.Count());
    json.Member("faces", base.Faces.Count());
    json.Member("texture_vertices", base.Maps.Count());
    json.Member("materials", app.Model->Materials.Count());
    json.Member("welded", app.Welded != 0);
    json.Member("frames", app.Frames.size());
    PutStrings(json, "rows", FrameListRows(app));
    json.Member("reduction", int64_t{app.ReductionPercent()});
    json.Key("key_frames");
    json.BeginArray();
    for (std::size_t i = 0; i < app.Frames.size(); ++i)
        if (app.Frames[i] && app.Frames[i]->KeyFrame) json.Int(static_cast<int64_t>(i));
    json.EndArray();
    // What the time-based formats used: frame f of the list is the file numbered
    // f + first_frame, at (f + first_frame) / fps seconds.
    json.Member("first_frame", int64_t{app.FirstFrame});
    json.Key("fps");
    json.Float(exportOptions.Fps);
    std::vector<std::string> replaced;
    for (const auto& frame : app.ReplacedFrames)
        replaced.push_back(frame.Path);
    PutStrings(json, "replaced", replaced);
    PutErrorsJson(json, errors);
    PutWorstVertexJson(json, app, errors, worst);
    PutToleranceJson(json, tolerance);
    PutWeightsJson(json, app);
    if (outputs) PutStrings(json, "outputs", *outputs);
    // A compact glTF: how far a client's decoded, blended vertex strays from the posed frame.
    if (report.DecodedWorstVertex >= 0.0) {
        json.Key("decoded_worst_vertex");
        json.Float(static_cast<float>(report.DecodedWorstVertex));
        json.Key("decoded_worst_vertex_percent");
        json.Float(static_cast<float>(report.DecodedWorstVertexPercent));
        json.Member("decoded_worst_vertex_frame", report.DecodedWorstVertexFrame);
    }
    PutStrings(json, "warnings", host.Warnings()); // also those --quiet kept off the terminal
    json.EndObject();
    return json.Text() + "\n";
}

// One warning per frame that a later file with the same number replaced.
void PrintReplacedFrames(const TTarvo_Application& app, BatchHost& host)
{
    for (const auto& frame : app.ReplacedFrames)
        host.Warn(frame.Path + " was replaced by " + frame.By + " (both are frame " +
                  std::to_string(frame.FrameNumber) + ")");
}

// The tolerance the key frames were chosen against, when they were.
std::optional<TReportedTolerance> SetKeyFrames(TTarvo_Application& app, BatchHost& host,
                                               const ConvertOptions& options)
{
    const std::vector<bool> all(app.Frames.size(), true);
    if (options.solved) {
        app.Weights = TWeightsMode::Solved;
        app.MaxActive = options.maxActive;
    }
    const auto mean = [](float value) {
        return TReportedTolerance{TErrorMeasure::Mean, value, {}};
    };
    switch (options.keyMode) {
    case KeyMode::AllOn:
        return std::nullopt;
    case KeyMode::Every: // "8. Select All Key Frames", then "7. Turn On Every [N] Key Frames"
        host.SetAnswer(options.every);
        TurnOnEveryNCommand(app, all);
        return std::nullopt;
    case KeyMode::Keys: {
        std::vector<bool> listed(app.Frames.size(), false);
        for (int32_t key : options.keys) {
            if (!app.Frame(key))
                throw std::runtime_error("--keys: frame " + std::to_string(key) + " is not loaded");
            listed[static_cast<std::size_t>(key)] = true;
        }
        TurnOffSelectedCommand(app, all);
        TurnOnSelectedCommand(app, listed);
        return std::nullopt;
    }
    case KeyMode::Optimize:
        if (!options.fewest && !options.solved)
            return mean(AutoOptimizeCommand(app, options.optimize, TRemedyFor::Batch));
        // Every search needs every frame; a take from frame 1 is told --first-frame auto.
        RequireAllFramesFor(app, TRemedyFor::Batch);
        if (options.solved) return mean(SolvedFewestCommand(app, options.optimize));
        return mean(FewestKeysCommand(app, options.optimize));
    case KeyMode::Budget: {
        RequireAllFramesFor(app, TRemedyFor::Batch);
        const float largest = options.solved
                                  ? SolvedBudgetCommand(app, options.maxKeys, options.optimize)
                                  : BudgetCommand(app, options.maxKeys, options.optimize);
        if (options.optimize < 0) return std::nullopt;
        // The budget wins only where the tolerance's own key frames were more: it then does
        // not hold the tolerance, and none is reported.
        const float tolerance = SliderTolerance(app, options.optimize);
        if (!(largest <= tolerance)) return std::nullopt;
        return mean(tolerance);
    }
    case KeyMode::MaxDeviation:
        RequireAllFramesFor(app, TRemedyFor::Batch);
        return TReportedTolerance{TErrorMeasure::WorstVertex,
                                  options.solved
                                      ? SolvedMaxDeviationCommand(app, options.maxDeviation)
                                      : MaxDeviationCommand(app, options.maxDeviation),
                                  options.maxDeviation};
    }
    return std::nullopt;
}

// What the run reads and writes, for the checks before the work.
TWorkPlan PlanOf(const ConvertOptions& options, const TTarvo_Application& app)
{
    TWorkPlan plan{options.base, options.frames, {}, {}, {}};
    if (options.frameKind == TFrameKind::ObjFiles) // each converted beside itself: NAME.dat
        for (const std::string& frame : options.frames)
            plan.written.push_back(DatPathFor(frame));
    if (!options.dryRun) {
        const auto [path, format] = OutputOf(options);
        plan.outputs = ExportOutputs(format, path);
        // The MAXScript export copies the template library beside the script.
        if (format == TExportFormat::MaxScript)
            plan.reads.push_back(TemplateLibraryPath(app.StartDirectory));
    }
    // A stream (standard output, a device, a FIFO) is written into, never replaced.
    for (const auto& report : {options.errorsCsv, options.errorsPlot})
        if (report && !IsStreamOutput(*report)) plan.outputs.push_back(*report);
    return plan;
}

// The project's own message for a base mesh that cannot be opened, after the line with the
// cause.
void BaseMeshMessage(TTarvo_Application& app, const std::string& base)
{
    try {
        app.LoadBaseMesh(base);
    } catch (const std::exception& e) {
        std::string_view text = e.what();
        while (text.ends_with('\n')) // some messages carry the line end of a diagnostic line
            text.remove_suffix(1);
        std::cerr << "tarvo-batch: " << text << "\n";
    }
}

// Every problem on its own line, then the end of the command. A base mesh that cannot be
// opened is read anyway: the project's own message follows the line with the cause.
void CheckBeforeWork(TTarvo_Application& app, const TWorkPlan& plan)
{
    const TPreflight check = CheckBeforeWork(plan);
    for (std::size_t i = 0; i < check.problems.size(); ++i) {
        std::cerr << "tarvo-batch: " << check.problems[i] << "\n";
        if (i == 0 && !check.baseOpens) BaseMeshMessage(app, plan.base);
    }
    if (!check.problems.empty()) throw std::runtime_error("");
}

// The material library, its textures and the texture copies are known once the base mesh is
// read; no output may replace any of them or any other input.
void CheckMaterialFiles(const TTarvo_Application& app, const TWorkPlan& plan)
{
    std::vector<std::string> inputs{plan.base};
    inputs.insert(inputs.end(), plan.frames.begin(), plan.frames.end());
    inputs.insert(inputs.end(), plan.written.begin(), plan.written.end());
    if (const std::string library = MaterialLibraryFile(*app.Model); !library.empty())
        inputs.push_back(library);
    const std::vector<std::string> textures = MaterialTextureFiles(*app.Model);
    inputs.insert(inputs.end(), textures.begin(), textures.end());
    const std::string collision = OutputCollision(plan.outputs, inputs);
    if (!collision.empty()) throw std::runtime_error(collision);
}

void NoteReplaced(BatchHost& host, const std::vector<std::string>& replaced)
{
    if (replaced.empty()) return;
    std::string text = "replaced ";
    for (std::size_t i = 0; i < replaced.size(); ++i) {
        if (i > 0) text += ", ";
        text += replaced[i];
    }
    host.Note(text);
}

// The work as the window would save it: the same project opens there and converts here.
TProjectFile ProjectOf(const TTarvo_Application& app, const ConvertOptions& options)
{
    TProjectFile project = ProjectOfApplication(app);
    const auto absolute = [](const std::string& path) {
        return std::filesystem::absolute(path).lexically_normal().string();
    };
    project.BaseMesh = absolute(options.base);
    for (const std::string& frame : options.frames)
        project.Frames.push_back(absolute(frame));
    project.Fps = options.exportOptions.Fps;
    project.Compact = options.exportOptions.Compact;
    if (project.Compact) project.CompactBits = options.exportOptions.CompactBits;
    const auto [path, format] = OutputOf(options);
    project.Format = std::string(ExportFormatName(format));
    if (!options.dryRun) project.Output = absolute(path);
    project.PreserveColors = options.preserveColors;
    project.MotionBlur = options.motionBlur;
    return project;
}

int Convert(const ConvertOptions& options)
{
    BatchHost host(options.quiet);
    TTarvo_Application app(host);
    const TWorkPlan plan = PlanOf(options, app);
    CheckBeforeWork(app, plan);
    const TFrameSource source = FrameSourceOf(options.frames, options.exportOptions.Fps);
    // The frames' vertices need no base mesh: their reading starts while it loads.
    if (source.FrameCount() > 0) app.ReadFramesAhead(source);
    app.LoadBaseMesh(options.base);
    // Texture copies are known once the base mesh's materials are.
    TWorkPlan full = plan;
    if (!options.dryRun) {
        const auto [path, format] = OutputOf(options);
        // Added even when a report has the name: the check below refuses that.
        const std::vector<std::string> planned = ExportOutputs(format, path);
        for (const std::string& output : ExportOutputs(app, format, path))
            if (std::find(planned.begin(), planned.end(), output) == planned.end())
                full.outputs.push_back(output);
    }
    CheckMaterialFiles(app, full);
    const std::vector<std::string> replaced = ExistingFiles(full.outputs);
    if (options.name) {
        host.SetAnswer(*options.name);
        AssignNameCommand(app);
    }
    if (options.scale) {
        host.SetAnswer(*options.scale);
        ScaleCommand(app);
    }
    if (options.weld) {
        host.SetAnswer(*options.weld);
        WeldCommand(app);
    }
    if (options.firstFrame) app.FirstFrame = FirstFrameOf(*options.firstFrame, source);
    host.BeginStep("frames");
    try {
        if (source.FrameCount() > 0) app.LoadFrames(source);
    } catch (...) {
        host.EndProgressLine();
        PrintReplacedFrames(app, host);
        throw;
    }
    host.EndProgressLine();
    PrintReplacedFrames(app, host);
    host.BeginStep("optimizer");
    const std::optional<TReportedTolerance> tolerance = SetKeyFrames(app, host, options);
    TFrameErrorTable errors;
    std::vector<float> worst;
    if (options.json || options.errorsCsv || options.errorsPlot) errors.Compute(app);
    const bool plotWorst =
        options.errorsPlot && tolerance && tolerance->Measure == TErrorMeasure::WorstVertex;
    if (options.json || options.errorsCsv || plotWorst) worst = FrameWorstVertices(app);
    if (options.errorsCsv) WriteErrorsCsv(*options.errorsCsv, app, errors, worst);
    if (options.errorsPlot) WriteErrorsPlot(*options.errorsPlot, errors, tolerance, worst);
    app.PreserveColors = options.preserveColors ? 1 : 0;
    app.MotionBlur = options.motionBlur ? 1 : 0;
    if (options.saveProject) SaveProjectFile(ProjectOf(app, options), *options.saveProject);

    std::optional<std::vector<std::string>> outputs;
    TModernExportReport report;
    if (!options.dryRun) {
        const auto [path, format] = OutputOf(options);
        host.BeginStep("export");
        TModernExportOptions exportOptions = options.exportOptions;
        exportOptions.Report = &report;
        outputs = ExportAnimation(app, path, format, exportOptions);
        host.EndProgressLine();
        // Only the MAXScript export names the bump maps .BMP.
        if (format == TExportFormat::MaxScript && !outputs->empty()) host.NoteRenamedBumpMaps();
    }
    NoteReplaced(host, replaced);
    if (options.json) {
        std::cout << ResultJson(app, host, options.exportOptions, errors, worst, tolerance, outputs,
                                report)
                  << std::flush;
        if (!std::cout) throw std::runtime_error("cannot write to standard output");
    }
    return 0;
}

} // namespace

int RunConvert(const std::vector<std::string>& args)
{
    // A project stands for the base mesh, the frames and the options it was saved with.
    if (IsProjectArgument(args)) {
        std::vector<std::string> expanded;
        try {
            expanded = ProjectConvertArguments(args);
        } catch (const TUsageError& error) {
            std::cerr << "tarvo-batch convert: " << error.message << "\n";
            return 2;
        } catch (const std::exception& error) {
            std::cerr << "tarvo-batch: " << error.what() << "\n";
            return 1;
        }
        return RunConvert(expanded);
    }
    return RunBatchCommand("convert", args, [](const TParsedArgs& parsed) {
        return Convert(ConvertOptionsOf(parsed));
    });
}
