#pragma once
// The compact glTF file for the web and game engines: the plain file's mesh, targets,
// materials and animation, with positions, normals, texture coordinates and deltas quantised
// (KHR_mesh_quantization), targets whose deltas are mostly zero stored sparse, and every
// view but the images encoded by libmeshoptimizer (EXT_meshopt_compression, required). The
// encoded views lie in the first buffer; the second, without data, is their decoded size.
#include "export/gltf/GltfMeshopt.h"
#include "export/gltf/GltfPlan.h"
#include "export/gltf/GltfQuantize.h"

#include <string>
#include <vector>

struct TGltfCompactFile {
    std::string Json;
    std::vector<TGltfPackedView> Views;
    std::vector<std::size_t> Offsets; // per view, in the first buffer
    std::size_t Length = 0;           // the first buffer's, padded to 4 bytes
};

// A quantised target attribute is sparse when at least a third of its vertices keep still.
bool GltfCompactStoresSparse(std::size_t moved, std::size_t count);

// The whole file from the plan (its base, key frames, textures and, for a .gltf, the image
// file names) and the quantised mesh. Throws nothing but allocation and encoding failures.
TGltfCompactFile BuildCompactGltf(const TGltfPlan& plan, const TGltfQuantized& quantized,
                                  const TVorMaterialList& materials,
                                  const std::string& animationName);
