#pragma once
// Test support shared by every test executable (built through tarvo_add_test):
// a fresh temporary directory per test, the sample animation generator, small file and text
// helpers, shell quoting. TempDir.h and ExpectVec.h beside it hold the rest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace tarvo_test {

// Single-quoted for /bin/sh, so paths with blanks or quotes reach the program unchanged.
inline std::string ShellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// The directory of one test's files: TARVO_BINARY_DIR/test-tmp/<suite>/<test>.
inline std::filesystem::path TestTempDirOf(const ::testing::TestInfo* info)
{
    auto clean = [](std::string name) {
        for (char& c : name)
            if (c == '/' || c == '\\' || c == ' ') c = '_';
        return name;
    };
    std::filesystem::path dir = std::filesystem::path(TARVO_BINARY_DIR) / "test-tmp";
    if (info != nullptr) return dir / clean(info->test_suite_name()) / clean(info->name());
    return dir / "no-test";
}

// An empty directory of the running test, emptied first, so a rerun never sees files of an
// earlier run.
inline std::filesystem::path TestTempDir()
{
    std::filesystem::path dir =
        TestTempDirOf(::testing::UnitTest::GetInstance()->current_test_info());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Removes a test's directory once it has passed, so a whole run leaves only the files of the
// tests that failed (for a look at them) and does not fill the disk of the machine it runs on.
class TRemovePassedTestDirs : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        if (!info.result()->Passed()) return;
        std::error_code ignored;
        std::filesystem::remove_all(TestTempDirOf(&info), ignored);
    }
};

// For a test program's main, after InitGoogleTest.
inline void RemovePassedTestDirs()
{
    // The listener list owns what it is given.
    ::testing::UnitTest::GetInstance()->listeners().Append(new TRemovePassedTestDirs);
}

// File name of one frame of a generated sample, as the generator names it.
inline std::string SampleFrameName(int frame, const std::string& name = "walk", int pad = 0)
{
    std::string number = std::to_string(frame);
    if (static_cast<int>(number.size()) < pad)
        number.insert(0, static_cast<std::size_t>(pad) - number.size(), '0');
    return name + "_" + number + ".obj";
}

// Runs tools/make_sample.py --out dir with the given extra arguments (for example
// "--vertices 500 --frames 4 --crlf") and returns the path of the base mesh (frame 0),
// taking --name and --pad from args. Throws std::runtime_error when the generator fails.
inline std::string MakeSample(const std::string& dir, const std::string& args = "")
{
    const std::string command =
        ShellQuote(TARVO_PYTHON) + " " +
        ShellQuote(std::string(TARVO_SOURCE_DIR) + "/tools/make_sample.py") + " --out " +
        ShellQuote(dir) + " " + args;
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("sample generator failed: " + command);

    std::string name = "walk";
    int pad = 0;
    std::istringstream words(args);
    std::vector<std::string> list{std::istream_iterator<std::string>(words), {}};
    for (std::size_t i = 0; i + 1 < list.size(); ++i) {
        if (list[i] == "--name") name = list[i + 1];
        if (list[i] == "--pad") pad = std::stoi(list[i + 1]);
    }
    return (std::filesystem::path(dir) / SampleFrameName(0, name, pad)).string();
}

// The whole file as bytes; throws std::runtime_error when it cannot be read.
inline std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines of text, without their LF; a last line without one counts too.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

} // namespace tarvo_test

using tarvo_test::MakeSample;
