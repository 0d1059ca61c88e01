#pragma once
// The textures of a glTF export: each material's TextureMap found on disk and read as PNG or
// JPEG bytes (glTF viewers need take no other format); other image formats are decoded and
// encoded as PNG.
#include "mesh/VorMesh.h"

#include <functional>
#include <string>
#include <vector>

struct TGltfImage {
    std::string SourcePath; // the file found
    std::string Bytes;      // PNG or JPEG data, ready to store
    std::string MimeType;   // "image/png" or "image/jpeg"
    bool Converted = false; // decoded from another format and encoded as PNG
};

struct TGltfTextures {
    std::vector<TGltfImage> Images;     // one per distinct file
    std::vector<int32_t> MaterialImage; // per material of the mesh: index into Images, or -1
};

// The file a material's TextureMap names, tried in the order a user expects: the path as
// written, then relative to the folder of the MTL file (the base mesh's FileName folder and
// its MaterialLibrary), then the bare file name in that folder (a library written on another
// machine with its own folders). Empty when textureMap is empty or nothing is found.
std::string FindTextureFile(const std::string& textureMap, const TVorMesh& model);

// Every material's texture. A texture that is missing, cannot be read or is no image calls
// warn with a message naming the file and the material, and that material gets no texture;
// nothing is thrown for them. Materials without TextureMap get -1 silently.
TGltfTextures LoadGltfTextures(const TVorMesh& model,
                               const std::function<void(const std::string&)>& warn);
