/*
 * Maps between formats, names and paths, and checks the files an export would write. A path gives
 * an extension, the extension a format, and that format decides whether a typed name is kept,
 * extended or refused. The output lists come from the rows of kExportFormatTable, and the two
 * Refuse functions compare such a list with the project's inputs and with what already stands at
 * those names.
 */
#include "export/ExportFormats.h"

#include "base/AtomicFile.h"
#include "base/VorError.h"
#include "base/VorPath.h"
#include "export/TextureSearch.h"
#include "project/FrameFiles.h"
#include "project/TTarvo_Application.h"

const TExportFormatInfo& ExportFormatInfo(TExportFormat format)
{
    for (const TExportFormatInfo& info : kExportFormatTable)
        if (info.Format == format) return info;
    // A value without a row gets the first one, the MAXScript's, so the returned reference is
    // valid for any argument.
    return kExportFormatTable[0];
}

std::string_view ExportFormatName(TExportFormat format)
{
    return ExportFormatInfo(format).Name;
}

std::optional<TExportFormat> ExportFormatNamed(std::string_view name)
{
    for (const TExportFormat format : kExportFormats)
        if (ExportFormatName(format) == name) return format;
    return std::nullopt;
}

std::optional<TExportFormat> ExportFormatOfPath(const std::string& path)
{
    const std::string extension = LowerCaseExtension(path);
    if (extension.size() < 2) return std::nullopt; // none, or a bare dot
    // walk.GLB yields .glb, then glb, which matches the exact lower-case names. The view points
    // into extension, which lives until the call is over.
    return ExportFormatNamed(std::string_view(extension).substr(1));
}

std::string ExportNameConflict(const std::string& name, TExportFormat chosen)
{
    const std::optional<TExportFormat> named = ExportFormatOfPath(name);
    if (!named || *named == chosen) return {};
    std::string text = name + " names the ";
    text += ExportFormatName(*named);
    text += " format, not ";
    text += ExportFormatName(chosen);
    return text;
}

TExportTarget ExportTargetOf(const std::string& name, TExportFormat chosen)
{
    if (const std::string conflict = ExportNameConflict(name, chosen); !conflict.empty())
        throw TVorError(conflict);
    // Past the conflict check, a format found in the name can only be chosen, so the name is kept
    // as typed.
    if (ExportFormatOfPath(name)) return {name, chosen};
    std::string path = name;
    path += '.';
    path += ExportFormatName(chosen);
    return {path, chosen};
}

std::string ExportFormatNames()
{
    std::string names;
    for (const TExportFormat format : kExportFormats) {
        if (!names.empty()) names += ", ";
        names += ExportFormatName(format);
    }
    return names;
}

std::vector<std::string> ExportOutputs(TExportFormat format, const std::string& path)
{
    const TExportFormatInfo& info = ExportFormatInfo(format);
    std::vector<std::string> outputs{path};
    const std::string stem = PathWithoutExtension(path);
    // A row with fewer than two suffixes leaves empty entries; without the test each would add the
    // bare stem as an output. For walk.gltf the list is walk.gltf and walk.bin, for walk.ms it is
    // walk.ms, walk_0.3ds and walk.mat.
    for (const std::string_view suffix : info.Beside)
        if (!suffix.empty()) outputs.push_back(stem + std::string(suffix));
    if (info.MeshBeside) {
        outputs.push_back(stem + ".obj");
        outputs.push_back(stem + ".mtl");
    }
    return outputs;
}

std::string GltfBufferPath(const std::string& path)
{
    // Has to agree with the .bin suffix in the glTF row of the table, or the checks would look at
    // a different file from the one this path names.
    return PathWithoutExtension(path) + ".bin";
}

std::string UnwritableOutputProblem(const std::string& output)
{
    const std::string why = OutputObstacle(output);
    return why.empty() ? why : "Cannot write the file " + output + ": " + why;
}

void RefuseUnwritableOutputs(const std::vector<std::string>& outputs)
{
    for (const std::string& output : outputs)
        if (const std::string problem = UnwritableOutputProblem(output); !problem.empty())
            throw TVorError(problem);
}

std::vector<std::string> ProjectInputs(const TTarvo_Application& app)
{
    std::vector<std::string> inputs;
    const auto add = [&inputs](const std::string& path) {
        if (!path.empty() && FileExists(path)) inputs.push_back(path);
    };
    // app.Model must be set; callers make sure of it, as ExportAnimation does with RequireMesh.
    add(app.Model->FileName);
    add(MaterialLibraryFile(*app.Model));
    for (const std::string& texture : MaterialTextureFiles(*app.Model))
        add(texture);
    for (const auto& frame : app.Frames) {
        // Empty frame slots and frames without a source path have no file to protect.
        if (!frame || frame->SourcePath.empty()) continue;
        add(frame->SourcePath);
        add(DatPathFor(frame->SourcePath));
    }
    return inputs;
}

void RefuseOverwritingInputs(const TTarvo_Application& app, const std::vector<std::string>& outputs)
{
    // Each name resolved once: a project holds hundreds of frames and their data files.
    const std::vector<std::string> inputs = ProjectInputs(app);
    std::vector<std::string> resolvedInputs;
    resolvedInputs.reserve(inputs.size());
    for (const std::string& input : inputs)
        resolvedInputs.push_back(ResolvedPath(input));
    for (const std::string& output : outputs) {
        const std::string target = ResolvedPath(output);
        // An empty target matches nothing; otherwise it would equal any input that also resolved
        // to an empty string. Both lists share the index i, so the message can show the input's
        // path as the project has it, not the resolved one.
        for (std::size_t i = 0; i < inputs.size(); ++i)
            if (!target.empty() && resolvedInputs[i] == target)
                throw TVorError("The export would overwrite " + inputs[i] +
                                ", one of the project's own files; choose another name or folder");
    }
}
