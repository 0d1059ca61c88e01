// tarvo-batch convert: the desktop program's road through an animation, without a window.
// The same project operations run in the same order: the base mesh, then name, scale and
// weld, then the frames, then the key frames, then the export.
#include "batch/Commands.h"
#include "batch/ErrorReport.h"
#include "batch/Json.h"
#include "mesh/VorPath.h"
#include "project/TTarvo_Application.h"
#include "project/WindowCommands.h"

#include <unistd.h>

#include <charconv>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kConvertUsage =
    "usage: tarvo-batch convert BASE.obj FRAME... [-o OUT.ms] [--name NAME] [--scale N]\n"
    "           [--weld THRESHOLD] [--every N | --keys LIST | --optimize POSITION]\n"
    "           [--no-preserve-colors] [--no-motion-blur] [--dry-run] [--json]\n"
    "           [--errors-csv FILE] [--errors-plot FILE.png|FILE.svg]\n"
    "  FRAME...            frame files, all .obj (converted to .dat beside them) or all .dat\n"
    "  -o OUT.ms           the script; the data file OUT_0.3ds and the library OUT.mat go\n"
    "                      beside it (default: BASE.ms in the current directory, without the\n"
    "                      base mesh's trailing _NUMBER)\n"
    "  --every N           select all frames, then turn on every N-th and the others off\n"
    "  --keys 0,12,30      all frames off, then the listed ones on\n"
    "  --optimize POSITION auto optimize with the slide bar at POSITION (0 to 100)\n"
    "  --dry-run           load and set up, but write no script\n"
    "  --json              print the result as one JSON object on standard output\n"
    "  --errors-csv FILE   write each frame's interpolation error: frame,key,error\n"
    "  --errors-plot FILE  draw the errors, key frames and tolerance (.png or .svg)\n";

enum class KeyMode { AllOn, Every, Keys, Optimize };
enum class FrameKind { None, Obj, Dat };

struct ConvertOptions {
    std::string base;
    std::vector<std::string> frames;
    FrameKind frameKind = FrameKind::None;
    std::optional<std::string> output;
    std::optional<std::string> name;
    std::optional<std::string> scale;
    std::optional<std::string> weld;
    KeyMode keyMode = KeyMode::AllOn;
    std::string every;
    std::vector<int32_t> keys;
    int32_t optimize = 0;
    bool preserveColors = true;
    bool motionBlur = true;
    bool dryRun = false;
    bool json = false;
    std::optional<std::string> errorsCsv;
    std::optional<std::string> errorsPlot;
};

struct UsageError {
    std::string message;
};

bool ParseInt(const std::string& text, int32_t& value)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

bool IsNumber(const std::string& text)
{
    float value = 0;
    const char* begin = text.data();
    if (!text.empty() && text[0] == '+') ++begin; // from_chars takes no plus sign
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    return ec == std::errc() && ptr == end && begin != end;
}

std::string LowerExtension(const std::string& path)
{
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return extension;
}

ConvertOptions ParseConvertArgs(const std::vector<std::string>& args)
{
    ConvertOptions options;
    std::vector<std::string> positional;
    int keyOptions = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError{arg + " needs a value"};
            return args[++i];
        };
        if (arg == "-o" || arg == "--output") {
            options.output = value();
        } else if (arg == "--name") {
            options.name = value();
        } else if (arg == "--scale") {
            options.scale = value();
            if (!IsNumber(*options.scale))
                throw UsageError{"--scale needs a number, not '" + *options.scale + "'"};
        } else if (arg == "--weld") {
            options.weld = value();
            if (!IsNumber(*options.weld))
                throw UsageError{"--weld needs a number, not '" + *options.weld + "'"};
        } else if (arg == "--every") {
            ++keyOptions;
            options.keyMode = KeyMode::Every;
            options.every = value();
            int32_t n = 0;
            if (!ParseInt(options.every, n))
                throw UsageError{"--every needs a whole number, not '" + options.every + "'"};
        } else if (arg == "--keys") {
            ++keyOptions;
            options.keyMode = KeyMode::Keys;
            const std::string& list = value();
            std::size_t start = 0;
            while (true) {
                const std::size_t comma = list.find(',', start);
                const std::string item = list.substr(start, comma - start);
                int32_t key = 0;
                if (!ParseInt(item, key) || key < 0)
                    throw UsageError{"--keys needs frame numbers separated by commas, not '" +
                                     list + "'"};
                options.keys.push_back(key);
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else if (arg == "--optimize") {
            ++keyOptions;
            options.keyMode = KeyMode::Optimize;
            const std::string& text = value();
            if (!ParseInt(text, options.optimize) || options.optimize < 0 || options.optimize > 100)
                throw UsageError{"--optimize needs a position from 0 to 100, not '" + text + "'"};
        } else if (arg == "--no-preserve-colors") {
            options.preserveColors = false;
        } else if (arg == "--no-motion-blur") {
            options.motionBlur = false;
        } else if (arg == "--dry-run") {
            options.dryRun = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--errors-csv") {
            options.errorsCsv = value();
        } else if (arg == "--errors-plot") {
            options.errorsPlot = value();
            const std::string kind = LowerExtension(*options.errorsPlot);
            if (kind != ".png" && kind != ".svg")
                throw UsageError{"--errors-plot needs a .png or .svg file, not '" +
                                 *options.errorsPlot + "'"};
        } else if (arg == "--") {
            positional.insert(positional.end(), args.begin() + long(i) + 1, args.end());
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError{"unknown option '" + arg + "'"};
        } else {
            positional.push_back(arg);
        }
    }
    if (keyOptions > 1) throw UsageError{"--every, --keys and --optimize exclude each other"};
    if (positional.empty()) throw UsageError{"the base mesh is missing"};
    options.base = positional.front();
    options.frames.assign(positional.begin() + 1, positional.end());
    // The frame file dialog takes one filter at a time: all OBJ or all vertex data files.
    for (const std::string& frame : options.frames) {
        const std::string extension = LowerExtension(frame);
        const FrameKind kind = extension == ".obj"   ? FrameKind::Obj
                               : extension == ".dat" ? FrameKind::Dat
                                                     : FrameKind::None;
        if (kind == FrameKind::None)
            throw UsageError{"the frame " + frame + " is neither an .obj nor a .dat file"};
        if (options.frameKind != FrameKind::None && options.frameKind != kind)
            throw UsageError{"the frames mix .obj and .dat files; pick one kind"};
        options.frameKind = kind;
    }
    if (options.output && options.output->empty()) throw UsageError{"-o needs a file name"};
    return options;
}

// Answers every question with Ok and the value the options gave; notes and message boxes go
// to standard error, the progress bar too when standard error is a terminal.
class BatchHost : public TTarvoHost {
  public:
    void SetAnswer(std::string value) { answer_ = std::move(value); }

    bool PromptValue(const std::string&, const std::string& message, std::string& value) override
    {
        value = answer_;
        return true;
    }
    bool ConfirmMessage(const std::string&, const std::string& message) override
    {
        std::cerr << "tarvo-batch: " << message << " Ok\n";
        return true;
    }
    void NoteMessage(const std::string&, const std::string& message) override
    {
        EndProgressLine();
        std::cerr << "tarvo-batch: " << message << "\n";
    }
    void ShowMessage(const std::string& text) override
    {
        EndProgressLine();
        std::cerr << "tarvo-batch: " << text << "\n";
    }
    void SetProgressRange(int minimum, int maximum) override
    {
        minimum_ = minimum;
        maximum_ = maximum;
    }
    void SetProgressPosition(int position) override
    {
        position_ = position;
        if (!terminal_) return;
        if (position == minimum_ && drawn_) {
            EndProgressLine();
            return;
        }
        std::cerr << "\r" << position - minimum_ + 1 << "/" << maximum_ - minimum_ << std::flush;
        drawn_ = true;
    }
    int ProgressPosition() const override { return position_; }
    void RepaintNow() override {}

    void EndProgressLine()
    {
        if (drawn_) std::cerr << "\r\033[K" << std::flush;
        drawn_ = false;
    }

  private:
    std::string answer_;
    bool terminal_ = isatty(STDERR_FILENO) == 1;
    bool drawn_ = false;
    int minimum_ = 0;
    int maximum_ = 0;
    int position_ = 0;
};

// BASE.obj gives BASE.ms in the current directory; walk_0.obj gives walk.ms.
std::string DefaultOutput(const std::string& base)
{
    std::string stem = std::filesystem::path(base).stem().string();
    const std::size_t underscore = stem.find_last_of('_');
    if (underscore != std::string::npos && underscore > 0 && underscore + 1 < stem.size() &&
        stem.find_first_not_of("0123456789", underscore + 1) == std::string::npos)
        stem.erase(underscore);
    if (stem.empty()) stem = "animation";
    return stem + ".ms";
}

// The script path as the save dialog hands it over: a name without extension gets ".ms".
std::string ScriptPath(const std::string& path)
{
    std::string dir, name, head, tail;
    SplitPath(path, dir, name);
    if (SplitAtLast(name, head, tail, '.', true) < 0) return path + ".ms";
    return path;
}

struct Outputs {
    std::string script, data, library;
};

Outputs OutputsOf(const std::string& script)
{
    std::string dir, name, head, tail;
    SplitPath(script, dir, name);
    SplitAtLast(name, head, tail, '.', true);
    const std::string base = script.substr(0, script.size() - name.size()) + head;
    return {script, base + "_0.3ds", base + ".mat"};
}

std::string JsonList(const std::vector<std::string>& items, bool quote)
{
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        out += quote ? JsonString(items[i]) : items[i];
    }
    out += "]";
    return out;
}

std::string ResultJson(const TTarvo_Application& app, const TFrameErrorTable& errors,
                       const std::optional<Outputs>& outputs)
{
    const TVorMeshObject& base = *app.BaseObject();
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < app.Frames.size(); ++i)
        if (app.Frames[i] && app.Frames[i]->KeyFrame) keys.push_back(std::to_string(i));
    std::string out = "{\n";
    const auto field = [&out](const char* key, const std::string& value) {
        out += out.size() > 2 ? ",\n  \"" : "  \"";
        out += key;
        out += "\": ";
        out += value;
    };
    field("vertices", std::to_string(base.Vertices.Count()));
    field("faces", std::to_string(base.Faces.Count()));
    field("texture_vertices", std::to_string(base.Maps.Count()));
    field("materials", std::to_string(app.Model->Materials.Count()));
    field("welded", app.Welded ? "true" : "false");
    field("frames", std::to_string(app.Frames.size()));
    field("rows", JsonList(FrameListRows(app), true));
    field("reduction", std::to_string(app.ReductionPercent()));
    field("key_frames", JsonList(keys, false));
    out += ",\n  " + ErrorsJsonFields(errors);
    if (outputs) {
        std::string files = "{\"script\": ";
        files += JsonString(outputs->script);
        files += ", \"data\": ";
        files += JsonString(outputs->data);
        files += ", \"library\": ";
        files += JsonString(outputs->library);
        files += "}";
        field("outputs", files);
    }
    out += "\n}\n";
    return out;
}

// Returns the tolerance when the key frames came from Auto Optimize.
std::optional<float> SetKeyFrames(TTarvo_Application& app, BatchHost& host,
                                  const ConvertOptions& options)
{
    const std::vector<bool> all(app.Frames.size(), true);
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
        return AutoOptimizeCommand(app, options.optimize);
    }
    return std::nullopt;
}

int Convert(const ConvertOptions& options)
{
    BatchHost host;
    TTarvo_Application app(host);
    app.LoadBaseMesh(options.base);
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
    if (options.frameKind == FrameKind::Obj) app.ConvertObjFrames(options.frames);
    if (options.frameKind == FrameKind::Dat) app.LoadDatFrames(options.frames);
    host.EndProgressLine();
    const std::optional<float> tolerance = SetKeyFrames(app, host, options);
    TFrameErrorTable errors;
    if (options.json || options.errorsCsv || options.errorsPlot) errors.Compute(app);
    if (options.errorsCsv) WriteErrorsCsv(*options.errorsCsv, app, errors);
    if (options.errorsPlot) WriteErrorsPlot(*options.errorsPlot, errors, tolerance);
    app.PreserveColors = options.preserveColors ? 1 : 0;
    app.MotionBlur = options.motionBlur ? 1 : 0;

    std::optional<Outputs> outputs;
    if (!options.dryRun) {
        const std::string script =
            ScriptPath(options.output ? *options.output : DefaultOutput(options.base));
        app.ExportTransport(script);
        host.EndProgressLine();
        outputs = OutputsOf(script);
    }
    if (options.json) {
        std::cout << ResultJson(app, errors, outputs) << std::flush;
        if (!std::cout) throw std::runtime_error("cannot write to standard output");
    }
    return 0;
}

} // namespace

int RunConvert(const std::vector<std::string>& args)
{
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << kConvertUsage;
        return 0;
    }
    ConvertOptions options;
    try {
        options = ParseConvertArgs(args);
    } catch (const UsageError& e) {
        std::cerr << "tarvo-batch convert: " << e.message << "\n" << kConvertUsage;
        return 2;
    }
    try {
        return Convert(options);
    } catch (const std::exception& e) {
        // An empty message ends a command whose notice was already shown.
        if (*e.what() != '\0') std::cerr << "tarvo-batch: " << e.what() << "\n";
        return 1;
    }
}
