#pragma once
// Where the textures of a .gltf export go, fixed before any image is read so that the list of
// an export's outputs (ExportOutputs) and the export itself name the same files. Each
// distinct file the base mesh's materials name (as FindTextureFile finds it) is either
// referred to where it lies (a PNG or JPEG, stored as it is, in the export's folder) or
// copied beside the .gltf as "<stem>_<file name>": ".png" for an image that is converted, and
// "_2", "_3" ... before the extension when two copies would share a name. A copy carries the
// export's name, so it never replaces an unrelated file beside it; one that would replace a
// project input is refused with the other outputs (RefuseOverwritingInputs).
#include "mesh/VorMesh.h"

#include <string>
#include <vector>

struct TGltfTextureFile {
    std::string Source; // the file found
    std::string Key;    // Source made canonical: one entry per file, however it is named
    std::string File;   // the name the .gltf refers to it by, in the .gltf's folder
    bool Copied = true; // written beside the .gltf; else used where it lies
};

// One entry per distinct texture file found, in the order the materials first name them.
// Files that are not found get none. A file is taken as stored as it is when it starts as a
// PNG or JPEG file does (one that then fails to load is not written at all).
std::vector<TGltfTextureFile> PlanGltfTextureFiles(const TVorMesh& model,
                                                   const std::string& gltfPath);

// The key of Source above for any path.
std::string TextureFileKey(const std::string& path);
