#pragma once
// The generated figures the OBJ benchmarks read, made once per build directory: walk_0.obj of
// about 60k vertices (8.9 MB) and of 1M vertices (160 MB). The Tarvo and peer benchmarks read
// the same files.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench_samples {

inline std::string SampleObj(int vertices)
{
    const std::string dir =
        std::string(TARVO_BINARY_DIR) + "/bench-data/obj-" + std::to_string(vertices);
    const std::string obj = dir + "/walk_0.obj";
    if (!std::filesystem::exists(obj)) {
        std::filesystem::create_directories(dir);
        const std::string command = std::string("\"") + TARVO_PYTHON + "\" \"" + TARVO_SOURCE_DIR +
                                    "/tools/make_sample.py\" --out \"" + dir + "\" --vertices " +
                                    std::to_string(vertices) + " --frames 1 > /dev/null";
        if (std::system(command.c_str()) != 0 || !std::filesystem::exists(obj)) return {};
    }
    return obj;
}

inline std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline int64_t FileSize(const std::string& path)
{
    return static_cast<int64_t>(std::filesystem::file_size(path));
}

// The physical yardstick of a vertices-only read: the three numbers of every "v " line of
// text, with std::from_chars, appended to values (cleared first).
inline void ParseVertexLines(const char* p, const char* end, std::vector<float>& values)
{
    values.clear();
    while (p < end) {
        const char* newline = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* lineEnd = newline != nullptr ? newline : end;
        if (lineEnd - p >= 2 && p[0] == 'v' && p[1] == ' ') {
            const char* q = p + 2;
            for (int k = 0; k < 3; ++k) {
                while (q < lineEnd && *q == ' ')
                    ++q;
                float value = 0;
                q = std::from_chars(q, lineEnd, value).ptr;
                values.push_back(value);
            }
        }
        p = lineEnd + 1;
    }
}

// An empty folder of the build directory's bench-tmp, emptied first.
inline std::filesystem::path WorkDir(const std::string& name)
{
    std::filesystem::path dir = std::filesystem::path(TARVO_BINARY_DIR) / "bench-tmp" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// The physical bound of an export: the bytes of the files it wrote (read into memory once)
// written with plain fwrite over files of the same names in the folder copies, once per
// iteration. With replace, each is written under a temporary name and renamed over its
// target when whole, as an export must write them so as never to leave a half-written file.
// With synced (replace too), each file is also flushed to the disk before its rename and the
// folder after the renames, as the exports write them, so that both pay for the same syncs.
inline void WriteBytesOf(benchmark::State& state, const std::vector<std::string>& written,
                         const std::filesystem::path& copies, bool replace = false,
                         bool synced = false)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& file : written)
        files.emplace_back((copies / std::filesystem::path(file).filename()).string(),
                           ReadWhole(file));
    replace = replace || synced;
    uint64_t bytes = 0;
    for (auto _ : state) {
        for (const auto& [path, content] : files) {
            const std::string target = replace ? path + ".tmp" : path;
            std::FILE* f = std::fopen(target.c_str(), "wb");
            if (!f) return state.SkipWithError("cannot write");
            std::fwrite(content.data(), 1, content.size(), f);
            if (synced && (std::fflush(f) != 0 || ::fsync(fileno(f)) != 0))
                return state.SkipWithError("cannot sync");
            std::fclose(f);
            if (replace && std::rename(target.c_str(), path.c_str()) != 0)
                return state.SkipWithError("cannot rename");
            bytes += content.size();
        }
        if (synced) {
            const int folder = ::open(copies.c_str(), O_RDONLY | O_DIRECTORY);
            if (folder >= 0) {
                ::fsync(folder);
                ::close(folder);
            }
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// Runs the command (found on PATH when it has no slash) to its end, its output to /dev/null;
// false when it cannot start or fails. threads, when given, replaces TARVO_THREADS in the
// child's environment ("" removes it: all cores). Its peak resident memory goes to peakBytes,
// its CPU time (user + system, all threads) to cpuSeconds.
//
// The peak is measured by /usr/bin/time, which forks the command from its own small process:
// a process spawned straight from this one keeps this process's peak as its own (Linux carries
// the peak of the memory it started with over the exec), and a benchmark that has loaded a
// large figure would report that for every child.
inline bool RunChild(std::vector<std::string> args, const std::optional<std::string>& threads,
                     long& peakBytes, double& cpuSeconds)
{
    const std::string peakFile =
        std::string(TARVO_BINARY_DIR) + "/bench-tmp/peak-" + std::to_string(::getpid());
    std::error_code error;
    std::filesystem::create_directories(std::string(TARVO_BINARY_DIR) + "/bench-tmp", error);
    const bool timed = ::access("/usr/bin/time", X_OK) == 0;
    if (timed) args.insert(args.begin(), {"/usr/bin/time", "-f", "%M", "-o", peakFile});
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (!threads || std::strncmp(*e, "TARVO_THREADS=", 14) != 0) env.emplace_back(*e);
    if (threads && !threads->empty()) env.push_back("TARVO_THREADS=" + *threads);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const bool started =
        posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started) return false;
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid) return false;
    peakBytes = usage.ru_maxrss * 1024L;
    if (timed) {
        std::FILE* f = std::fopen(peakFile.c_str(), "r");
        long kilobytes = 0;
        if (f != nullptr && std::fscanf(f, "%ld", &kilobytes) == 1) peakBytes = kilobytes * 1024L;
        if (f != nullptr) std::fclose(f);
        std::remove(peakFile.c_str());
    }
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline bool RunChild(std::vector<std::string> args, const std::optional<std::string>& threads,
                     long& peakBytes)
{
    double cpuSeconds = 0;
    return RunChild(std::move(args), threads, peakBytes, cpuSeconds);
}

} // namespace bench_samples
