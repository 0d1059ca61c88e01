/*
 * Turns the map names of materials into paths of regular files on disk. FindTextureFile lists
 * candidate paths in order of preference and returns the first that exists; MaterialTextureFiles
 * runs it over the materials' map names and drops repeats. A name that leads nowhere gives an
 * empty string, not an exception.
 */
#include "export/TextureSearch.h"

#include "base/VorPath.h"

#include <algorithm>
#include <set>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool IsRegularFile(const fs::path& path)
{
    std::error_code error;
    // The error_code form returns false where the other would throw, so a folder that cannot be
    // read counts as a miss.
    return !path.empty() && fs::is_regular_file(path, error);
}

} // namespace

fs::path MaterialLibraryFolder(const TVorMesh& model)
{
    const fs::path objFolder = fs::path(model.FileName).parent_path();
    if (model.MaterialLibrary.empty()) return objFolder;
    // "work/head.obj" with the library "mtl/head.mtl" gives "work/mtl". An absolute library path
    // replaces objFolder in the join.
    return (objFolder / model.MaterialLibrary).parent_path();
}

std::string FindTextureFile(const std::string& textureMap, const TVorMesh& model)
{
    if (textureMap.empty()) return {};
    const fs::path written(textureMap);
    const fs::path library = MaterialLibraryFolder(model);
    const fs::path objFolder = fs::path(model.FileName).parent_path();
    std::vector<fs::path> tries;
    if (written.is_absolute()) {
        tries.push_back(written);
    } else {
        // Never the working directory first: the same project must find the same image
        // wherever the command runs.
        tries.push_back(library / written);
        std::string slashed = textureMap; // "maps\skin.png" written on Windows
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        if (slashed != textureMap) tries.push_back(library / slashed);
        if (objFolder != library) tries.push_back(objFolder / written);
    }
    // The last resort: "D:/art/skin.png" is tried as skin.png beside the library. A name that ends
    // in a separator has no file part and adds no candidate.
    const std::size_t cut = textureMap.find_last_of("/\\");
    if (cut != std::string::npos && cut + 1 < textureMap.size())
        tries.push_back(library / textureMap.substr(cut + 1));
    for (const fs::path& path : tries)
        if (IsRegularFile(path)) return path.string();
    return {};
}

std::string MaterialLibraryFile(const TVorMesh& model)
{
    if (model.MaterialLibrary.empty()) return {};
    std::string dir, name;
    SplitPath(model.FileName, dir, name);
    return dir + model.MaterialLibrary;
}

std::string LowerCaseBumpMap(const TVorMaterial& material)
{
    if (material.BumpMapFile.empty()) return {};
    std::string lower = material.BumpMap;
    // Changes just the last three characters, so "skin.BMP" becomes "skin.bmp" and the stem keeps
    // its case.
    if (lower.size() >= 3) lower.replace(lower.size() - 3, 3, "bmp");
    return lower;
}

std::vector<std::string> MaterialTextureFiles(const TVorMesh& model)
{
    std::vector<std::string> files;
    // Each name searched once: a library of many materials mostly repeats a few maps.
    std::set<std::string> names, found;
    for (int32_t m = 0; m < model.Materials.Count(); ++m) {
        const TVorMaterial& material = *model.Materials.At(m);
        const std::string lower = LowerCaseBumpMap(material);
        const std::string* const maps[] = {&material.TextureMap, &material.BumpMap,
                                           &material.BumpMapFile, &lower};
        for (const std::string* map : maps) {
            // The set of names saves a second disk search for the same text; the set of found
            // paths keeps two names that lead to one path, such as a full and a bare one, from
            // listing it twice.
            if (map->empty() || !names.insert(*map).second) continue;
            if (std::string file = FindTextureFile(*map, model);
                !file.empty() && found.insert(file).second)
                files.push_back(std::move(file));
        }
    }
    return files;
}
