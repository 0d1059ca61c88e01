#include "project/FrameFiles.h"

#include "base/VorPath.h"

#include <sys/stat.h>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Where the leading integer's digits start (after blanks and a sign), or npos without digits.
std::size_t LeadingDigits(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    return i < text.size() && IsDigit(text[i]) ? i : std::string::npos;
}

int64_t SaturatedDigits(const std::string& text, std::size_t from)
{
    int64_t value = 0;
    for (std::size_t i = from; i < text.size() && IsDigit(text[i]); ++i)
        if (value < (int64_t{1} << 40)) value = value * 10 + (text[i] - '0');
    return value;
}

// The status of a regular file; false when there is none.
bool RegularFileStatus(const std::string& path, struct stat& info)
{
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool Earlier(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

} // namespace

FrameFileName ParseFrameFileName(const std::string& path)
{
    FrameFileName parts;
    std::string dir, baseName, extension, head;
    SplitPath(path, dir, parts.bareName);
    SplitAtLast(parts.bareName, baseName, extension, '.', true); // empty without an extension
    SplitAtLast(baseName, head, parts.numberText, '_', false);

    const std::size_t digits = LeadingDigits(parts.numberText);
    if (digits != std::string::npos) {
        const int64_t value = SaturatedDigits(parts.numberText, digits);
        parts.number = digits > 0 && parts.numberText[digits - 1] == '-' ? -value : value;
        return parts;
    }
    std::size_t start = baseName.size();
    while (start > 0 && IsDigit(baseName[start - 1]))
        --start;
    if (start == baseName.size()) return parts; // no digits anywhere at the end: frame 0
    parts.numberText = baseName.substr(start);
    parts.number = SaturatedDigits(parts.numberText, 0);
    return parts;
}

std::string DatPathFor(const std::string& objPath)
{
    return PathWithoutExtension(objPath) + ".dat";
}

bool DatIsCurrent(const std::string& objPath, const std::string& datPath)
{
    struct stat dat {
    }, obj{};
    if (!RegularFileStatus(datPath, dat)) return false;
    if (!RegularFileStatus(objPath, obj)) return true;
    // A copy that keeps an older take's modification time (cp -p, an archive, a sync tool)
    // still changes the status time: the data file must be as new as both.
    return !Earlier(dat.st_mtim, obj.st_mtim) && !Earlier(dat.st_mtim, obj.st_ctim);
}

TFrameFile FrameFileOf(const std::string& path, TFrameKind kind)
{
    const bool objFrame = kind == TFrameKind::ObjFiles;
    TFrameFile source{path, !objFrame, ""};
    if (!objFrame || !FileExists(path)) return source;
    const std::string dat = DatPathFor(path);
    if (DatIsCurrent(path, dat)) {
        source.path = dat;
        source.dat = true;
    } else if (FileExists(dat)) {
        source.stale = dat;
    }
    return source;
}

bool DatIsStale(const std::string& objPath, const std::string& datPath)
{
    return FileExists(datPath) && !DatIsCurrent(objPath, datPath);
}
