/*
 * Maps export formats to names, paths and sets of output files, and runs an export through the
 * writer for its format. The format is taken from the path's extension where that is known, and
 * from the caller's choice otherwise. Before a writer starts, the complete list of outputs is
 * worked out and checked against the project's own files and against obstacles on disk. A new
 * format needs its case in the name, output and dispatch switches, and a place in kExportFormats
 * to be found by name.
 */
#include "export/ExportFormats.h"

#include "export/ExportRange.h"

#include "base/AtomicFile.h"
#include "base/VorError.h"
#include "base/VorPath.h"
#include "export/ExportLock.h"
#include "export/ExportRange.h"
#include "export/gltf/GltfExport.h"
#include "export/gltf/GltfTextureFiles.h"
#include "export/max/TransportExport.h"
#include "export/pointcache/PointCacheExport.h"
#include "project/FrameFiles.h"
#include "project/TTarvo_Application.h"

#include <cmath>
#include <filesystem>
#include <new>
#include <system_error>

std::string_view ExportFormatName(TExportFormat format)
{
    switch (format) {
    case TExportFormat::MaxScript:
        return "ms";
    case TExportFormat::Glb:
        return "glb";
    case TExportFormat::Gltf:
        return "gltf";
    case TExportFormat::Pc2:
        return "pc2";
    case TExportFormat::Mdd:
        return "mdd";
    }
    return "ms";
}

// Compares with the names ExportFormatName gives, so the two directions cannot disagree. The match
// is exact, so "GLB" is not found unless the caller lowers it first.
std::optional<TExportFormat> ExportFormatNamed(std::string_view name)
{
    for (const TExportFormat format : kExportFormats)
        if (ExportFormatName(format) == name) return format;
    return std::nullopt;
}

std::optional<TExportFormat> ExportFormatOfPath(const std::string& path)
{
    const std::string extension = LowerCaseExtension(path);
    // The extension includes its dot, so ".glb" is looked up as "glb".
    if (extension.size() < 2) return std::nullopt; // none, or a bare dot
    return ExportFormatNamed(std::string_view(extension).substr(1));
}

TExportTarget ExportTargetOf(const std::string& name, TExportFormat chosen)
{
    // A known extension wins over the chosen format: "walk.glb" stays glb even if pc2 was chosen.
    // With glb chosen, "walk" becomes "walk.glb" and "walk.v2" becomes "walk.v2.glb", as an
    // unknown extension is kept as part of the name.
    if (const std::optional<TExportFormat> named = ExportFormatOfPath(name)) return {name, *named};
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

// The path itself comes first, followed by the companion files derived from it. For "out/walk.pc2"
// these are "out/walk.obj" and "out/walk.mtl".
std::vector<std::string> ExportOutputs(TExportFormat format, const std::string& path)
{
    switch (format) {
    case TExportFormat::MaxScript: {
        const TTransportPaths paths = TransportPaths(path);
        return {path, paths.DataFilePath, paths.LibraryPath};
    }
    case TExportFormat::Glb:
        return {path};
    case TExportFormat::Gltf:
        return {path, GltfBufferPath(path)};
    case TExportFormat::Pc2:
    case TExportFormat::Mdd: {
        const std::string stem = PathWithoutExtension(path);
        return {path, stem + ".obj", stem + ".mtl"};
    }
    }
    return {path};
}

std::string GltfBufferPath(const std::string& path)
{
    return PathWithoutExtension(path) + ".bin";
}

std::vector<std::string> ExportOutputs(const TTarvo_Application& app, TExportFormat format,
                                       const std::string& path)
{
    std::vector<std::string> outputs = ExportOutputs(format, path);
    // Only glTF with separate files adds outputs that depend on the model; without a model the
    // fixed list is all that can be told.
    if (format != TExportFormat::Gltf || !app.Model) return outputs;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // Textures planned without a copy are left out, as listing them would make the later checks
    // treat them as files to be replaced.
    for (const TGltfTextureFile& file : PlanGltfTextureFiles(*app.Model, path))
        if (file.Copied) outputs.push_back((folder / file.File).string());
    return outputs;
}

void RefuseUnwritableOutputs(const std::vector<std::string>& outputs)
{
    for (const std::string& output : outputs)
        if (const std::string why = OutputObstacle(output); !why.empty())
            throw TVorError("Cannot write the file " + output + ": " + why);
}

// Needs app.Model to be set, since it is used without a test.
std::vector<std::string> ProjectInputs(const TTarvo_Application& app)
{
    std::vector<std::string> inputs;
    const auto add = [&inputs](const std::string& path) {
        // A file that does not exist cannot be overwritten, so names such as a data file never
        // made are dropped here.
        if (!path.empty() && FileExists(path)) inputs.push_back(path);
    };
    add(app.Model->FileName);
    if (!app.Model->MaterialLibrary.empty()) {
        std::string dir, name;
        SplitPath(app.Model->FileName, dir, name);
        // The library's name is taken relative to the mesh's folder, not the current one.
        add(dir + app.Model->MaterialLibrary);
    }
    for (const auto& frame : app.Frames) {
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
        // An empty resolved name matches nothing; otherwise two names that both failed to resolve
        // would pass for the same file.
        for (std::size_t i = 0; i < inputs.size(); ++i)
            if (!target.empty() && resolvedInputs[i] == target)
                throw TVorError("The export would overwrite " + inputs[i] +
                                ", one of the project's own files; choose another name or folder");
    }
}

namespace {

// For MaxScript the writer only reports success or failure, so the list of files is rebuilt from
// the path, and an empty list means the export did not take place. The options do not reach that
// writer. The flag given to ExportGltf selects the glb form.
std::vector<std::string> ExportAs(TTarvo_Application& app, const std::string& path,
                                  TExportFormat format, const TModernExportOptions& options)
{
    switch (format) {
    case TExportFormat::MaxScript:
        if (!app.ExportTransport(path)) return {};
        return ExportOutputs(format, path);
    case TExportFormat::Glb:
        return ExportGltf(app, path, true, options);
    case TExportFormat::Gltf:
        return ExportGltf(app, path, false, options);
    case TExportFormat::Pc2:
        return ExportPointCache(app, path, TPointCacheKind::Pc2, options);
    case TExportFormat::Mdd:
        return ExportPointCache(app, path, TPointCacheKind::Mdd, options);
    }
    return {};
}

} // namespace

// All refusals come before the lock and the first write, so a refused export leaves existing files
// untouched. The order matters: the mesh is required first because the input list reads the model.
std::vector<std::string> ExportAnimation(TTarvo_Application& app, const std::string& path,
                                         TExportFormat format, const TModernExportOptions& options)
{
    app.RequireMesh();
    // Written as "not above zero" so that NaN is refused as well; a plain "<= 0" test would let it
    // through. Infinity needs the separate test. MaxScript is exempt because its writer is not
    // given these options.
    if (format != TExportFormat::MaxScript &&
        (!(options.Fps > 0.0f) || !std::isfinite(options.Fps) || !(options.UnitScale > 0.0f) ||
         !std::isfinite(options.UnitScale)))
        throw TVorError("The frames per second and the unit scale must be positive numbers");
    RefuseValuesPastFloat32(app, format, options);
    const std::vector<std::string> outputs = ExportOutputs(app, format, path);
    RefuseOverwritingInputs(app, outputs);
    RefuseUnwritableOutputs(outputs);
    // The named object keeps the lock until the function returns or throws; an unnamed temporary
    // would be destroyed at the end of its own statement.
    const TExportLock lock(path);
    try {
        // Only running out of memory is reworded, to name the path; other exceptions pass through
        // unchanged.
        return ExportAs(app, path, format, options);
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError("exporting " + path); // every file of the export stays as it was
    }
}
