#include "export/gltf/GltfImages.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

namespace fs = std::filesystem;

namespace {

bool IsRegularFile(const fs::path& path)
{
    std::error_code error;
    return !path.empty() && fs::is_regular_file(path, error);
}

// The folder the MTL file sits in: the OBJ file's folder joined with MaterialLibrary (which
// may name a subfolder), or the OBJ file's folder without a library.
fs::path LibraryFolder(const TVorMesh& model)
{
    const fs::path objFolder = fs::path(model.FileName).parent_path();
    if (model.MaterialLibrary.empty()) return objFolder;
    return (objFolder / model.MaterialLibrary).parent_path();
}

bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool StartsWith(const std::string& bytes, std::string_view magic)
{
    return bytes.size() >= magic.size() && std::string_view(bytes).substr(0, magic.size()) == magic;
}

const stbi_uc* Data(const std::string& bytes)
{
    return reinterpret_cast<const stbi_uc*>(bytes.data());
}

void AppendBytes(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
}

// bytes as PNG or JPEG, converted when it is another format stb reads; false when it is no
// image stb can read (then image is unchanged).
bool MakeImage(std::string bytes, TGltfImage& image)
{
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    const int length = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    // Decoded whole, not only its header read: a truncated or damaged file stored as it is
    // would make a broken glTF.
    const std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(Data(bytes), length, &width, &height, &channels, 0), stbi_image_free);
    if (!pixels || width <= 0 || height <= 0 || channels <= 0) return false;
    if (StartsWith(bytes, "\x89PNG\r\n\x1a\n")) {
        image.MimeType = "image/png";
        image.Bytes = std::move(bytes);
        return true;
    }
    if (StartsWith(bytes, "\xFF\xD8\xFF")) {
        image.MimeType = "image/jpeg";
        image.Bytes = std::move(bytes);
        return true;
    }
    std::string png;
    if (!stbi_write_png_to_func(AppendBytes, &png, width, height, channels, pixels.get(),
                                width * channels))
        return false;
    image.MimeType = "image/png";
    image.Bytes = std::move(png);
    image.Converted = true;
    return true;
}

} // namespace

std::string FindTextureFile(const std::string& textureMap, const TVorMesh& model)
{
    if (textureMap.empty()) return {};
    if (IsRegularFile(textureMap)) return textureMap;
    const fs::path folder = LibraryFolder(model);
    const fs::path relative = fs::path(textureMap);
    if (relative.is_relative() && IsRegularFile(folder / relative))
        return (folder / relative).string();
    const std::size_t cut = textureMap.find_last_of("/\\");
    if (cut != std::string::npos && cut + 1 < textureMap.size()) {
        const fs::path bare = folder / textureMap.substr(cut + 1);
        if (IsRegularFile(bare)) return bare.string();
    }
    return {};
}

TGltfTextures LoadGltfTextures(const TVorMesh& model,
                               const std::function<void(const std::string&)>& warn)
{
    TGltfTextures textures;
    std::map<std::string, int32_t> byFile; // one image per file, however many materials use it
    for (int32_t m = 0; m < model.Materials.Count(); ++m) {
        const TVorMaterial& material = *model.Materials.At(m);
        textures.MaterialImage.push_back(-1);
        if (material.TextureMap.empty()) continue;
        const std::string found = FindTextureFile(material.TextureMap, model);
        if (found.empty()) {
            warn("The texture file " + material.TextureMap + " of the material " + material.Name +
                 " was not found; the material is exported without it");
            continue;
        }
        std::error_code error;
        fs::path canonical = fs::weakly_canonical(found, error);
        const std::string key = error ? found : canonical.string();
        if (const auto known = byFile.find(key); known != byFile.end()) {
            textures.MaterialImage.back() = known->second;
            continue;
        }
        std::string bytes;
        TGltfImage image;
        image.SourcePath = found;
        if (!ReadWholeFile(found, bytes) || !MakeImage(std::move(bytes), image)) {
            warn("The texture file " + found + " of the material " + material.Name +
                 " cannot be read as an image; the material is exported without it");
            continue;
        }
        const auto index = static_cast<int32_t>(textures.Images.size());
        textures.Images.push_back(std::move(image));
        byFile.emplace(key, index);
        textures.MaterialImage.back() = index;
    }
    return textures;
}
