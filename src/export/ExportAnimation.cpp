/*
 * Runs an export from its checks to its list of written files. ExportAnimation first refuses
 * unsuitable options, values and names, then computes the possible outputs, checks them, locks
 * them and only then lets ExportAs pick the exporter for the format. The same output list feeds
 * both checks and the lock, so a file missing from it would be written without either.
 */
#include "export/ExportAnimation.h"

#include "base/VorError.h"
#include "export/ExportLock.h"
#include "export/ExportRange.h"
#include "export/gltf/GltfExport.h"
#include "export/gltf/GltfTextureFiles.h"
#include "export/max/TransportExport.h"
#include "export/pointcache/PointCacheExport.h"
#include "project/TTarvo_Application.h"

#include <cmath>
#include <filesystem>
#include <new>

std::vector<std::string> ExportOutputs(const TTarvo_Application& app, TExportFormat format,
                                       const std::string& path)
{
    std::vector<std::string> outputs = ExportOutputs(format, path);
    if (!ExportFormatInfo(format).CopiesTextures || !app.Model) return outputs;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // Textures in the plan that are not marked Copied add no output of their own, so they are left
    // out of the list.
    for (const TGltfTextureFile& file : PlanGltfTextureFiles(*app.Model, path))
        if (file.Copied) outputs.push_back((folder / file.File).string());
    return outputs;
}

namespace {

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
    // The switch covers each enumerator and has no default; this return serves a value outside the
    // enumeration.
    return {};
}

} // namespace

std::vector<std::string> ExportAnimation(TTarvo_Application& app, const std::string& path,
                                         TExportFormat format, const TModernExportOptions& options)
{
    // Comes first because RefuseOverwritingInputs reaches ProjectInputs, which dereferences
    // app.Model without a null test.
    app.RequireMesh();
    if (ExportFormatInfo(format).Timeline) RefuseOptionsOutOfRange(options);
    RefuseValuesPastFloat32(app, format, options);
    // The script names its files in MAXScript strings, where a backslash separates folders:
    // a name holding one would import another file.
    if (format == TExportFormat::MaxScript &&
        std::filesystem::path(path).filename().string().find('\\') != std::string::npos)
        throw TVorError("Cannot write the file " + path +
                        ": the script would read the backslash in its name as a folder's end; "
                        "choose a name without one");
    const std::vector<std::string> outputs = ExportOutputs(app, format, path);
    RefuseOverwritingInputs(app, outputs);
    RefuseUnwritableOutputs(outputs);
    // Held until the function returns or throws, so it spans all the writing. Taking it may finish
    // a commit left by a killed run, which is why the refusals stand above it. Outputs that differ
    // only in extension share one lock file: walk.pc2, walk.obj and walk.mtl need a single lock.
    const TExportLock lock(path, outputs);
    try {
        return ExportAs(app, path, format, options);
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError("exporting " + path); // every file of the export stays as it was
    }
}
