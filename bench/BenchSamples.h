#pragma once
// The generated figures the OBJ benchmarks read, made once per build directory: walk_0.obj of
// about 60k vertices (8.9 MB) and of 1M vertices (160 MB). The Tarvo and peer benchmarks read
// the same files.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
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

} // namespace bench_samples
