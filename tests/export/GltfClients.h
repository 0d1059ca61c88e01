#pragma once
// The glTF clients the export tests run under node: the Khronos validator and three.js
// (GLTFLoader with its meshopt decoder, AnimationMixer), through the scripts beside this file.
#include "support/SampleFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace tarvo_test {

// Runs the validator script; its report is printed when the file has errors or warnings.
inline void ExpectValidGltf(const std::string& path)
{
    const std::string command = ShellQuote(TARVO_NODE) + " " + ShellQuote(TARVO_VALIDATE_GLTF) +
                                " " + ShellQuote(TARVO_GLTF_VALIDATOR_MODULES) + " " +
                                ShellQuote(path) + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr) << command;
    std::string report;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        report.append(buffer, n);
    const int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << "the validator finds errors or warnings in (or cannot read) " << path
                         << ":\n"
                         << report.substr(0, 6000);
}

// What three.js (GLTFLoader + AnimationMixer under node) shows at each time: the clip's
// duration and every glTF vertex's position per time; with texCoords, every vertex's texture
// coordinate as its material's map samples it (u, v; -9, -9 where its material has no map).
struct ThreePlay {
    double duration = 0;
    std::vector<std::vector<double>> frames;
    std::vector<double> texCoords;
};

inline ThreePlay PlayWithThree(const std::string& path, const std::vector<double>& times,
                               bool texCoords = false)
{
    std::string command = ShellQuote(TARVO_NODE) + " " + ShellQuote(TARVO_PLAY_GLTF) + " " +
                          ShellQuote(TARVO_THREE_MODULES) + " " + ShellQuote(path);
    if (texCoords) command += " --uv";
    for (const double t : times) {
        char number[32];
        std::snprintf(number, sizeof number, " %.9g", t);
        command += number;
    }
    command += " 2>&1";
    ThreePlay play;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << command;
        return play;
    }
    std::string text;
    char buffer[65536];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, n);
    const int status = ::pclose(pipe);
    if (status != 0) {
        ADD_FAILURE() << "three.js cannot play " << path << ":\n" << text.substr(0, 4000);
        return play;
    }
    const std::vector<std::string> lines = Lines(text);
    if (lines.empty()) return play;
    play.duration = std::stod(lines[0]);
    std::size_t first = 1;
    if (texCoords && lines.size() > 1) {
        std::istringstream in(lines[first++]);
        play.texCoords.assign(std::istream_iterator<double>(in), std::istream_iterator<double>());
    }
    for (std::size_t i = first; i < lines.size(); ++i) {
        std::istringstream in(lines[i]);
        play.frames.emplace_back(std::istream_iterator<double>(in),
                                 std::istream_iterator<double>());
    }
    return play;
}

} // namespace tarvo_test
