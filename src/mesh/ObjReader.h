#pragma once
// OBJ reading from memory (the file reader of TVorMesh::LoadObj is built on it), so tests
// and fuzzers can feed inline text.
#include "mesh/VorMesh.h"

#include <cstdint>
#include <string>
#include <string_view>

// Reads OBJ text into mesh exactly as LoadObj does after opening the file (FileName is the
// caller's). Text is read as Windows text mode reads it: a CR before LF is dropped.
//
// A full read whose faces name a vertex that does not exist (index 0, negative, or past the
// last "v" line) still returns normally, with the faces as read but without VertexFaces and
// Normals (both would index past the vertex list); the caller's mesh check reports the index.
void ReadObjText(TVorMesh& mesh, std::string_view text, bool verticesOnly);

// The line (1-based) of the OBJ file at path that holds the triangle face (zero-based, in file
// order) as the full read makes them; 0 when the file no longer holds it. For messages: the
// file is read again.
int64_t ObjLineOfFace(const std::string& path, int32_t face);
