#pragma once
// The formats an animation can leave in, what each writes (a table every check asks), how a
// path picks one, and the checks of an export's outputs. The export itself is ExportAnimation.h,
// above the format folders.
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

// What a format is and writes, as data: a check that depends on the format asks its row here,
// so a new format is checked as its properties say rather than missed by a list of exceptions.
struct TExportFormatInfo {
    TExportFormat Format;
    std::string_view Name; // the name --format takes, and the extension without its dot
    bool Timeline;         // a timeline in seconds: takes the frames per second and the unit scale
    bool FrameTimes;       // stores each frame's time in seconds as a 32-bit float
    bool MeshBeside;       // played on NAME.obj and its library NAME.mtl, written beside it
    bool CopiesTextures;   // copies the base mesh's textures beside it
    // Its own other files: NAME and each suffix (NAME: the path without its extension).
    std::string_view Beside[2];
    // Animates each morph weight freely per frame, so it can play solved weights (the others
    // play the blend of the two key frames around a frame).
    bool FreeWeights = false;
};

inline constexpr TExportFormatInfo kExportFormatTable[] = {
    {TExportFormat::MaxScript, "ms", false, false, false, false, {"_0.3ds", ".mat"}},
    {TExportFormat::Glb, "glb", true, true, false, false, {}, true},
    {TExportFormat::Gltf, "gltf", true, true, false, true, {".bin"}, true},
    {TExportFormat::Pc2, "pc2", true, false, true, false, {}},
    {TExportFormat::Mdd, "mdd", true, true, true, false, {}},
};

// format's row of kExportFormatTable.
const TExportFormatInfo& ExportFormatInfo(TExportFormat format);

// "ms", "glb", "gltf", "pc2", "mdd": the name --format takes, and the extension without its dot.
std::string_view ExportFormatName(TExportFormat format);
// The format of that name (exact, lower case), or nullopt.
std::optional<TExportFormat> ExportFormatNamed(std::string_view name);
// The format of path's extension (any case), or nullopt for another or no extension.
std::optional<TExportFormat> ExportFormatOfPath(const std::string& path);
// What a name typed for an export writes when chosen is the format asked for (the window's
// type, tarvo-batch's --format): a name with chosen's extension (any case) stays as typed;
// any name without a format's extension is given chosen's (walk -> walk.glb, walk.v2 ->
// walk.v2.glb), so no name gets a second format's extension. A name with another format's
// extension is refused: ExportNameConflict says why, ExportTargetOf throws TVorError with it.
struct TExportTarget {
    std::string Path;
    TExportFormat Format;
};
TExportTarget ExportTargetOf(const std::string& name, TExportFormat chosen);
// "walk.glb names the glb format, not ms" when name's extension is another format's than
// chosen; "" otherwise.
std::string ExportNameConflict(const std::string& name, TExportFormat chosen);
// "ms, glb, gltf, pc2, mdd": for messages that list the formats.
std::string ExportFormatNames();

// The files an export of format to path writes besides textures, the main file first: the
// MAXScript's script, data file (NAME_0.3ds) and library (NAME.mat); the .glb alone; the
// .gltf and NAME.bin (GltfBufferPath); the cache, NAME.obj and NAME.mtl. NAME is
// PathWithoutExtension(path) (for the MAXScript, TransportPaths' names). Every export writes
// under these names.
std::vector<std::string> ExportOutputs(TExportFormat format, const std::string& path);
// NAME.bin beside the .gltf at path.
std::string GltfBufferPath(const std::string& path);

// The files the project was read from: the base mesh, its material library, the textures its
// materials name (MaterialTextureFiles), each stored frame's file and the vertex data file
// beside it. Only existing files are listed.
std::vector<std::string> ProjectInputs(const TTarvo_Application& app);

// Throws TVorError("The export would overwrite <input>, one of the project's own files")
// when one of outputs is (after canonical resolution) one of the project's inputs.
void RefuseOverwritingInputs(const TTarvo_Application& app,
                             const std::vector<std::string>& outputs);

// "Cannot write the file <output>: it is a FIFO, not a regular file" (or a folder, a device,
// a socket, a name in /dev: OutputObstacle) when no file can be written there; "" otherwise.
std::string UnwritableOutputProblem(const std::string& output);
// Throws TVorError(UnwritableOutputProblem) for the first output that no file can replace.
void RefuseUnwritableOutputs(const std::vector<std::string>& outputs);
