#pragma once
// The running test's own empty directory (tarvo_test::TestTempDir, under the build directory,
// so several builds testing at once never share one), removed with everything in it when the
// test ends.
#include "support/SampleFiles.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

class TempDir {
  public:
    TempDir() : path_(tarvo_test::TestTempDir()) {}
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string File(std::string_view name) const { return (path_ / name).string(); }
    // Writes bytes to the file name in the directory and returns its path.
    std::string Write(std::string_view name, std::string_view bytes) const
    {
        const std::string file = File(name);
        tarvo_test::WriteFileBytes(file, std::string(bytes));
        return file;
    }
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};
