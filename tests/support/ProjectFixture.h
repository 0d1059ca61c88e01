#pragma once
// A project object with a recording host, a temporary directory and small inline meshes.
#include "project/FrameSource.h"
#include "project/TTarvo_Application.h"
#include "support/RecordingHost.h"
#include "support/SampleFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace project_test {

using Kind = RecordingHost::Kind;

// A unit quad in the z = 0 plane, corners 1 2 / 3 4 (counted as in the file):
//   3 4
//   1 2
// split into the triangles (0, 1, 3) and (0, 3, 2); two materials, no library.
inline const char* kQuadObj = R"(v 0 0 0
v 1 0 0
v 0 1 0
v 1 1 0
vt 0 0
vt 1 0
vt 0 1
vt 1 1
usemtl skin
f 1/1 2/2 4/4
usemtl hair
f 1/1 4/4 3/3
)";

// The vertex lines of one frame of the quad, every vertex moved by (dx, 0, 0).
inline std::string QuadFrameObj(float dx, int vertices = 4)
{
    const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    std::string text;
    for (int i = 0; i < vertices; ++i)
        text += "v " + std::to_string(corners[i % 4][0] + dx) + " " +
                std::to_string(corners[i % 4][1]) + " " + std::to_string(corners[i % 4][2]) + "\n";
    return text;
}

class ProjectTest : public ::testing::Test {
  protected:
    RecordingHost host;
    TTarvo_Application app{host};
    std::filesystem::path dir = tarvo_test::TestTempDir();

    std::string PathOf(const std::string& name) const { return (dir / name).string(); }
    std::string Write(const std::string& name, const std::string& text) const
    {
        tarvo_test::WriteFileBytes(PathOf(name), text);
        return PathOf(name);
    }
    void LoadQuad()
    {
        app.LoadBaseMesh(Write("quad.obj", kQuadObj));
        host.Clear();
    }
    std::string Frame(const std::string& name, float dx) { return Write(name, QuadFrameObj(dx)); }
};

// Expects fn to throw TVorError with exactly this message.
template <typename Fn> void ExpectError(Fn&& fn, const std::string& message)
{
    try {
        fn();
        ADD_FAILURE() << "no error; expected \"" << message << "\"";
    } catch (const std::exception& e) {
        EXPECT_EQ(e.what(), message);
    }
}

// Frames put straight into the list, one vertex set each (for the key-frame commands and the
// optimizer, which do not care how frames were loaded).
inline void SetFrames(TTarvo_Application& app, const std::vector<std::vector<Vec3>>& frames,
                      const std::vector<bool>& present = {})
{
    app.Frames.clear();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (i < present.size() && !present[i]) {
            app.Frames.emplace_back();
            continue;
        }
        auto mesh = std::make_unique<TVorMesh>();
        mesh->FrameNumber = static_cast<int32_t>(i);
        TVorMeshObject* object = mesh->AddObject("frame");
        object->Vertices.SetCount(static_cast<int32_t>(frames[i].size()));
        for (std::size_t v = 0; v < frames[i].size(); ++v)
            *object->Vertices.At(static_cast<int32_t>(v)) = frames[i][v];
        app.Frames.push_back(std::move(mesh));
    }
}

// A base mesh object without reading a file, enough for RequireMesh and FindKeyFrames.
inline void SetBase(TTarvo_Application& app, const std::vector<Vec3>& vertices)
{
    app.Model = std::make_unique<TVorMesh>();
    TVorMeshObject* object = app.Model->AddObject("Default");
    object->Vertices.SetCount(static_cast<int32_t>(vertices.size()));
    for (std::size_t v = 0; v < vertices.size(); ++v)
        *object->Vertices.At(static_cast<int32_t>(v)) = vertices[v];
}

} // namespace project_test
