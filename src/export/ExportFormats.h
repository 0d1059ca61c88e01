#pragma once
// The formats an animation can leave in, how a path picks one, the files each writes, and the
// one entry point both programs call.
#include "export/ExportPoints.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TTarvo_Application;

enum class TExportFormat { MaxScript, Glb, Gltf, Pc2, Mdd };

// Every format in the order the programs list them (the MAXScript first).
inline constexpr TExportFormat kExportFormats[] = {TExportFormat::MaxScript, TExportFormat::Glb,
                                                   TExportFormat::Gltf, TExportFormat::Pc2,
                                                   TExportFormat::Mdd};

// "ms", "glb", "gltf", "pc2", "mdd": the name --format takes, and the extension without its dot.
std::string_view ExportFormatName(TExportFormat format);
// The format of that name (exact, lower case), or nullopt.
std::optional<TExportFormat> ExportFormatNamed(std::string_view name);
// The format of path's extension (any case), or nullopt for another or no extension.
std::optional<TExportFormat> ExportFormatOfPath(const std::string& path);
// What a name typed for an export writes: a known extension (any case) decides the format and
// the name stays as typed; any other name is given chosen's extension (walk -> walk.glb,
// walk.v2 -> walk.v2.glb), so no name gets a second known extension.
struct TExportTarget {
    std::string Path;
    TExportFormat Format;
};
TExportTarget ExportTargetOf(const std::string& name, TExportFormat chosen);
// "ms, glb, gltf, pc2, mdd": for messages that list the formats.
std::string ExportFormatNames();

// The files an export of format to path writes besides textures, the main file first: the
// MAXScript's script, data file (NAME_0.3ds) and library (NAME.mat); the .glb alone; the
// .gltf and NAME.bin (GltfBufferPath); the cache, NAME.obj and NAME.mtl. NAME is
// PathWithoutExtension(path); the MAXScript's names are TransportPaths'. Every export writes
// under these names.
std::vector<std::string> ExportOutputs(TExportFormat format, const std::string& path);
// Every file an export of app's animation in format to path may write: the files above, then
// for a .gltf the copies of the base mesh's textures (GltfTextureFiles.h; a texture that turns
// out unreadable is not written). The input check, the overwrite question, the note on
// replaced files and the batch tool's list of outputs all take it from here.
std::vector<std::string> ExportOutputs(const TTarvo_Application& app, TExportFormat format,
                                       const std::string& path);
// NAME.bin beside the .gltf at path.
std::string GltfBufferPath(const std::string& path);

// The files the project was read from: the base mesh, its material library, each stored
// frame's file and the vertex data file beside it. Only existing files are listed.
std::vector<std::string> ProjectInputs(const TTarvo_Application& app);

// Throws TVorError("The export would overwrite <input>, one of the project's own files")
// when one of outputs is (after canonical resolution) one of the project's inputs.
void RefuseOverwritingInputs(const TTarvo_Application& app,
                             const std::vector<std::string>& outputs);

// Throws TVorError("Cannot write the file <output>: it is a FIFO, not a regular file", or a
// folder, a device, a socket) for the first output that no file can replace.
void RefuseUnwritableOutputs(const std::vector<std::string>& outputs);

// Exports the animation in format to path; checks the outputs against the project's inputs
// and against what is at their names, and takes the export's lock (ExportLock.h), before
// anything is written. Returns the files written, the main file first; empty when the
// MAXScript export's question was answered No. Throws TVorError naming the file and the step.
std::vector<std::string> ExportAnimation(TTarvo_Application& app, const std::string& path,
                                         TExportFormat format, const TModernExportOptions& options);
