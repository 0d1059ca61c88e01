#pragma once
// OBJ reading from memory over all the threads of the shared pool, for large files.
#include "mesh/VorMesh.h"

#include <cstddef>
#include <string_view>

// Reads OBJ text into mesh exactly as ReadObjText does: the same lists bit for bit, the same
// materials and library, the same errors and messages. The text is split at line ends into
// blocks; each block's lines are counted, the counts give every block its place in the final
// lists, and each block then fills its place. Text too large for the lists' counts is read by
// the one-pass reader instead. With one thread everything runs on the calling thread.
// minBlockBytes is the smallest block worth a thread (tests use tiny blocks to put block ends
// between every kind of line).
inline constexpr std::size_t kObjMinBlockBytes = 256u << 10;
void ReadObjTextParallel(TVorMesh& mesh, std::string_view text, bool verticesOnly,
                         std::size_t minBlockBytes = kObjMinBlockBytes,
                         TObjNormals normals = TObjNormals::Compute);
