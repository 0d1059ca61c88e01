#pragma once
// A home of the test program's own: HOME and the XDG folders (settings, data, cache, runtime)
// point into a fresh temporary folder for as long as the object lives, so no choice a user
// made and nothing left on the machine changes a result, and no test writes into the user's
// settings. Programs the tests start inherit it. Every test program makes one at the top of
// main() (support/TestMain.cpp for the ones without a main of their own).
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tarvo_test {

class TTestHome {
  public:
    TTestHome()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tarvo-test-home-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a test home under " + pattern);
        root_ = pattern;
        Point("HOME", "home");
        Point("XDG_CONFIG_HOME", "home/.config");
        Point("XDG_DATA_HOME", "home/.local/share");
        Point("XDG_CACHE_HOME", "home/.cache");
        Point("XDG_STATE_HOME", "home/.local/state");
        // Qt wants the runtime folder private to the user.
        Point("XDG_RUNTIME_DIR", "runtime");
        ::chmod((root_ / "runtime").c_str(), 0700);
    }
    ~TTestHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TTestHome(const TTestHome&) = delete;
    TTestHome& operator=(const TTestHome&) = delete;

    std::filesystem::path Home() const { return root_ / "home"; }

  private:
    void Point(const char* variable, const char* folder) const
    {
        const std::filesystem::path path = root_ / folder;
        std::filesystem::create_directories(path);
        ::setenv(variable, path.c_str(), 1);
    }

    std::filesystem::path root_;
};

} // namespace tarvo_test
