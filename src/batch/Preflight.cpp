#include "batch/Preflight.h"

#include "base/InputFile.h"
#include "base/VorPath.h"
#include "export/ExportFormats.h"
#include "project/FrameFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

namespace {

// "" when path opens for reading as a regular file, else the reason (opened non-blocking: a
// FIFO given as a frame must not hang the check).
std::string ReadProblem(const std::string& path)
{
    return InputFileProblem(path);
}

std::string FolderOf(const std::string& path)
{
    // A bare name such as "a.obj" has an empty parent path, which stat would refuse, so it becomes
    // "." for the current folder.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? "." : folder.string();
}

// "" when new files can be made in folder, else why not.
std::string FolderProblem(const std::string& folder)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        if (errno == ENOENT) return "the folder " + folder + " does not exist";
        return "the folder " + folder + ": " + std::strerror(errno);
    }
    if (!S_ISDIR(info.st_mode)) return folder + " is not a folder";
    // Making a file needs search permission on the folder as well as write permission, so both are
    // asked for.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "the folder " + folder + " is not writable (" + std::strerror(errno) + ")";
    return "";
}

} // namespace

TPreflight CheckBeforeWork(const TWorkPlan& plan)
{
    TPreflight result;
    if (const std::string reason = ReadProblem(plan.base); !reason.empty()) {
        result.baseOpens = false;
        result.problems.push_back(plan.base + ": " + reason);
    }
    for (const auto* files : {&plan.frames, &plan.reads})
        for (const std::string& file : *files)
            if (const std::string reason = ReadProblem(file); !reason.empty())
                result.problems.push_back(file + ": " + reason);

    // The data files a conversion writes beside its frames need no check: a folder that takes
    // none has its frames read without them.
    std::set<std::string> folders;
    for (const std::string& output : plan.outputs) {
        // What stands at the name (a FIFO, a device, a folder of the system) in the export's
        // own words, then the folder, once.
        if (std::string problem = UnwritableOutputProblem(output); !problem.empty()) {
            result.problems.push_back(std::move(problem));
            continue;
        }
        const std::string folder = FolderOf(output);
        if (!folders.insert(folder).second) continue;
        if (const std::string reason = FolderProblem(folder); !reason.empty())
            result.problems.push_back(output + ": " + reason);
    }

    std::vector<std::string> inputs{plan.base};
    inputs.insert(inputs.end(), plan.frames.begin(), plan.frames.end());
    inputs.insert(inputs.end(), plan.written.begin(), plan.written.end());
    if (std::string collision = OutputCollision(plan.outputs, inputs); !collision.empty())
        result.problems.push_back(std::move(collision));
    return result;
}

std::string OutputCollision(const std::vector<std::string>& outputs,
                            const std::vector<std::string>& inputs)
{
    // A report on an export's file (or both reports on one) would leave only one of them.
    for (std::size_t i = 0; i < outputs.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (outputs[i] == outputs[j] || SameFile(outputs[i], outputs[j]))
                return outputs[i] + ": two outputs of the run would be written to this file" +
                       (outputs[i] == outputs[j] ? "" : " (also named " + outputs[j] + ")");
    for (const std::string& output : outputs)
        for (const std::string& input : inputs)
            if (SameFile(output, input)) {
                std::string line = output + ": the output would replace the input " + input;
                return line;
            }
    return "";
}

std::vector<std::string> ExistingFiles(const std::vector<std::string>& paths)
{
    std::vector<std::string> existing;
    for (const std::string& path : paths) {
        // With an error code the query does not throw; a path that cannot be examined counts as
        // absent.
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) existing.push_back(path);
    }
    return existing;
}
