// The caches Blender writes, played as a glTF in three.js: every frame of the MDD (Z-up, read
// turned) shows the positions the PC2 of the same object holds.
#include "support/ProjectFixture.h"

#include "GltfClients.h"
#include "export/ExportAnimation.h"
#include "project/FrameRead.h"
#include "project/WindowCommands.h"

#include <cmath>

using namespace project_test;

TEST_F(ProjectTest, BlenderMddPlaysInThreeAsItsCache)
{
    const std::filesystem::path data =
        std::filesystem::path(TARVO_SOURCE_DIR) / "tests" / "project" / "data" / "blender";
    for (const char* name : {"body1.obj", "body.pc2", "body.mdd"})
        std::filesystem::copy_file(data / name, dir / name);
    app.LoadBaseMesh(PathOf("body1.obj"));
    LoadFramesCommand(app, {PathOf("body.mdd")});
    ASSERT_EQ(app.Frames.size(), 6u);
    ExportAnimation(app, PathOf("body.glb"), TExportFormat::Glb, TModernExportOptions{});
    std::vector<double> times;
    for (int f = 0; f < 6; ++f)
        times.push_back(f / 24.0);
    const tarvo_test::ThreePlay play = tarvo_test::PlayWithThree(PathOf("body.glb"), times);
    ASSERT_EQ(play.frames.size(), 6u);

    // The Y-up cache, read on its own: each glTF vertex lies on one of its frame's vertices,
    // and each of those is shown.
    const TFrameSource pc2 = FrameSourceOf({PathOf("body.pc2")}, 24);
    for (std::size_t f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        const auto frame = ReadCacheFrame(pc2, f);
        const TVorVertices& cache = frame->Objects.front()->Vertices;
        const std::vector<double>& shown = play.frames[f];
        ASSERT_FALSE(shown.empty());
        std::vector<bool> seen(static_cast<std::size_t>(cache.Count()), false);
        for (std::size_t i = 0; i + 2 < shown.size(); i += 3) {
            bool found = false;
            for (int32_t v = 0; v < cache.Count(); ++v) {
                const Vec3 p = *cache.At(v);
                if (std::abs(shown[i] - p.x) < 1e-5 && std::abs(shown[i + 1] - p.y) < 1e-5 &&
                    std::abs(shown[i + 2] - p.z) < 1e-5) {
                    found = true;
                    seen[static_cast<std::size_t>(v)] = true;
                }
            }
            EXPECT_TRUE(found) << "glTF vertex " << i / 3 << ": " << shown[i] << " " << shown[i + 1]
                               << " " << shown[i + 2];
        }
        for (std::size_t v = 0; v < seen.size(); ++v)
            EXPECT_TRUE(seen[v]) << "cache vertex " << v;
    }
}
