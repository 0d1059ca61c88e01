#pragma once
// The transport export: MAXScript file, .3ds data file beside it and a copy of the template
// material library. ExportTransport itself is an operation of TTarvo_Application.
#include "export/max/ScriptFile.h"
#include "mesh/VorMesh.h"
#include "project/TTarvo_Application.h"

#include <memory>
#include <string>

// The files of one export, from the chosen script path S.
struct TTransportPaths {
    std::string Directory;    // of S, up to and including its last separator
    std::string BaseName;     // B: S's file name before its last dot
    std::string BasePath;     // Directory + BaseName
    std::string DataFilePath; // DataFileName(BasePath, 0): BasePath_0.3ds
    std::string LibraryPath;  // Directory + BaseName + ".mat"
    std::string LibraryName;  // BaseName + ".mat", as the script loads it
    std::string ScriptName;   // file-name part of S
};
TTransportPaths TransportPaths(const std::string& scriptPath);
// StartDirectory + "/Data/Data01" (native separator).
std::string TemplateLibraryPath(const std::string& startDirectory);

// "UVData": one vertex (u, v, 0) per texture vertex of base; one face per face of base whose
// vertex indices are the face's texture-vertex indices, with the face's material index.
std::unique_ptr<TVorMeshObject> MakeUVObject(const TVorMeshObject& base);

// The script's last part: prologue, material library, texture transfer, materials, material
// IDs, morph targets, motion blur, name and closing message; then closes the script.
void WriteTransportTail(const TTarvo_Application& app, TScriptFile& script,
                        const std::string& libraryName);

// Byte copy of source to the end of destination (not committed). Throws "Cannot open the file
// <source>: <reason>" when the source cannot be read, and TAtomicFile's "Cannot write the
// file <path>: <reason>" when a write fails.
void CopyFileBytes(const std::string& source, TAtomicFile& destination);
// Byte copy that replaces destination whole or not at all; throws as above, and "Cannot open
// the file <destination>: <reason>" when the destination cannot be made.
void CopyFileBytes(const std::string& source, const std::string& destination);

// True for a frame the export writes as a morph target.
inline bool IsExportKeyFrame(const TVorMesh* frame)
{
    return frame && frame->KeyFrame != 0 && !frame->Objects.empty();
}
