// glTF 2.0 export: the file is planned first (GltfPlan.h), then the JSON is written
// (GltfDocument.h) and the buffer streamed key frame by key frame (GltfBuffer.h). Every file
// goes to a temporary name first and all are renamed together at the end.
#include "export/gltf/GltfExport.h"

#include "base/AtomicFile.h"
#include "base/VorError.h"
#include "export/ExportFormats.h"
#include "export/gltf/GltfBuffer.h"
#include "export/gltf/GltfCompact.h"
#include "export/gltf/GltfDocument.h"
#include "export/gltf/GltfPlan.h"
#include "project/TTarvo_Application.h"
#include "project/TarvoHost.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Writes the .glb, or the .gltf with its buffer and the textures to copy, all committed
// together; writeBuffer appends the buffer of bufferLength bytes to the file it is given.
std::vector<std::string> SaveGltfFiles(const TGltfPlan& plan, const std::string& json,
                                       std::size_t bufferLength,
                                       const std::function<void(TAtomicFile&)>& writeBuffer,
                                       std::string& step)
{
    const std::string& path = plan.Path;
    std::vector<std::string> written{path};
    if (plan.Binary) {
        const std::string head = GlbHead(json, bufferLength);
        step = "writing the file";
        TAtomicFile file(path);
        file.Write(head);
        writeBuffer(file);
        step = "saving the file";
        file.Commit();
        return written;
    }

    const fs::path folder = fs::path(path).parent_path();
    const std::string binPath = GltfBufferPath(path);
    std::vector<std::unique_ptr<TAtomicFile>> files;
    step = "writing the textures";
    for (std::size_t i = 0; i < plan.Textures.Images.size(); ++i) {
        if (!plan.ImageWritten[i]) continue;
        files.push_back(std::make_unique<TAtomicFile>((folder / plan.ImageFiles[i]).string()));
        files.back()->Write(plan.Textures.Images[i].Bytes);
    }
    step = "writing the buffer";
    files.push_back(std::make_unique<TAtomicFile>(binPath));
    writeBuffer(*files.back());
    step = "writing the file";
    files.push_back(std::make_unique<TAtomicFile>(path));
    files.back()->Write(json);
    step = "saving the files";
    // All renamed together, the .gltf last: it only appears once everything it names is in
    // place, and a failed rename leaves the earlier export's files as they were.
    std::vector<TAtomicFile*> group;
    for (const auto& file : files)
        group.push_back(file.get());
    TAtomicFile::CommitAll(group);
    written.push_back(binPath);
    for (std::size_t i = 0; i < plan.Textures.Images.size(); ++i)
        if (plan.ImageWritten[i]) written.push_back((folder / plan.ImageFiles[i]).string());
    return written;
}

// The compact file: quantised, measured as a client decodes it, encoded and saved.
std::vector<std::string> RunCompactExport(TTarvo_Application& app, TGltfPlan& plan,
                                          std::string& step)
{
    step = "quantising the mesh";
    OrderGltfGeometryForCompression(plan.Geometry);
    PrepareGltfBase(plan);
    if (!plan.Binary) PlanGltfImages(plan, *app.Model);
    const TGltfQuantized quantized = QuantizeGltf(app, plan, plan.Options.CompactBits);
    step = "measuring the decoded file";
    const TModernExportReport report = MeasureDecoded(app, plan, quantized);
    step = "encoding the file";
    const TGltfCompactFile compact =
        BuildCompactGltf(plan, quantized, app.Model->Materials, app.AnimationName);
    const auto writeBuffer = [&](TAtomicFile& file) {
        static constexpr char kZeros[4] = {0, 0, 0, 0};
        std::size_t at = 0;
        for (std::size_t v = 0; v < compact.Views.size(); ++v) {
            file.Write(kZeros, compact.Offsets[v] - at);
            file.Write(compact.Views[v].Bytes);
            at = compact.Offsets[v] + compact.Views[v].Bytes.size();
        }
        file.Write(kZeros, compact.Length - at);
        app.Host().SetProgressPosition(static_cast<int>(2 * plan.Targets.size()));
    };
    std::vector<std::string> written =
        SaveGltfFiles(plan, compact.Json, compact.Length, writeBuffer, step);
    if (plan.Options.Report) *plan.Options.Report = report;
    return written;
}

std::vector<std::string> RunGltfExport(TTarvo_Application& app, TGltfPlan& plan, std::string& step)
{
    const TModernExportOptions& options = plan.Options;
    RefuseOptionsOutOfRange(options);
    app.RequireMesh();
    plan.Base = app.BaseObject();
    if (!plan.Base) throw TVorError("There is no base mesh to export");
    plan.Geometry = BuildGltfGeometry(*plan.Base, app.Model->Materials.Count());
    if (plan.Geometry.Indices.empty()) throw TVorError("The base mesh has no faces to export");
    CollectGltfKeyFrames(app, plan);
    // Each target is counted twice, measured and written; the bar rests again however it ends.
    const TProgressGuard progress(app.Host(), static_cast<int>(2 * plan.Targets.size()));
    PrepareGltfNormals(app, plan);

    step = "reading the textures";
    const auto warn = [&app](const std::string& text) { app.Host().Warn(text); };
    if (plan.Geometry.TexVertices.empty()) {
        plan.Textures.MaterialImage.assign(static_cast<std::size_t>(app.Model->Materials.Count()),
                                           -1);
        for (int32_t m = 0; m < app.Model->Materials.Count(); ++m)
            if (!app.Model->Materials.At(m)->TextureMap.empty()) {
                warn("The base mesh has no texture vertices; its textures are not exported");
                break;
            }
    } else {
        plan.Textures = LoadGltfTextures(*app.Model, plan.Path, warn);
    }

    if (options.Compact) return RunCompactExport(app, plan, step);
    step = "planning the file";
    PlanGltfLayout(app, plan, step);
    const std::string json = GltfDocument(plan, app.Model->Materials, app.AnimationName);
    return SaveGltfFiles(
        plan, json, plan.Layout.Length(),
        [&](TAtomicFile& file) { WriteGltfBuffer(app, plan, file, step); }, step);
}

} // namespace

// Adds the path and the current step to a TVorError; exceptions of other types pass through
// unchanged. step is declared outside the try block so that the handler can still read it.
std::vector<std::string> ExportGltf(TTarvo_Application& app, const std::string& path, bool binary,
                                    const TModernExportOptions& options)
{
    TGltfPlan plan;
    plan.Path = path;
    plan.Binary = binary;
    plan.Options = options;
    std::string step = "preparing the mesh";
    try {
        return RunGltfExport(app, plan, step);
    } catch (const TVorError& error) {
        throw TVorError("The glTF export of " + path + " failed while " + step + ": " +
                        error.what());
    }
}
