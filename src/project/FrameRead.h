#pragma once
// The one vertices-only read of a frame file, as the frame pipeline's workers, the file's turn
// and `check` all read it: the file FrameFileOf picked, as an OBJ file (its "v" lines only)
// or as a vertex data file.
#include "base/VorError.h"
#include "mesh/VorMesh.h"
#include "project/FrameFiles.h"
#include "project/FrameSource.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct TFrameVertices {
    // One object holding the positions and bounds, in a block of exactly their size; null
    // when a vertex data file's count was not accepted (it is not read then).
    std::unique_ptr<TVorMesh> frame;
    int32_t count = 0; // the vertex count read or announced
};

// Reads source's file. acceptCount, when given, sees a vertex data file's count before
// anything is allocated (an OBJ file's count is only known once it is read). Throws TVorError
// naming the file: "The file PATH does not exist", "Cannot read the file PATH: REASON" (a
// folder, a FIFO, a device), and the readers' own errors.
TFrameVertices ReadFrameVertices(const TFrameFile& source,
                                 const std::function<bool(int32_t count)>& acceptCount = {});

// Sample i of source's point cache as one frame: its positions (turned when source.zUp says so)
// and bounds in a block of exactly their size. Throws TPointCacheFile's errors.
std::unique_ptr<TVorMesh> ReadCacheFrame(const TFrameSource& source, std::size_t i);

// "The selected morph(s) do not match the base mesh: PATH has COUNT vertices, the base mesh
// BASE".
std::string MismatchMessage(const std::string& path, int64_t count, int64_t baseCount);
// The error of a frame whose vertex count is not the base mesh's (MismatchMessage's text): the
// frame's own answer, where a damaged data file's error is only its cache's.
struct TVertexCountMismatch : TVorError {
    using TVorError::TVorError;
};
