// The float-range check before an export, for every format: a scale or a rate that would write
// a number past the float range is refused before anything is written.
#include "export/ExportAnimation.h"
#include "support/ProjectFixture.h"

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

using namespace project_test;

// Scales and rates that would push a written number past the float range: refused for every
// format before anything is written (a PC2 with infinities, an OBJ with zeros, MDD times inf).
TEST_F(ProjectTest, ValuesPastTheFloatRangeAreRefusedForEveryFormat)
{
    LoadQuad();
    app.ConvertObjFrames({Frame("walk_0.obj", 0), Frame("walk_1.obj", 0.5f)});
    struct Case {
        TExportFormat format;
        TModernExportOptions options;
        std::string message; // "" when the export is written
    };
    const std::string scaleError = "The coordinates do not fit in a 32-bit float at the scale "
                                   "3e+38: the largest, 1.5, would become 4.5e+38";
    const std::string timeError = "The frame times do not fit in a 32-bit float at 1e-45 frames "
                                  "per second: frame 1 would be at 7.136e+44 seconds";
    const Case cases[] = {
        {TExportFormat::Glb, {24.0f, 3e38f}, scaleError},
        {TExportFormat::Gltf, {24.0f, 3e38f}, scaleError},
        {TExportFormat::Pc2, {24.0f, 3e38f}, scaleError},
        {TExportFormat::Mdd, {24.0f, 3e38f}, scaleError},
        {TExportFormat::Glb, {1e-45f, 1.0f}, timeError},
        {TExportFormat::Gltf, {1e-45f, 1.0f}, timeError},
        {TExportFormat::Mdd, {1e-45f, 1.0f}, timeError},
        {TExportFormat::Pc2, {1e-45f, 1.0f}, ""}, // no times in the file
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path =
            PathOf("out" + std::to_string(n++) + "." + std::string(ExportFormatName(c.format)));
        SCOPED_TRACE(path);
        std::string error;
        try {
            ExportAnimation(app, path, c.format, c.options);
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(fs::exists(path), c.message.empty());
    }

    // The MAXScript export scales by the whole-number scale.
    LoadQuad();
    app.SetScale(2147483520.0f);
    app.ConvertObjFrames({Frame("walk_2.obj", 1e30f)});
    std::string error;
    try {
        ExportAnimation(app, PathOf("big.ms"), TExportFormat::MaxScript, {});
    } catch (const std::exception& e) {
        error = e.what();
    }
    EXPECT_EQ(error, "The coordinates do not fit in a 32-bit float at the scale 2147483520: the "
                     "largest, 1e+30, would become 2.147e+39");
    EXPECT_FALSE(fs::exists(PathOf("big.ms")));
}

} // namespace
