/*
 * Groups a folder's numbered OBJ files into takes, one per stem, and picks from them the base mesh
 * and frame list of an animation. TakesIn does the scan, and the public functions differ in how
 * they choose among its groups: the sole take, the take of a given frame, or the take whose stem
 * matches a cache file. FilesOf then turns a group into the result, so the lowest-numbered file
 * serves both as base mesh and as first frame. Nothing is kept between calls; each scan reads the
 * folder again.
 */
#include "project/TakeFolder.h"

#include "base/VorError.h"
#include "base/VorPath.h"
#include "project/FrameFiles.h"
#include "project/FrameNames.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The name carries a frame number of its own (walk_0012, walk12, walk.0012, 12), not the 0
// of a name without digits.
bool HasFrameNumber(const FrameFileName& name)
{
    // Blanks and signs are passed over until the first digit decides: "-12" counts as numbered,
    // while an empty text or a sign alone does not.
    for (const char c : name.numberText) {
        if (IsDigit(c)) return true;
        if (c != ' ' && c != '\t' && c != '+' && c != '-') return false;
    }
    return false;
}

struct Numbered {
    int64_t number;
    std::string path;
};

// The numbered OBJ files of folder by stem, each list by number then name.
std::map<std::string, std::vector<Numbered>> TakesIn(const std::string& folder)
{
    std::map<std::string, std::vector<Numbered>> takes;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) throw TVorError("Cannot read the folder " + folder + ": " + ec.message());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) throw TVorError("Cannot read the folder " + folder + ": " + ec.message());
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        const std::string path = it->path().string();
        if (LowerCaseExtension(path) != ".obj") continue;
        const FrameFileName name = ParseFrameFileName(path);
        if (!HasFrameNumber(name)) continue;
        // A list comes into being only together with its first file, so no take is empty; FilesOf
        // and the front() calls below rely on that.
        takes[DefaultOutputStem(path)].push_back({name.number, path});
    }
    // Sorting by number puts 2 before 10, which plain name order would not. Equal numbers, such as
    // 1 and 01, fall back to the path, so the result does not depend on the directory's listing
    // order.
    for (auto& [stem, files] : takes)
        std::sort(files.begin(), files.end(), [](const Numbered& a, const Numbered& b) {
            return a.number != b.number ? a.number < b.number : a.path < b.path;
        });
    return takes;
}

// The take must not be empty and must already be sorted.
TTakeFiles FilesOf(const std::vector<Numbered>& take)
{
    TTakeFiles files;
    files.base = take.front().path;
    for (const Numbered& file : take)
        files.frames.push_back(file.path);
    return files;
}

std::string Files(std::size_t n)
{
    return std::to_string(n) + (n == 1 ? " file" : " files");
}

} // namespace

std::string MeshBesideCache(const std::string& cache)
{
    const std::string stem = DefaultOutputStem(cache);
    const fs::path parent = fs::path(cache).parent_path();
    const fs::path folder = parent.empty() ? fs::path(".") : parent;
    std::error_code ec;
    // An unnumbered mesh with the cache's stem wins over a numbered take, whose first file is the
    // fallback. An empty result means neither was found.
    if (fs::is_regular_file(folder / (stem + ".obj"), ec))
        return (parent / (stem + ".obj")).string();
    try {
        const auto takes = TakesIn(folder.string());
        const auto take = takes.find(stem);
        return take == takes.end() ? "" : take->second.front().path;
    } catch (const TVorError&) {
        return ""; // a folder that cannot be listed holds no mesh to find
    }
}

void ExpandTakeFolder(std::string& base, std::vector<std::string>& frames)
{
    if (!IsFolder(base)) return;
    if (!frames.empty())
        throw TVorError("The folder " + base +
                        " stands for its whole take; give it alone, or the base mesh and the "
                        "frame files instead");
    // Both arguments are replaced only after this call returns, so they keep their values when it
    // throws.
    TTakeFiles take = TakeInFolder(base);
    base = std::move(take.base);
    frames = std::move(take.frames);
}

bool IsFolder(const std::string& path)
{
    // With the error code, a path that cannot be queried gives false instead of an exception.
    std::error_code ec;
    return fs::is_directory(path, ec);
}

TTakeFiles TakeInFolder(const std::string& folder)
{
    const auto takes = TakesIn(folder);
    if (takes.empty())
        throw TVorError("The folder " + folder +
                        " holds no numbered OBJ files (walk_0.obj, "
                        "walk_1.obj, ...)");
    // Only a single take is unambiguous; with more, the message lists each stem with its file
    // count, in the map's sorted order.
    if (takes.size() == 1) return FilesOf(takes.begin()->second);
    std::string list;
    for (const auto& [stem, files] : takes) {
        if (!list.empty()) list += ", ";
        list += stem + " (" + Files(files.size()) + ")";
    }
    const auto& [stem, files] = *takes.begin();
    throw TVorError("The folder " + folder + " holds " + std::to_string(takes.size()) +
                    " takes: " + list + "; name one take's files instead, e.g. " +
                    files.front().path + " " + (fs::path(folder) / (stem + "*.obj")).string());
}

TTakeFiles TakeOfFrame(const std::string& frame)
{
    if (!HasFrameNumber(ParseFrameFileName(frame))) return {frame, {frame}};
    const fs::path parent = fs::path(frame).parent_path();
    const auto takes = TakesIn(parent.empty() ? "." : parent.string());
    const auto take = takes.find(DefaultOutputStem(frame));
    // A frame without a number, or whose stem has no take in its folder, stands alone as base and
    // only frame. Otherwise the base is the take's lowest-numbered file, which need not be the
    // frame given.
    if (take == takes.end()) return {frame, {frame}};
    return FilesOf(take->second);
}
