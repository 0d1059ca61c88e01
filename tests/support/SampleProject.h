#pragma once
// A project with the generated sample walk loaded: base mesh walk_0.obj and frames 0..F-1.
#include "project/TTarvo_Application.h"
#include "support/SampleFiles.h"

#include <string>
#include <vector>

inline void LoadSampleProject(TTarvo_Application& app, const std::string& dir, int vertices,
                              int frames)
{
    const std::string base = MakeSample(dir, "--vertices " + std::to_string(vertices) +
                                                 " --frames " + std::to_string(frames));
    app.LoadBaseMesh(base);
    std::vector<std::string> files;
    for (int i = 0; i < frames; ++i)
        files.push_back(dir + "/" + tarvo_test::SampleFrameName(i));
    app.ConvertObjFrames(files);
}
