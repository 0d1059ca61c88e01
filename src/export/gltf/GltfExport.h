#pragma once
// glTF 2.0 export of the animation: the base mesh after the weld, one morph target per key
// frame, and a weights animation that plays as the preview draws.
#include "export/ExportPoints.h"

#include <string>
#include <vector>

class TTarvo_Application;

// Writes path as a self-contained .glb (binary true) or as a .gltf with its .bin and textures
// beside it. Returns every file written, the main file first. Warnings (a texture that cannot
// be read) go to the host's message box. Throws TVorError naming the file and the step on
// failure; nothing half-written is left under a target name.
std::vector<std::string> ExportGltf(TTarvo_Application& app, const std::string& path, bool binary,
                                    const TModernExportOptions& options);
