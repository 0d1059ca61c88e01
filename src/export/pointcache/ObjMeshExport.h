#pragma once
// The base mesh as a Wavefront OBJ with its MTL library: the mesh a point cache deforms.
#include "base/AtomicFile.h"
#include "mesh/VorMesh.h"

#include <cstdint>
#include <span>
#include <string>

// Writes to obj: a comment naming the writer, "mtllib <libraryName>" when mesh has materials,
// one "v" line per entry of points (base vertex indices, in that order, times scale), every
// texture vertex of base as "vt", then "s 1" (one smoothing group) and the triangles in face order
// as "f" lines numbered into those v lines, with a "usemtl" line where the material changes (every
// material of the list is named, first in index order, so a reader rebuilds the list in the same
// order). A face uses texture vertices only when all three of its corners name one. Faces naming a
// vertex outside points are skipped (an entry of points outside base's vertices gets no v line and
// no number). Numbers are written with a dot whatever the locale. The text is formatted in chunks
// on the shared thread pool and written in order, a few megabytes of it held at a time; the bytes
// are the same whatever the number of threads.
void WriteObjMesh(TAtomicFile& obj, const TVorMesh& mesh, std::span<const int32_t> points,
                  float scale, const std::string& libraryName);

// Writes every material of mesh to mtl (the library at mtlPath): newmtl, Ka, Kd, Ks, Ns, d,
// map_Kd and map_Bump (the maps only when set). Each map is named by the file it is on disk
// (a bump map renamed for 3D Studio MAX by its new name, .BMP or .bmp, when that file is
// there, else by the library's), found as the glTF export finds textures (FindTextureFile):
// relative to mtlPath's folder when it lies in that folder or below, else absolute, or relative
// when only the absolute name holds a blank; a map not found stays as the MTL named it. Names and
// paths are written without control characters (a line break in a path would end its line and start
// another).
void WriteMtlLibrary(TAtomicFile& mtl, const TVorMesh& mesh, const std::string& mtlPath);

// The name a library at mtlPath gives the map file map of mesh's materials (as above).
std::string MapPathFrom(const std::string& mtlPath, const std::string& map, const TVorMesh& mesh);
