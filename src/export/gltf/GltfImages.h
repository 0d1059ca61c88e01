#pragma once
// The textures of a glTF export: each material's TextureMap found on disk and read as PNG or
// JPEG bytes (glTF viewers need take no other format); other image formats are decoded and
// encoded as PNG.
#include "export/TextureSearch.h"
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

// Every material's texture, for an export to outputPath. A texture that is missing, cannot be
// read, is no image, is over the limits of ImageCheck.h or is damaged calls warn with a message
// naming the file, the material and the reason, and that material gets no texture; nothing is
// thrown for them. A texture used from outside the folders of the base mesh, its MTL file and
// the output calls warn with a note naming it. Materials without TextureMap get -1 silently.
TGltfTextures LoadGltfTextures(const TVorMesh& model, const std::string& outputPath,
                               const std::function<void(const std::string&)>& warn);
