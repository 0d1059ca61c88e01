#pragma once
// OBJ reading from memory over all the threads of the shared pool, for large files.
#include "mesh/VorMesh.h"

#include <cstddef>
#include <string>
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

// ReadObjTextParallel's read straight from the file at path, never all of it in memory: its
// blocks (about blockBytes each) are read into a buffer kept per thread, once to count and
// once to fill. NotOpened: it cannot be opened or is not a regular file. Retry: the file
// changed between the two readings, or its counts are beyond what the lists can take; the mesh
// is then as it was, and the caller reads the file in one pass. A read error throws TVorError
// with the whole-file read's message and leaves the mesh as it was. Sets mesh.FileName. The
// reader's own errors (obj_text::TObjNoVertices, TObjNonFiniteVertex without its line) pass
// through for the caller to complete with the file and the line (LoadObj does).
enum class TObjFileRead { Done, NotOpened, Retry };
inline constexpr std::size_t kObjFileBlockBytes = 1u << 20;
// With summary (a full read), the texture vertices and faces are counted and checked into it
// and not stored: the object's Maps and Faces stay empty, and no normals are computed.
TObjFileRead ReadObjFileParallel(TVorMesh& mesh, const std::string& path, bool verticesOnly,
                                 TObjNormals normals = TObjNormals::Compute,
                                 std::size_t blockBytes = kObjFileBlockBytes,
                                 TObjFaceSummary* summary = nullptr);
