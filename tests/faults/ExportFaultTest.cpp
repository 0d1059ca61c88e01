// Every export format under the faults a user meets, run as a user runs tarvo-batch: a full
// disk, a kill or a signal in the middle, a link, a FIFO or a device at an output name, two
// runs to one name at once, a texture copy that would land on an input. After each, the
// earlier export is whole and byte for byte as it was, and no temporary is left.
#include "base/FileDescriptor.h"
#include "base/VorError.h"
#include "export/ExportFormats.h"
#include "export/ExportLock.h"
#include "support/FaultSupport.h"
#include "support/SampleFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using tarvo_test::ReadFileBytes;
using tarvo_test::WriteFileBytes;

// A 2 x 2 RGB PNG.
const std::string kPng("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00"
                       "\x00\x02\x00\x00\x00\x02\x08\x02\x00\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00"
                       "\x11\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\xc0\xf0\x1f\x8c\x80\x18\x00"
                       "\x1d\xf0\x03\xfd\xd3\xd0\x7d\x26\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42"
                       "\x60\x82",
                       74);

// Every file in dir with its bytes (a FIFO or device by its kind only).
using Folder = std::map<std::string, std::string>;
Folder Contents(const fs::path& dir)
{
    Folder files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink())
            files[name] = "link to " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            files[name] = ReadFileBytes(entry.path().string());
        else
            files[name] = "(not a file)";
    }
    return files;
}

// "" when the folders hold the same files with the same bytes, else what differs (short:
// an export's bytes are no message).
std::string Difference(const Folder& now, const Folder& expected)
{
    std::string text;
    for (const auto& [name, bytes] : expected) {
        const auto it = now.find(name);
        if (it == now.end())
            text += name + " missing; ";
        else if (it->second != bytes)
            text += name + " changed; ";
    }
    for (const auto& [name, bytes] : now)
        if (!expected.contains(name)) text += name + " left; ";
    return text;
}

std::vector<std::string> Names(const Folder& folder)
{
    std::vector<std::string> names;
    for (const auto& [name, bytes] : folder)
        names.push_back(name);
    return names;
}

// A started tarvo-batch: its standard output goes to a file, its errors through a pipe (a
// file size limit on the run must not cut them).
struct Child {
    pid_t pid = -1;
    int err = -1;
};

struct Result {
    int status = -1; // exit status, or -signal
    std::string err;
};

// Runs tarvo-batch with args; limit bounds the size of every file it writes.
// prefix: a program that runs it (strace and its options).
Child Start(const std::vector<std::string>& args, const fs::path& log,
            std::optional<rlim_t> limit = std::nullopt, const std::vector<std::string>& prefix = {})
{
    Child child;
    const std::string out = log.string() + ".out";
    std::vector<std::string> argv = prefix;
    argv.push_back(TARVO_BATCH);
    argv.insert(argv.end(), args.begin(), args.end());
    // The leak check of a sanitizer build cannot run under a tracer.
    std::string sanitizer = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    sanitizer += sanitizer.empty() ? "detect_leaks=0" : ":detect_leaks=0";
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return child;
    child.pid = ::fork();
    if (child.pid == 0) {
        if (!prefix.empty()) ::setenv("ASAN_OPTIONS", sanitizer.c_str(), 1);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(o, 1);
        ::dup2(pipeEnds[1], 2);
        if (limit) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit l{*limit, *limit};
            ::setrlimit(RLIMIT_FSIZE, &l);
        }
        std::vector<char*> raw;
        for (std::string& a : argv)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        ::execvp(raw[0], raw.data());
        _exit(127);
    }
    ::close(pipeEnds[1]);
    child.err = pipeEnds[0];
    return child;
}

Result Wait(const Child& child)
{
    Result result;
    char block[4096];
    for (ssize_t n; (n = ::read(child.err, block, sizeof block)) != 0;)
        if (n > 0)
            result.err.append(block, static_cast<std::size_t>(n));
        else if (errno != EINTR)
            break;
    ::close(child.err);
    int raw = 0;
    ::waitpid(child.pid, &raw, 0);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
    return result;
}

Result RunBatch(const std::vector<std::string>& args, const fs::path& log,
                std::optional<rlim_t> limit = std::nullopt)
{
    return Wait(Start(args, log, limit));
}

struct Format {
    const char* name;
    TExportFormat format;
};
const Format kFormats[] = {{"ms", TExportFormat::MaxScript},
                           {"glb", TExportFormat::Glb},
                           {"gltf", TExportFormat::Gltf},
                           {"pc2", TExportFormat::Pc2},
                           {"mdd", TExportFormat::Mdd}};

// A figure with a texture (so a .gltf brings a copy of it) and three frames, converted once
// so that later runs read the .dat files and write nothing but the export.
class ExportFault : public testing::TestWithParam<Format> {
  protected:
    fs::path root = tarvo_test::TestTempDir();
    fs::path in = root / "in";
    fs::path out = root / "out";
    std::vector<std::string> frames;
    std::string base;

    void SetUp() override
    {
        fs::create_directories(out);
        MakeFigure("--vertices 40 --frames 4");
    }

    void MakeFigure(const std::string& sampleArgs)
    {
        base = tarvo_test::MakeSample(in.string(), sampleArgs);
        // The sample's library names images that are not there; this one is.
        std::string mtl = ReadFileBytes((in / "walk.mtl").string());
        mtl += "\nnewmtl painted\nKd 1 1 1\nmap_Kd skin.png\n";
        WriteFileBytes((in / "walk.mtl").string(), mtl);
        WriteFileBytes((in / "skin.png").string(), kPng);
        std::string obj = ReadFileBytes(base);
        const std::size_t face = obj.find("\nf ");
        obj.insert(face + 1, "usemtl painted\n");
        WriteFileBytes(base, obj);
        const std::vector<std::string> objs = CollectFrames();
        std::vector<std::string> args{"convert", base};
        args.insert(args.end(), objs.begin(), objs.end());
        args.insert(args.end(), {"--dry-run", "--quiet"});
        ASSERT_EQ(RunBatch(args, root / "convert").status, 0);
    }

    // Fills frames with the .dat files of the figure in `in`; returns its frames' OBJ files.
    std::vector<std::string> CollectFrames()
    {
        frames.clear();
        std::vector<std::string> objs;
        for (int f = 1; fs::exists(in / tarvo_test::SampleFrameName(f)); ++f) {
            objs.push_back((in / tarvo_test::SampleFrameName(f)).string());
            frames.push_back((in / ("walk_" + std::to_string(f) + ".dat")).string());
        }
        return objs;
    }

    // MakeFigure in a folder that every test process of the build shares: the first that needs
    // it makes it (under a lock: the tests run at once), the others only read it. Named after
    // the arguments and the converter's and the generator's files, so a rebuild makes it anew.
    void UseSharedFigure(const std::string& sampleArgs)
    {
        std::string key = sampleArgs;
        for (char& c : key)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        for (const fs::path& maker :
             {fs::path(TARVO_BATCH), fs::path(TARVO_SOURCE_DIR) / "tools/make_sample.py"})
            key += "_" + std::to_string(fs::last_write_time(maker).time_since_epoch().count());
        const fs::path shared = fs::path(TARVO_BINARY_DIR) / "test-figures" / key;
        fs::create_directories(shared);
        const TFileDescriptor lock(
            ::open((shared / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
        ASSERT_GE(lock.Get(), 0) << shared;
        ASSERT_EQ(::flock(lock.Get(), LOCK_EX), 0);
        in = shared / "in";
        const fs::path made = shared / "base"; // written last: the figure is whole
        if (fs::exists(made)) {
            base = ReadFileBytes(made.string());
            CollectFrames();
            return;
        }
        fs::remove_all(in);
        MakeFigure(sampleArgs);
        if (!HasFatalFailure()) WriteFileBytes(made.string(), base);
    }

    std::string Target(const fs::path& folder) const
    {
        return (folder / (std::string("walk.") + GetParam().name)).string();
    }
    // The files of the export to folder: the format's own names, and for a .gltf the copy of
    // the texture.
    std::vector<std::string> Outputs(const fs::path& folder) const
    {
        std::vector<std::string> names;
        for (const std::string& path : ExportOutputs(GetParam().format, Target(folder)))
            names.push_back(fs::path(path).filename().string());
        if (GetParam().format == TExportFormat::Gltf) names.push_back("walk_skin.png");
        std::sort(names.begin(), names.end());
        return names;
    }
    // take: "first" or "second", two exports that differ in every file.
    std::vector<std::string> Args(const fs::path& folder, const std::string& take) const
    {
        std::vector<std::string> args{"convert", base};
        args.insert(args.end(), frames.begin(), frames.end());
        args.insert(args.end(), {"-o", Target(folder), "--quiet", "--name", take});
        if (take == "second") args.insert(args.end(), {"--unit-scale", "2", "--keys", "1,3"});
        return args;
    }
    Folder Export(const fs::path& folder, const std::string& take)
    {
        fs::create_directories(folder);
        const Result result = RunBatch(Args(folder, take), root / take);
        EXPECT_EQ(result.status, 0) << result.err;
        return Contents(folder);
    }
};

std::string FormatName(const testing::TestParamInfo<Format>& info)
{
    return info.param.name;
}

// ---- a full disk: the file size limit, and a full tmpfs ----

TEST_P(ExportFault, AFullDiskKeepsTheEarlierExport)
{
    const Folder earlier = Export(out, "first");
    ASSERT_EQ(Names(earlier), Outputs(out));
    const Result failed = RunBatch(Args(out, "second"), root / "full", 200);
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("File too large"), std::string::npos) << failed.err;
    EXPECT_EQ(Difference(Contents(out), earlier), "");
}

TEST_P(ExportFault, AFullTmpfsKeepsTheEarlierExport)
{
    fs::remove_all(out);
    tarvo_test::TmpfsMount mount(out, "size=16m");
    if (!mount.Mounted()) GTEST_SKIP() << "tmpfs cannot be mounted here";
    const Folder earlier = Export(out, "first");
    tarvo_test::FillUp(out);
    const Result failed = RunBatch(Args(out, "second"), root / "full");
    fs::remove(out / "filler");
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(failed.err.find("No space left on device") != std::string::npos ||
                failed.err.find("Error saving file") != std::string::npos)
        << failed.err;
    EXPECT_EQ(Difference(Contents(out), earlier), "");
}

// ---- ended in the middle ----

// Waits until the run has a temporary file in folder (it is writing), then sends signal.
// False when the run ended first.
bool StopWhileWriting(const Child& child, const fs::path& folder, int signal)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        std::error_code error;
        for (fs::directory_iterator it(folder, error), last; !error && it != last;
             it.increment(error))
            if (it->path().filename().string().find(".tmp" + std::to_string(child.pid)) !=
                std::string::npos) {
                ::kill(child.pid, signal);
                return true;
            }
        // Ended (left for Wait to collect)?
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) ==
                0 &&
            info.si_pid == child.pid)
            return false;
    }
    return false;
}

struct Stop {
    const char* name;
    int signal;
};
const Stop kStops[] = {
    {"kill9", SIGKILL}, {"sigint", SIGINT}, {"sigterm", SIGTERM}, {"sighup", SIGHUP}};

class StoppedExport : public ExportFault {};

TEST_P(StoppedExport, LeavesTheEarlierExportAndNoTemporary)
{
    // Large enough that the writing takes a while; one figure for every format.
    UseSharedFigure("--vertices 60000 --frames 12");
    if (HasFatalFailure()) return;
    const Folder earlier = Export(out, "first");
    // A signal that comes while the files are renamed waits for the renames: then the new
    // export is there, whole.
    const Folder later = Export(root / "later", "second");
    for (const Stop& stop : kStops) {
        SCOPED_TRACE(stop.name);
        // The files are written in a short while at the end: a busy machine may let a run
        // finish before it is caught writing; then it is tried again from the earlier export.
        bool stopped = false;
        Result result;
        for (int attempt = 0; attempt < 20 && !stopped; ++attempt) {
            if (attempt > 0) Export(out, "first");
            const Child child = Start(Args(out, "second"), root / stop.name);
            stopped = StopWhileWriting(child, out, stop.signal);
            result = Wait(child);
            // Seen writing, but done and gone before the signal came: not stopped either.
            if (result.status == 0) stopped = false;
        }
        if (!stopped) {
            ADD_FAILURE() << "no run could be stopped while writing: " << result.err;
            continue;
        }
        EXPECT_EQ(result.status, -stop.signal) << result.err;
        Folder now = Contents(out);
        if (stop.signal == SIGKILL) {
            // Nothing can clean up after SIGKILL: the next run that writes these names does.
            const bool whole =
                std::all_of(earlier.begin(), earlier.end(),
                            [&](const auto& f) { return now[f.first] == f.second; }) ||
                std::all_of(later.begin(), later.end(),
                            [&](const auto& f) { return now[f.first] == f.second; });
            EXPECT_TRUE(whole) << "neither export whole";
            EXPECT_EQ(Difference(Export(out, "first"), earlier), "");
        } else {
            const std::string fromEarlier = Difference(now, earlier);
            EXPECT_TRUE(fromEarlier.empty() || Difference(now, later).empty()) << fromEarlier;
            Export(out, "first");
        }
    }
}

// ---- what stands at an output name ----

// A link at each output name is replaced by the new file; what it pointed to is untouched.
TEST_P(ExportFault, ALinkAtEachOutputNameIsReplacedNotWrittenThrough)
{
    for (const std::string& name : Outputs(out)) {
        SCOPED_TRACE(name);
        const fs::path victim = root / ("victim-" + name);
        WriteFileBytes(victim.string(), "not the export's");
        fs::create_symlink(victim, out / name);
    }
    const Folder written = Export(out, "first");
    for (const std::string& name : Outputs(out)) {
        EXPECT_FALSE(fs::is_symlink(out / name)) << name;
        EXPECT_EQ(ReadFileBytes((root / ("victim-" + name)).string()), "not the export's");
    }
    EXPECT_EQ(Names(written), Outputs(out));
}

// A FIFO (or a device) at any output name: refused before any work, nothing written, and no
// wait for a reader that never comes.
TEST_P(ExportFault, AFifoOrDeviceAtAnOutputNameIsRefusedBeforeWork)
{
    for (const std::string& name : Outputs(out)) {
        for (const bool device : {false, true}) {
            SCOPED_TRACE(name + (device ? " device" : " fifo"));
            fs::remove_all(out);
            fs::create_directories(out);
            const std::string at = (out / name).string();
            if (device) {
                if (::mknod(at.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) continue; // /dev/null
            } else {
                ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
            }
            const Result result = RunBatch(Args(out, "first"), root / "fifo");
            EXPECT_EQ(result.status, 1);
            EXPECT_NE(result.err.find("Cannot write the file " + at + ": it is a " +
                                      (device ? "device" : "FIFO") + ", not a regular file"),
                      std::string::npos)
                << result.err;
            EXPECT_EQ(Names(Contents(out)), std::vector<std::string>{name});
        }
    }
}

// ---- two runs to one name ----

// Fifty times two runs export different animations to one name at once: what is there after
// each round is one whole export of one of them (never the .gltf of one with the .bin of the
// other), and a run that did not write says why.
TEST_P(ExportFault, TwoRunsToOneNameNeverMixTheirFiles)
{
    const Folder first = Export(root / "a", "first");
    const Folder second = Export(root / "b", "second");
    ASSERT_FALSE(first == second);
    int bothWrote = 0;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        const Child a = Start(Args(out, "first"), root / "race-a");
        const Child b = Start(Args(out, "second"), root / "race-b");
        const Result ra = Wait(a);
        const Result rb = Wait(b);
        for (const Result* r : {&ra, &rb})
            if (r->status != 0) {
                EXPECT_EQ(r->status, 1);
                EXPECT_NE(r->err.find("Another export to " + Target(out) + " is running"),
                          std::string::npos)
                    << r->err;
            }
        EXPECT_TRUE(ra.status == 0 || rb.status == 0);
        bothWrote += ra.status == 0 && rb.status == 0;
        const Folder now = Contents(out);
        EXPECT_TRUE(now == first || now == second) << "a mixed export";
    }
    RecordProperty("both_wrote", bothWrote);
}

// ---- a texture copy onto an input ----

// A texture named maps/0.obj would be copied beside the .gltf as walk_0.obj, the base mesh:
// the export is refused before anything is written. Beside the inputs, a point cache would
// replace the library walk.mtl in the same way; the other formats write no such name.
TEST_P(ExportFault, ACopyThatWouldReplaceAnInputIsRefused)
{
    fs::create_directories(in / "maps");
    WriteFileBytes((in / "maps" / "0.obj").string(), kPng);
    std::string mtl = ReadFileBytes((in / "walk.mtl").string());
    mtl.replace(mtl.find("map_Kd skin.png"), 15, "map_Kd maps/0.obj");
    WriteFileBytes((in / "walk.mtl").string(), mtl);
    const Folder before = Contents(in);

    const std::string target = (in / (std::string("walk.") + GetParam().name)).string();
    std::vector<std::string> args = Args(out, "first");
    args[static_cast<std::size_t>(std::find(args.begin(), args.end(), "-o") - args.begin()) + 1] =
        target;
    const Result result = RunBatch(args, root / "copy");
    std::string replaced;
    if (GetParam().format == TExportFormat::Gltf) replaced = base;
    if (GetParam().format == TExportFormat::Pc2 || GetParam().format == TExportFormat::Mdd)
        replaced = (in / "walk.mtl").string();
    if (replaced.empty()) {
        EXPECT_EQ(result.status, 0) << result.err;
        return;
    }
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(": the output would replace the input " + replaced),
              std::string::npos)
        << result.err;
    EXPECT_EQ(Contents(in), before);
}

// An export into the texture's own folder never writes over the texture: the MAXScript and the
// point cache's library name it where it lies, the .gltf refers to it there (a PNG needs no
// copy), the .glb holds its bytes; every file that was there stays as it was.
TEST_P(ExportFault, AnExportBesideTheTextureLeavesItAsItWas)
{
    const Folder before = Contents(in);
    const std::string target = (in / ("take." + std::string(GetParam().name))).string();
    std::vector<std::string> args = Args(out, "first");
    *(std::find(args.begin(), args.end(), "-o") + 1) = target;
    const Result result = RunBatch(args, root / "beside");
    ASSERT_EQ(result.status, 0) << result.err;
    const Folder now = Contents(in);
    for (const auto& [name, bytes] : before)
        EXPECT_TRUE(now.contains(name) && now.at(name) == bytes) << name << " changed";
    const std::string stem = (in / "take").string();
    const std::map<TExportFormat, std::pair<std::string, std::string>> named = {
        {TExportFormat::MaxScript, {target, "bitmaptexture filename:\"skin.png\""}},
        {TExportFormat::Glb, {target, kPng}},
        {TExportFormat::Gltf, {target, "\"uri\":\"skin.png\""}},
        {TExportFormat::Pc2, {stem + ".mtl", "\nmap_Kd skin.png\n"}},
        {TExportFormat::Mdd, {stem + ".mtl", "\nmap_Kd skin.png\n"}},
    };
    const auto& [file, text] = named.at(GetParam().format);
    EXPECT_NE(ReadFileBytes(file).find(text), std::string::npos) << file;
    EXPECT_FALSE(now.contains("take_skin.png"));
}

// A report named like one of the export's files, or like an input (the base mesh, the texture
// its library names, by any name of that file), and an export through a link to the texture,
// are refused before any work: nothing is written, the folders stay as they were.
TEST_P(ExportFault, AReportNamingAnOutputOrAnInputIsRefusedBeforeWork)
{
    const Folder earlier = Export(out, "first");
    const Folder inputs = Contents(in);
    const std::vector<std::string> outputs = ExportOutputs(GetParam().format, Target(out));
    const std::string plot = (out / "errors.svg").string();
    const std::string texture = (in / "skin.png").string();
    const fs::path links = root / "links";
    fs::create_directories(links);
    fs::create_symlink(texture, links / "skin.png");
    fs::create_symlink(texture, links / ("walk." + std::string(GetParam().name)));
    struct Row {
        std::vector<std::string> args;
        std::string input; // the input named in the message; "" for two outputs
    };
    std::vector<Row> rows = {
        {{"--errors-csv", outputs.front()}, ""},
        {{"--errors-csv", outputs.back()}, ""},
        {{"--errors-csv", base}, base},
        {{"--errors-csv", plot, "--errors-plot", plot}, ""},
        {{"--errors-plot", texture}, texture},
        {{"--errors-csv", fs::relative(texture).string()}, texture},
        {{"--errors-plot", (in / ".." / "in" / "skin.png").string()}, texture},
        {{"--errors-plot", (links / "skin.png").string()}, texture},
        {{"-o", (links / ("walk." + std::string(GetParam().name))).string()}, texture},
    };
    if (GetParam().format == TExportFormat::Gltf) // the plot on the texture's copy
        rows.push_back({{"--errors-plot", (out / "walk_skin.png").string()}, ""});
    for (const Row& row : rows) {
        const std::string& named = row.args[1];
        SCOPED_TRACE(row.args[0] + " " + named);
        std::vector<std::string> args = Args(out, "second");
        if (row.args[0] == "-o")
            *(std::find(args.begin(), args.end(), "-o") + 1) = named;
        else
            args.insert(args.end(), row.args.begin(), row.args.end());
        const Result result = RunBatch(args, root / "report");
        EXPECT_EQ(result.status, 1);
        const std::string expected =
            row.input.empty() ? named + ": two outputs of the run would be written to this file"
                              : named + ": the output would replace the input " + row.input;
        EXPECT_NE(result.err.find(expected), std::string::npos) << result.err;
        EXPECT_EQ(Difference(Contents(out), earlier), "");
        EXPECT_EQ(Difference(Contents(in), inputs), "");
    }
}

// A name as long as a file name may be (its longest file 255 bytes) exports, its temporaries,
// lock and commit record all fitting beside it; one byte longer is refused, naming the file
// and its length.
TEST_P(ExportFault, LongNamesWorkAndATooLongOneIsBlamedOnItsLength)
{
    const std::string extension = std::string(".") + GetParam().name;
    // The longest stem whose every file fits: the .ms's data file adds "_0.3ds", a .gltf's
    // texture copy "_skin.png".
    const std::size_t longest =
        255 - std::max<std::size_t>({extension.size(), std::string(".mtl").size(),
                                     GetParam().format == TExportFormat::MaxScript ? 6u : 0u,
                                     GetParam().format == TExportFormat::Gltf ? 9u : 0u});
    for (const std::size_t length : {longest, longest + 1}) {
        SCOPED_TRACE(length);
        const fs::path folder = root / ("long" + std::to_string(length));
        fs::create_directories(folder);
        const std::string target = (folder / (std::string(length, 'n') + extension)).string();
        std::vector<std::string> args{"convert", base};
        args.insert(args.end(), frames.begin(), frames.end());
        args.insert(args.end(), {"-o", target, "--quiet"});
        const Result result = RunBatch(args, root / "long");
        if (length == longest) {
            EXPECT_EQ(result.status, 0) << result.err;
            const Folder written = Contents(folder);
            EXPECT_EQ(written.size(), Outputs(out).size()) << Names(written).front();
            EXPECT_TRUE(written.contains(fs::path(target).filename().string()));
        } else {
            EXPECT_EQ(result.status, 1);
            // The file of the longest name is blamed, for its length.
            EXPECT_NE(result.err.find(std::string(length, 'n')), std::string::npos);
            EXPECT_NE(result.err.find(": its name has 256 bytes, more than the 255 a file name may "
                                      "have"),
                      std::string::npos)
                << result.err;
            EXPECT_TRUE(Contents(folder).empty());
        }
    }
}

// A MAXScript export whose name holds a backslash is refused: the script's strings would read
// it as a folder's end and import another file.
TEST(ExportNames, ABackslashInAScriptNameIsRefused)
{
    const fs::path dir = tarvo_test::TestTempDir();
    const std::string base = tarvo_test::MakeSample(dir.string(), "--vertices 20 --frames 2");
    const std::string target = (dir / "back\\slash.ms").string();
    const Result result = RunBatch({"convert", base, "-o", target, "--quiet"}, dir / "run");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Cannot write the file " + target +
                              ": the script would read the backslash in its name as a folder's "
                              "end; choose a name without one"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(target));
}

// ---- a kill or a failure at every step of the commit ----

// strace runs here (the test machine may forbid tracing).
bool CanTrace()
{
    return std::system("strace -f -qq -o /dev/null true > /dev/null 2>&1") == 0;
}

// The files a folder holds, back as they were.
void Restore(const fs::path& dir, const Folder& folder)
{
    for (const auto& entry : fs::directory_iterator(dir))
        fs::remove_all(entry.path());
    for (const auto& [name, bytes] : folder)
        WriteFileBytes((dir / name).string(), bytes);
}

// The steps of a commit a fault is injected at: every rename, link, unlink and fsync.
constexpr const char* kCommitCalls[] = {"rename", "link", "unlink", "fsync"};

// How often each of kCommitCalls is made by tarvo-batch with args.
std::map<std::string, int> CountCalls(const std::vector<std::string>& args, const fs::path& log)
{
    const std::string trace = log.string() + ".trace";
    const Result result =
        Wait(Start(args, log, std::nullopt,
                   {"strace", "-f", "-qq", "-o", trace, "-e", "trace=rename,link,unlink,fsync"}));
    EXPECT_EQ(result.status, 0) << result.err;
    std::map<std::string, int> counts;
    std::istringstream lines(ReadFileBytes(trace));
    for (std::string line; std::getline(lines, line);) {
        // "PID  call(...) = result": the pid is padded with blanks.
        const std::size_t name = line.find_first_not_of(' ', line.find(' '));
        const std::size_t open = line.find('(');
        if (name != std::string::npos && open != std::string::npos && open > name)
            ++counts[line.substr(name, open - name)];
    }
    return counts;
}

// The run is stopped by SIGKILL, or sees the call fail with EIO, at each call of the commit in
// turn; then one export that fails (a full disk) and one that succeeds follow. After the
// faulty run and after the failing one the folder holds the earlier export or the faulty
// run's, whole, and nothing else; after the succeeding one, its own export alone.
TEST_P(ExportFault, AKillOrAFailureAtEveryCommitStepLeavesOneExportWhole)
{
    if (!CanTrace()) GTEST_SKIP() << "strace cannot trace here";
    const Folder earlier = Export(out, "first");
    const std::map<std::string, int> counts = CountCalls(Args(out, "second"), root / "count");
    ASSERT_TRUE(counts.contains("rename") && counts.contains("fsync"))
        << ReadFileBytes((root / "count.trace").string());
    const Folder later = Contents(out);
    ASSERT_EQ(Names(later), Outputs(out));
    // Temporaries of a run that ended are removed by the next export that writes their file;
    // a record or lock whose removal failed, by the next export to the name.
    const auto whole = [&](const std::string& when, bool leftRecord) {
        Folder now = Contents(out);
        std::erase_if(now, [&](const auto& file) {
            const std::string& name = file.first;
            const std::size_t mark = name.rfind(".tmp");
            return (mark != std::string::npos && mark + 4 < name.size() &&
                    std::isdigit(static_cast<unsigned char>(name[mark + 4]))) ||
                   (leftRecord && (name == "walk.tarvo-commit" || name.ends_with(".tarvo-lock")));
        });
        const std::string fromEarlier = Difference(now, earlier);
        const std::string fromLater = Difference(now, later);
        EXPECT_TRUE(fromEarlier.empty() || fromLater.empty())
            << when << ": against the earlier export: " << fromEarlier
            << " against the faulty run's: " << fromLater;
    };
    int faults = 0;
    for (const char* call : kCommitCalls) {
        const auto count = counts.find(call);
        for (int k = 1; count != counts.end() && k <= count->second; ++k) {
            for (const std::string fault : {"signal=KILL", "error=EIO"}) {
                const std::string what = std::string(call) + " " + std::to_string(k) + " " + fault;
                SCOPED_TRACE(what);
                Restore(out, earlier);
                const std::string inject =
                    "inject=" + std::string(call) + ":" + fault + ":when=" + std::to_string(k);
                Wait(Start(Args(out, "second"), root / "faulty", std::nullopt,
                           {"strace", "-f", "-qq", "-o", "/dev/null", "-e",
                            "trace=" + std::string(call), "-e", inject}));
                ++faults;
                if (fault == "signal=KILL") {
                    const Result failed = RunBatch(Args(out, "second"), root / "full", 200);
                    EXPECT_EQ(failed.status, 1) << failed.err;
                    whole("after the failing export", false);
                } else {
                    whole("after the faulty run", true);
                }
                const Result next = RunBatch(Args(out, "first"), root / "next");
                EXPECT_EQ(next.status, 0) << next.err;
                EXPECT_EQ(Difference(Contents(out), earlier), "") << "after the next export";
            }
        }
    }
    EXPECT_GE(faults, 2 * 3);
}

INSTANTIATE_TEST_SUITE_P(Formats, ExportFault, testing::ValuesIn(kFormats), FormatName);
INSTANTIATE_TEST_SUITE_P(Formats, StoppedExport, testing::ValuesIn(kFormats), FormatName);

// ---- the lock itself ----

TEST(ExportLock, ASecondLockOnTheNameFailsAndTheFileGoesWithTheFirst)
{
    const fs::path dir = tarvo_test::TestTempDir();
    const std::string path = (dir / "walk.gltf").string();
    {
        const TExportLock first(path);
        EXPECT_TRUE(fs::exists(dir / "walk.tarvo-lock"));
        try {
            const TExportLock second((dir / "walk.glb").string()); // the same NAME
            ADD_FAILURE() << "locked twice";
        } catch (const TVorError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Another export to " + (dir / "walk.glb").string() +
                          " is running; wait until it has ended or choose another name");
        }
    }
    EXPECT_FALSE(fs::exists(dir / "walk.tarvo-lock"));
    const TExportLock again(path); // a lock file left by a killed run is taken over
}

// Two exports that share any file share a lock: a .pc2 and an .mdd to one stem (both write
// NAME.obj and NAME.mtl), a .gltf and any export whose files start like its texture copy's.
TEST(ExportLock, ExportsSharingAFileExcludeEachOther)
{
    const fs::path dir = tarvo_test::TestTempDir();
    const std::string pc2 = (dir / "walk.pc2").string();
    const std::string mdd = (dir / "walk.mdd").string();
    const std::string gltf = (dir / "take.gltf").string();
    const std::string copy = (dir / "take_skin.glb").string();
    const TExportLock first(pc2, ExportOutputs(TExportFormat::Pc2, pc2));
    const TExportLock third(gltf,
                            {gltf, (dir / "take.bin").string(), (dir / "take_skin.png").string()});
    for (const std::string& other : {mdd, copy}) {
        try {
            const TExportLock second(other, ExportOutputs(TExportFormat::Mdd, other));
            ADD_FAILURE() << "locked twice: " << other;
        } catch (const TVorError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Another export to " + other +
                          " is running; wait until it has ended or choose another name");
        }
    }
}

// A lock that cannot be made or taken refuses the export, naming the lock and why; nothing
// is written and what stands at the lock's name stays.
TEST(ExportLock, ALockThatCannotBeTakenRefusesTheExport)
{
    const fs::path root = tarvo_test::TestTempDir();
    const bool root_user = ::geteuid() == 0;
    const struct {
        const char* what;
        std::string reason;
    } rows[] = {
        {"folder", "it is a folder, not a lock file"},
        {"link", "it is a link, not a lock file"},
        {"other user", "it belongs to another user"},
        {"read-only folder", root_user ? "Read-only file system" : "Permission denied"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path dir = root / row.what;
        fs::create_directories(dir);
        const std::string lock = (dir / "walk.tarvo-lock").string();
        std::optional<tarvo_test::TmpfsMount> mount;
        const std::string what = row.what;
        if (what == "folder") fs::create_directory(lock);
        if (what == "link") fs::create_symlink(root / "elsewhere", lock);
        if (what == "other user") {
            WriteFileBytes(lock, "");
            if (::chown(lock.c_str(), 65534, 65534) != 0) {
                fs::remove(lock); // only root gives a file away
                continue;
            }
        }
        if (what == "read-only folder") {
            if (root_user) {
                mount.emplace(dir, "size=64k");
                if (!mount->MakeReadOnly()) continue; // no mounting here
            } else {
                fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
            }
        }
        const std::string path = (dir / "walk.gltf").string();
        try {
            const TExportLock held(path, ExportOutputs(TExportFormat::Gltf, path));
            ADD_FAILURE() << "locked";
        } catch (const TVorError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Cannot lock the export to " + path + ": " + lock + ": " + row.reason);
        }
        EXPECT_FALSE(fs::exists(dir / "walk.gltf"));
        if (what != "read-only folder") {
            EXPECT_NE(fs::symlink_status(lock).type(), fs::file_type::not_found);
        }
        if (what == "read-only folder" && !root_user) fs::permissions(dir, fs::perms::owner_all);
    }
}

} // namespace
