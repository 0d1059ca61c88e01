/*
 * Gives a test a scratch directory under the system's temporary directory, named after the running
 * test, so it can only be constructed while a test runs. The constructor empties and creates it,
 * Write and File give paths inside it, and the destructor deletes it again.
 */
#pragma once
// A fresh directory per test, removed with everything in it when the test ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

class TempDir {
  public:
    TempDir()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name =
            std::string("tarvo-mesh-") + info->test_suite_name() + "-" + info->name();
        // Parameterized tests carry a slash in their names, which would otherwise turn into nested
        // directories.
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        path_ = std::filesystem::temp_directory_path() / name;
        // What an aborted run left under the same name goes first, so the test starts with an
        // empty directory.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir()
    {
        // With an error code the removal doesn't throw, which in a destructor would end the
        // program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string File(std::string_view name) const { return (path_ / name).string(); }
    std::string Write(std::string_view name, std::string_view bytes) const
    {
        // The stream is a temporary and closes at the end of its statement, so the bytes are on
        // file before the path is returned.
        const std::string file = File(name);
        std::ofstream(file, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline std::string ReadBytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
