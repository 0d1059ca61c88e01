#pragma once
// The names a sequence's files give: each frame's name (the frame list, the MAXScript
// objects, the glTF morph targets) and the stem of an export named after the base mesh.
// One home for both, so no export sees a name another export gave first.
#include <cstdint>
#include <string>
#include <string_view>

class TTarvo_Application;
class TVorMesh;

// animationName, '_' and number, cut to a field's length: "Figure_0012" for the number text
// of a file name, "Figure_12" for a counted frame number.
std::string FrameObjectName(std::string_view animationName, std::string_view number);

// The name a frame is exported under: the animation name and its counted FrameNumber in
// decimal without leading zeros, whatever name the frame list shows.
std::string ExportFrameName(const TTarvo_Application& app, const TVorMesh& frame);

// The stem of an export named after a sequence file: its name without the folder, the
// extension and the frame number that ParseFrameFileName finds, and without the separator
// before that number (walk_0.obj, walk1.obj, walk.0001.obj and walk_000001.obj all give
// "walk"). A name with no digits keeps its whole name; an empty stem is "animation".
std::string DefaultOutputStem(const std::string& path);
