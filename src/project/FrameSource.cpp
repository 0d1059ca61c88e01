#include "project/FrameSource.h"

#include "base/VorError.h"
#include "base/VorPath.h"

#include <optional>

namespace {

std::optional<TFrameKind> KindOfName(const std::string& path)
{
    const std::string extension = LowerCaseExtension(path);
    if (extension == ".obj") return TFrameKind::ObjFiles;
    if (extension == ".dat") return TFrameKind::DatFiles;
    return std::nullopt;
}

// The kind of files, or the reason there is none.
std::optional<TFrameKind> KindOf(const std::vector<std::string>& files, std::string& problem)
{
    std::optional<TFrameKind> kind;
    for (const std::string& file : files) {
        const std::optional<TFrameKind> own = KindOfName(file);
        if (!own) {
            problem = "the frame " + file + " is neither an .obj nor a .dat file";
            return std::nullopt;
        }
        if (kind && *kind != *own) {
            problem = "the frames mix .obj and .dat files; pick one kind";
            return std::nullopt;
        }
        kind = own;
    }
    return kind.value_or(TFrameKind::ObjFiles);
}

} // namespace

std::string FrameKindProblem(const std::vector<std::string>& files)
{
    std::string problem;
    KindOf(files, problem);
    return problem;
}

TFrameSource FrameSourceOf(const std::vector<std::string>& files)
{
    std::string problem;
    const std::optional<TFrameKind> kind = KindOf(files, problem);
    if (!kind) {
        problem.front() = static_cast<char>(problem.front() - 'a' + 'A');
        throw TVorError(problem);
    }
    return {*kind, files};
}
