/*
 * Finds the texture of each material, holds it against the limits and turns it into bytes a glTF
 * file can carry. LoadGltfTextures walks the materials in order, and MakeImage takes a found file
 * through reading, header check, damage check and, where needed, conversion. A problem travels
 * back as a string that continues the sentence begun with the file and the material, and an empty
 * string means success. So a bad texture costs its material the image but does not stop the
 * export.
 */
#include "export/gltf/GltfImages.h"

#include "base/FileDescriptor.h"
#include "export/gltf/ImageCheck.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// An empty path, such as the parent of a bare file name, stands for the current folder.
// weakly_canonical also accepts a path whose last parts do not exist yet, as an output folder may
// not; if it fails, the absolute path with its links unresolved is used.
fs::path Canonical(const fs::path& path)
{
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(path.empty() ? "." : path, error);
    return error ? fs::absolute(path.empty() ? "." : path, error) : canonical;
}

// Whether file lies in folder or below it (both canonical).
bool IsInside(const fs::path& file, const fs::path& folder)
{
    // Whole path components are compared, not characters, so /a/bc/x.png does not count as inside
    // /a/b.
    auto f = file.begin();
    for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
        if (d->empty()) continue; // a trailing separator
        if (f == file.end() || *f != *d) return false;
    }
    return true;
}

// The file's bytes, or why there are none to take: opened without waiting (a FIFO must not
// hang the export), a regular file only, and its size held against the limit before reading.
std::string ReadImageFile(const std::string& path, std::string& bytes)
{
    TFileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.IsOpen()) return std::string("cannot be opened: ") + std::strerror(errno);
    struct stat status {};
    // fstat asks the open descriptor, so the type and size belong to the very file that is read,
    // even if the path is replaced meanwhile.
    if (::fstat(file.Get(), &status) != 0)
        return std::string("cannot be read: ") + std::strerror(errno);
    if (!S_ISREG(status.st_mode)) return "is not a regular file";
    const auto size = static_cast<uint64_t>(status.st_size);
    if (size > kMaxImageFileBytes)
        return "has " + std::to_string(size) + " bytes, more than the " +
               std::to_string(kMaxImageFileBytes) + " a texture may have";
    bytes.resize(size);
    const ssize_t read = ReadAll(file.Get(), bytes.data(), bytes.size());
    if (read < 0) return std::string("cannot be read: ") + std::strerror(errno);
    // The buffer already has the measured size, so a short read would leave zero bytes at its end
    // that pass for image data.
    if (static_cast<uint64_t>(read) != size) return "became shorter while it was read";
    return {};
}

const stbi_uc* Data(const std::string& bytes)
{
    return reinterpret_cast<const stbi_uc*>(bytes.data());
}

// stb passes encoded PNG data through this callback. The context is the std::string given to
// stbi_write_png_to_func; appending works for any number of calls.
void AppendBytes(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
}

// The file as PNG or JPEG data, or why it cannot be: its header is read first and held
// against the limits, its data against the header; PNG and JPEG are then stored as they
// are, other formats decoded and encoded as PNG.
std::string MakeImage(const std::string& path, TGltfImage& image)
{
    std::string bytes;
    if (std::string problem = ReadImageFile(path, bytes); !problem.empty()) return problem;
    const TImageHeader header = ReadImageHeader(bytes);
    if (header.Format == TImageFormat::Unknown) return "cannot be read as an image";
    // Both sides are bounded here, before they are multiplied for the conversion limit below.
    if (header.Width > kMaxImageSide || header.Height > kMaxImageSide) {
        const std::string side = std::to_string(kMaxImageSide);
        return "is " + std::to_string(header.Width) + " x " + std::to_string(header.Height) +
               " pixels, more than the " + side + " x " + side + " a texture may have";
    }
    // Running out of memory says nothing about the file, so that one result is worded apart from
    // real damage.
    if (std::string damage = ImageDamage(bytes, header); !damage.empty())
        return damage == kImageCheckOutOfMemory ? "cannot be checked: there is not enough memory"
                                                : "is damaged: " + damage;
    if (header.Format == TImageFormat::Png || header.Format == TImageFormat::Jpeg) {
        image.MimeType = header.Format == TImageFormat::Png ? "image/png" : "image/jpeg";
        image.Bytes = std::move(bytes);
        return {};
    }
    // Decoded whole and encoded again: bounded in size, so in memory and time.
    if (header.Width * header.Height > kMaxConvertedPixels)
        return "is " + std::to_string(header.Width) + " x " + std::to_string(header.Height) +
               " pixels, more than the " + std::to_string(kMaxConvertedPixels) +
               " an image converted to PNG may have; save it as PNG or JPEG to keep it";
    int width = 0, height = 0, channels = 0;
    // Asking for 0 channels keeps the file's own number, which comes back in channels and goes on
    // to the encoder. The unique_ptr frees the pixels on each return below.
    const std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(Data(bytes), static_cast<int>(bytes.size()), &width, &height,
                              &channels, 0),
        stbi_image_free);
    // The reason is only asked for after a failed load.
    if (!pixels && std::string_view(stbi_failure_reason()) == "outofmem")
        return "cannot be converted to PNG: there is not enough memory";
    if (!pixels || width <= 0 || height <= 0 || channels <= 0) return "cannot be read as an image";
    std::string png;
    // The rows are packed without gaps, so 100 pixels of 3 channels make a row step of 300 bytes.
    if (!stbi_write_png_to_func(AppendBytes, &png, width, height, channels, pixels.get(),
                                width * channels))
        return "cannot be converted to PNG: there is not enough memory";
    image.MimeType = "image/png";
    image.Bytes = std::move(png);
    image.Converted = true;
    return {};
}

} // namespace

TGltfTextures LoadGltfTextures(const TVorMesh& model, const std::string& outputPath,
                               const std::function<void(const std::string&)>& warn)
{
    TGltfTextures textures;
    // Made canonical like the texture's own path, since IsInside compares component by component
    // and a link or ".." would mislead it.
    const std::vector<fs::path> ownFolders{Canonical(fs::path(model.FileName).parent_path()),
                                           Canonical(MaterialLibraryFolder(model)),
                                           Canonical(fs::path(outputPath).parent_path())};
    std::map<std::string, int32_t> byFile; // one image per file, however many materials use it
    for (int32_t m = 0; m < model.Materials.Count(); ++m) {
        const TVorMaterial& material = *model.Materials.At(m);
        // The entry is added before anything can skip the material, so MaterialImage stays
        // parallel to the materials; success overwrites it through back().
        textures.MaterialImage.push_back(-1);
        if (material.TextureMap.empty()) continue;
        const std::string found = FindTextureFile(material.TextureMap, model);
        const std::string named = "The texture file " +
                                  (found.empty() ? material.TextureMap : found) +
                                  " of the material " + material.Name;
        if (found.empty()) {
            warn(named + " was not found; the material is exported without it");
            continue;
        }
        const fs::path canonical = Canonical(found);
        const std::string key = canonical.string();
        // Only images that loaded are in the map. Two materials naming the same damaged file
        // therefore each try it and each get a warning.
        if (const auto known = byFile.find(key); known != byFile.end()) {
            textures.MaterialImage.back() = known->second;
            continue;
        }
        TGltfImage image;
        image.SourcePath = found;
        std::string problem;
        // Running out of memory on one texture is treated like any other problem with it; other
        // exceptions pass on to the caller.
        try {
            problem = MakeImage(found, image);
        } catch (const std::bad_alloc&) {
            problem = "cannot be loaded: there is not enough memory";
        }
        if (!problem.empty()) {
            warn(named + " " + problem + "; the material is exported without it");
            continue;
        }
        // A name like "../../x.png" or "/home/..." can pull any image into an export that is
        // passed on: say so.
        if (std::none_of(ownFolders.begin(), ownFolders.end(),
                         [&](const fs::path& folder) { return IsInside(canonical, folder); }))
            warn(named + " lies outside the folders of the base mesh, its material library and "
                         "the export; it is exported all the same");
        // Taken before the push, so the old size is the new image's position.
        const auto index = static_cast<int32_t>(textures.Images.size());
        textures.Images.push_back(std::move(image));
        byFile.emplace(key, index);
        textures.MaterialImage.back() = index;
    }
    return textures;
}
