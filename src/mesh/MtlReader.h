#pragma once
// Wavefront MTL material library reader.
#include "mesh/VorMesh.h"

#include <string>
#include <string_view>

// False when the file cannot be opened (list unchanged), true otherwise.
bool LoadMtl(TVorMaterialList& materials, const std::string& path);
void ReadMtlText(TVorMaterialList& materials, std::string_view text);
