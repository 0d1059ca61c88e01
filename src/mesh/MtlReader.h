#pragma once
// Wavefront MTL material library reader. Keywords (any case) act on the current material,
// which newmtl picks by name or adds; words before the first newmtl and unknown words are
// skipped. Materials already in the list stay; empty text adds nothing.
#include "mesh/VorMesh.h"

#include <string>
#include <string_view>

// False when the file cannot be opened (list unchanged), true otherwise.
bool LoadMtl(TVorMaterialList& materials, const std::string& path);
void ReadMtlText(TVorMaterialList& materials, std::string_view text);
