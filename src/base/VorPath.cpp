// Path splitting. Windows paths ('\') and native paths ('/') are both taken apart.
#include "base/VorPath.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace {

std::string::size_type LastSeparator(const std::string& path)
{
    return path.find_last_of("/\\");
}

} // namespace

void SplitPath(const std::string& path, std::string& dir, std::string& name)
{
    // A separator at position 0 does not split: "/walk.obj" gives an empty dir and the whole path
    // as name, while "a/walk.obj" gives "a/" and "walk.obj".
    const auto at = LastSeparator(path);
    if (at == std::string::npos || at == 0) {
        dir.clear();
        name = path;
        return;
    }
    // Copy before assigning: path may be the same object as dir or name.
    std::string head = path.substr(0, at + 1);
    std::string tail = path.substr(at + 1);
    dir = std::move(head);
    name = std::move(tail);
}

int SplitAtLast(const std::string& text, std::string& head, std::string& tail, char separator,
                bool dropSeparator)
{
    const auto at = text.rfind(separator);
    if (at == std::string::npos || at == 0) {
        // Copied before head is cleared, since text may be the same object as head or tail.
        std::string whole = text;
        head.clear();
        tail = std::move(whole);
        return -1;
    }
    std::string newHead = text.substr(0, dropSeparator ? at : at + 1);
    std::string newTail = text.substr(at + 1);
    head = std::move(newHead);
    tail = std::move(newTail);
    return static_cast<int>(at);
}

std::string PathWithoutExtension(const std::string& path)
{
    std::string dir, name, head, tail;
    SplitPath(path, dir, name);
    if (SplitAtLast(name, head, tail, '.', true) < 0) return path;
    // The prefix is taken from path by length, so its separators stay as written: "a\walk.obj"
    // keeps its first 2 characters and gives "a\walk".
    return path.substr(0, path.size() - name.size()) + head;
}

std::string LowerCaseExtension(const std::string& path)
{
    std::string dir, name;
    SplitPath(path, dir, name);
    // Searched in the name alone, so the dot of a folder as in "a.b/walk" is not taken for an
    // extension.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::string extension = name.substr(dot);
    // Only A to Z change, whatever the locale; the bytes of non-ASCII characters stay as they are.
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

bool FileExists(const std::string& path)
{
    // stat follows symbolic links, so a link to a regular file counts as one.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string ResolvedPath(const std::string& path)
{
    std::error_code ec;
    // Absolute first: a relative path none of whose parts exists would stay as written.
    const auto absolute = std::filesystem::absolute(path, ec);
    if (ec) return {};
    // Unlike canonical, this accepts a path whose last parts do not exist yet: links are resolved
    // in the existing part, the rest is only normalized.
    const auto resolved = std::filesystem::weakly_canonical(absolute, ec);
    return ec ? std::string() : resolved.string();
}

bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    // Finds hard links too, which have different resolved paths. A missing file ends in the
    // comparison of paths below.
    if (std::filesystem::equivalent(a, b, ec) && !ec) return true;
    const std::string resolved = ResolvedPath(a);
    // Without the test for empty, two paths that both fail to resolve would count as one file.
    return !resolved.empty() && resolved == ResolvedPath(b);
}

std::string SidecarPath(const std::string& stem, std::string_view suffix)
{
    constexpr std::size_t kMaxFileName = 255;
    const auto at = stem.rfind('/'); // the file system's separator: a '\\' is part of a name
    const std::size_t nameStart = at == std::string::npos ? 0 : at + 1;
    const std::size_t nameLength = stem.size() - nameStart;
    if (nameLength + suffix.size() <= kMaxFileName) return stem + std::string(suffix);
    uint32_t hash = 2166136261u; // FNV-1a
    // The hash covers the folders too, not just the name that is cut. The cast gives the same hash
    // whether char is signed or not.
    for (const char c : stem)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    // "~", 8 hex digits and the terminating null.
    char mark[10];
    std::snprintf(mark, sizeof mark, "~%08x", hash);
    // 9 is the mark without its null. With the 11 bytes of ".tarvo-lock", 235 bytes of the name
    // are kept: 235 + 9 + 11 = 255.
    const std::size_t keep = kMaxFileName - suffix.size() - 9;
    return stem.substr(0, nameStart + keep) + mark + std::string(suffix);
}
