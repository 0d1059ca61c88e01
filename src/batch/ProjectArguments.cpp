/*
 * Turns a convert command that names a project into the argument list a user could have typed
 * instead. The project file is read once, its settings become options after the base mesh and
 * frames, and the remaining typed arguments are appended at the end. Settings that those options
 * cannot carry end in a TUsageError, so the caller never gets a partial list.
 */
#include "batch/ProjectArguments.h"

#include "base/JsonWriter.h"
#include "batch/Options.h"
#include "project/ProjectFile.h"

#include <algorithm>

bool IsProjectArgument(const std::vector<std::string>& args)
{
    // More than 6 characters leaves at least one in front of an extension as long as .tarvo:
    // a.tarvo (7) passes, a bare .tarvo (6) does not.
    return !args.empty() && args.front().size() > 6 &&
           args.front().ends_with(kProjectFileExtension);
}

std::vector<std::string> ProjectConvertArguments(const std::vector<std::string>& args)
{
    // args must not be empty: front() here and begin() + 1 further down rely on it, and
    // IsProjectArgument is the test that establishes it.
    const TProjectFile project = ReadProjectFile(args.front());
    std::vector<std::string> out{project.BaseMesh};
    out.insert(out.end(), project.Frames.begin(), project.Frames.end());
    out.insert(out.end(), {"--name", project.Name, "--scale", std::to_string(project.Scale)});
    if (project.Welds.size() > 1)
        throw TUsageError{"the project " + args.front() +
                          " welds its mesh more than once; convert welds once"};
    if (!project.Welds.empty()) out.insert(out.end(), {"--weld", JsonNumber(project.Welds[0])});
    if (project.FirstFrame != 0)
        out.insert(out.end(), {"--first-frame", std::to_string(project.FirstFrame)});
    // Without a key frame list no --keys is added; a list that is present but empty is refused,
    // since it would give --keys an empty value.
    if (project.KeyFrames) {
        if (project.KeyFrames->empty())
            throw TUsageError{"the project " + args.front() + " has no key frame switched on"};
        std::string list;
        for (const int32_t key : *project.KeyFrames) {
            // The comma goes in front of every key but the first, so keys 0, 5 and 9 become the
            // single argument 0,5,9.
            if (!list.empty()) list += ',';
            list += std::to_string(key);
        }
        out.insert(out.end(), {"--keys", list});
    }
    out.insert(out.end(), {"--fps", JsonNumber(project.Fps)});
    if (project.Compact) out.push_back("--compact");
    if (project.Compact && project.CompactBits > 0)
        out.insert(out.end(), {"--compact-bits", std::to_string(project.CompactBits)});
    if (project.SolvedWeights) out.insert(out.end(), {"--weights", "solved"});
    if (project.SolvedWeights && project.MaxActive > 0)
        out.insert(out.end(), {"--max-active", std::to_string(project.MaxActive)});
    if (!project.PreserveColors) out.push_back("--no-preserve-colors");
    if (!project.MotionBlur) out.push_back("--no-motion-blur");
    const bool outputGiven = std::any_of(args.begin() + 1, args.end(), [](const std::string& a) {
        return a == "-o" || a == "--output" || a.starts_with("--output=");
    });
    const bool formatGiven = std::find(args.begin() + 1, args.end(), "--format") != args.end();
    // The project's export name, unless one is given; a project not exported yet exports in its
    // format under convert's own default name.
    if (!outputGiven && !project.Output.empty())
        out.insert(out.end(), {"-o", project.Output});
    else if (!outputGiven && !formatGiven)
        out.insert(out.end(), {"--format", project.Format});
    out.insert(out.end(), args.begin() + 1, args.end());
    return out;
}
