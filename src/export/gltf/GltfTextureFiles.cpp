/*
 * Decides which texture files a .gltf needs and under what names it refers to them, reading from
 * the disk but writing nothing. One pass over the materials collects the distinct files found; two
 * further passes hand out names from one shared set, first to the images that can stay where they
 * are, then to the copies.
 */
#include "export/gltf/GltfTextureFiles.h"

#include "base/FileDescriptor.h"
#include "export/gltf/GltfImages.h"

#include <filesystem>
#include <set>
#include <string_view>

#include <fcntl.h>

namespace fs = std::filesystem;

namespace {

// Whether the file starts as a PNG or a JPEG does: those are stored as they are.
bool StoredAsItIs(const std::string& path)
{
    // O_NONBLOCK keeps the open from waiting when the path is a FIFO without a writer. A file that
    // can't be opened counts as one to convert.
    TFileDescriptor in(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!in.IsOpen()) return false;
    char head[8] = {};
    const ssize_t n = ReadAll(in.Get(), head, sizeof head);
    const std::string_view bytes(head, n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes.starts_with("\x89PNG\r\n\x1a\n") || bytes.starts_with("\xFF\xD8\xFF");
}

// An empty path stands for the working directory, as the parent of a bare "a.gltf" does. A folder
// that can't be examined counts as different, which leads to a copy.
bool SameFolder(const fs::path& a, const fs::path& b)
{
    std::error_code error;
    return fs::equivalent(a.empty() ? "." : a, b.empty() ? "." : b, error) && !error;
}

} // namespace

std::string TextureFileKey(const std::string& path)
{
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(path, error);
    return error ? fs::absolute(path, error).string() : canonical.string();
}

std::vector<TGltfTextureFile> PlanGltfTextureFiles(const TVorMesh& model,
                                                   const std::string& gltfPath)
{
    std::vector<TGltfTextureFile> files;
    std::set<std::string> keys;
    std::vector<bool> asItIs;
    for (int32_t m = 0; m < model.Materials.Count(); ++m) {
        const std::string found = FindTextureFile(model.Materials.At(m)->TextureMap, model);
        if (found.empty()) continue;
        std::string key = TextureFileKey(found);
        // Two spellings or symbolic links that lead to one file share a key, so the later ones add
        // no entry.
        if (!keys.insert(key).second) continue;
        files.push_back({found, std::move(key), {}, true});
        asItIs.push_back(StoredAsItIs(found));
    }

    const fs::path folder = fs::path(gltfPath).parent_path();
    const std::string stem = fs::path(gltfPath).stem().string();
    // The names of the images used in place are taken first, so no copy is ever written over
    // one of them.
    std::set<std::string> used;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const fs::path source(files[i].Source);
        const std::string name = source.filename().string();
        if (asItIs[i] && SameFolder(source.parent_path(), folder) && used.insert(name).second) {
            files[i].File = name;
            files[i].Copied = false;
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!files[i].Copied) continue;
        fs::path name = fs::path(files[i].Source).filename();
        // Done before the name is tried, so that a converted wood.tga meets a copied wood.png in
        // the set: with the stem ship they become ship_wood.png and ship_wood_2.png.
        if (!asItIs[i]) name.replace_extension(".png");
        std::string file = stem + "_" + name.string();
        for (int n = 2; !used.insert(file).second; ++n)
            file = stem + "_" + name.stem().string() + "_" + std::to_string(n) +
                   name.extension().string();
        files[i].File = file;
    }
    return files;
}
