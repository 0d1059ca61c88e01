/*
 * Pure text work that touches no file: exported names share the joining and cutting of
 * FrameObjectName, and the output stem is cut by the number text ParseFrameFileName finds.
 */
#include "project/FrameNames.h"

#include "base/VorPath.h"
#include "mesh/VorText.h"
#include "project/FrameFiles.h"
#include "project/TTarvo_Application.h"

#include <algorithm>

std::string FrameObjectName(std::string_view animationName, std::string_view number)
{
    std::string name(animationName);
    name += '_';
    name += number;
    return FitField(name);
}

std::string ExportFrameName(const TTarvo_Application& app, const TVorMesh& frame)
{
    return FrameObjectName(app.AnimationName, std::to_string(frame.FrameNumber));
}

std::string DefaultOutputStem(const std::string& path)
{
    const FrameFileName parts = ParseFrameFileName(path);
    std::string stem, extension;
    SplitAtLast(parts.bareName, stem, extension, '.', true);
    // The number text is empty too in this case, so walk_12 without an extension keeps its digits.
    if (stem.empty()) stem = parts.bareName; // no extension
    const std::string& number = parts.numberText;
    // The number text of walk_run is "run"; without this test it would be erased.
    const bool numbered =
        std::any_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
    // The number text is the end of the name, or the whole of it.
    if (numbered && stem.size() >= number.size() &&
        stem.compare(stem.size() - number.size(), number.size(), number) == 0)
        stem.erase(stem.size() - number.size());
    // Runs even when no number was erased, and removes repeated separators: walk__12.obj gives
    // walk.
    while (!stem.empty() &&
           (stem.back() == '_' || stem.back() == '.' || stem.back() == '-' || stem.back() == ' '))
        stem.pop_back();
    // 12.obj is all number, so nothing is left of it.
    return stem.empty() ? "animation" : stem;
}
