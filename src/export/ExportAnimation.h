#pragma once
// The one entry point both programs call to export, and the whole list of files an export
// writes. Above the format folders: the formats are chosen here, the shared table is below.
#include "export/ExportFormats.h"

#include <string>
#include <vector>

class TTarvo_Application;

// Every file an export of app's animation in format to path may write: ExportOutputs(format,
// path), then for a format that copies textures the copies of the base mesh's textures
// (GltfTextureFiles.h; a texture that turns out unreadable is not written). The input check,
// the overwrite question, the note on replaced files and the batch tool's list of outputs all
// take it from here.
std::vector<std::string> ExportOutputs(const TTarvo_Application& app, TExportFormat format,
                                       const std::string& path);

// Exports the animation in format to path; checks the outputs against the project's inputs
// and against what is at their names, and takes the export's lock (ExportLock.h), before
// anything is written. Returns the files written, the main file first; empty when the
// MAXScript export's question was answered No. Throws TVorError naming the file and the step.
std::vector<std::string> ExportAnimation(TTarvo_Application& app, const std::string& path,
                                         TExportFormat format, const TModernExportOptions& options);
