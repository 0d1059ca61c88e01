#pragma once
// Writing a lib3ds database into a .3ds file. lib3ds writes a file value by value (tens of
// millions of calls for a large export); the mesh objects, nearly all of the bytes, can be
// written here in whole arrays instead, in exactly the chunks lib3ds writes for the meshes
// the toolkit layer makes. Used by T3dsDatabase::Save only.
#include <cstdint>
#include <optional>
#include <vector>

struct Lib3dsFile;
class TChunkFileWriter;

// Everything through lib3ds itself; false when lib3ds fails.
bool WriteThroughLib3ds(Lib3dsFile* file, TChunkFileWriter& writer);

// True when every mesh of file is one the bulk writer writes exactly as lib3ds would (and
// nothing that lib3ds writes after the meshes is there).
bool CanWriteMeshesInBulk(const Lib3dsFile& file);

// lib3ds writes everything but the meshes (into memory); the meshes, whose compact faces
// (a, b, c, flags per face) faces holds in list order, are spliced in at the end of the
// mesh-data chunk, where lib3ds puts them. nullopt when lib3ds's layout is not the expected
// one (nothing written yet); false when writing failed.
std::optional<bool> WriteWithBulkMeshes(Lib3dsFile* file,
                                        const std::vector<std::vector<uint16_t>>& faces,
                                        TChunkFileWriter& writer);
