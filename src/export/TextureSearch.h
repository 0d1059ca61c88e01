#pragma once
// Where a material's texture is on disk: every export that names or copies a texture finds it
// the same way.
#include "mesh/VorMesh.h"

#include <filesystem>
#include <string>
#include <vector>

// The folder the MTL file sits in: the OBJ file's folder joined with MaterialLibrary (which
// may name a subfolder), or the OBJ file's folder without a library.
std::filesystem::path MaterialLibraryFolder(const TVorMesh& model);

// The file a material's TextureMap names. A relative name is taken from the folder of the MTL
// file (MaterialLibraryFolder), with "\" read as a separator too, then from the base mesh's
// folder; never from the working directory. An absolute name is taken as it is. Last comes the
// bare file name in the MTL file's folder (a library written on another machine with its own
// folders). Empty when textureMap is empty or nothing is found.
std::string FindTextureFile(const std::string& textureMap, const TVorMesh& model);

// The MTL file's path (the OBJ file's folder joined with MaterialLibrary); empty without one.
std::string MaterialLibraryFile(const TVorMesh& model);

// A bump map renamed for 3D Studio MAX (skin.bum to skin.BMP) as the help spells it, skin.bmp,
// which a case-sensitive file system holds apart from .BMP; empty when it was not renamed.
std::string LowerCaseBumpMap(const TVorMaterial& material);

// Every file on disk a material of model names as a map (map_Kd, map_Bump as the MTL names it
// and as renamed for 3D Studio MAX, .BMP or .bmp), each once, in the materials' order: the
// exports read or name them, so they are inputs no output may replace.
std::vector<std::string> MaterialTextureFiles(const TVorMesh& model);
