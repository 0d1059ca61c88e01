// Replays every input a fuzz target once failed on (fuzz/regressions/<target>/) through the
// target's own entry point: no crash, no sanitizer report, no escaping exception.
#include "FuzzEntryPoints.h"
#include "support/SampleFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void ReplayAll(const std::string& target,
               const std::function<void(const uint8_t*, std::size_t)>& entry)
{
    const fs::path dir = fs::path(TARVO_SOURCE_DIR) / "fuzz" / "regressions" / target;
    // A missing folder ends the replay here as a plain failure, before directory_iterator could
    // throw on it.
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    int replayed = 0;
    // Subfolders are not walked; one would count as an input itself.
    for (const auto& file : fs::directory_iterator(dir)) {
        ++replayed;
        // Checks that fail inside the entry point are then reported with the input's path.
        SCOPED_TRACE(file.path().string());
        const std::string bytes = tarvo_test::ReadFileBytes(file.path().string());
        // The pointer is good for this call only, as bytes dies with each turn of the loop.
        entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    // Without this count an empty folder would pass with nothing replayed.
    EXPECT_GT(replayed, 0) << "nothing in " << dir;
}

TEST(FuzzRegressions, ObjFull)
{
    // The lambda supplies the third argument, which ReplayAll's two-argument callback has no place
    // for.
    ReplayAll("obj_full",
              [](const uint8_t* d, std::size_t n) { tarvo_fuzz::FuzzObj(d, n, false); });
}
TEST(FuzzRegressions, ObjVertices)
{
    ReplayAll("obj_vertices",
              [](const uint8_t* d, std::size_t n) { tarvo_fuzz::FuzzObj(d, n, true); });
}
TEST(FuzzRegressions, Mtl)
{
    ReplayAll("mtl", tarvo_fuzz::FuzzMtl);
}
TEST(FuzzRegressions, VertexFile)
{
    ReplayAll("vertex_file", tarvo_fuzz::FuzzVertexFile);
}
TEST(FuzzRegressions, Pipeline)
{
    ReplayAll("pipeline", tarvo_fuzz::FuzzPipeline);
}
TEST(FuzzRegressions, Project)
{
    // Folders are not discovered: a new target's inputs are replayed once a test names its folder.
    ReplayAll("project", tarvo_fuzz::FuzzProject);
}

} // namespace
