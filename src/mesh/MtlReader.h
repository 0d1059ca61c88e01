#pragma once
// Wavefront MTL material library reader. Keywords (any case) act on the current material,
// which newmtl picks by name or adds; words before the first newmtl and unknown words are
// skipped. Materials already in the list stay; empty text adds nothing.
#include "mesh/VorMesh.h"

#include <cstddef>
#include <string>
#include <string_view>

// A material library is read whole; one larger than this is no library (a library of
// thousands of materials is a few MB) and is refused before anything is allocated.
inline constexpr std::size_t kMaxMtlBytes = std::size_t{64} << 20;

// False when the file cannot be opened or is not a regular file (list unchanged), true
// otherwise. Throws TVorError naming the file when it holds more than kMaxMtlBytes.
// A UTF-8 byte-order mark at the start of the text is skipped.
bool LoadMtl(TVorMaterialList& materials, const std::string& path);
void ReadMtlText(TVorMaterialList& materials, std::string_view text);
