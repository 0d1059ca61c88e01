#pragma once
// The JSON part of a glTF export, written from its plan (GltfPlan.h): one scene, one node and
// one mesh named after the animation, a primitive per material run, one morph target per key
// frame, the weights animation, the materials with their textures, and the accessors and
// buffer views that the buffer (GltfBuffer.h) fills in the same layout.
//
// Materials: baseColorFactor = (Kd, d), metallicFactor 0, and the shininess as roughness by
// the usual Blinn-Phong to GGX match, roughness = sqrt(2 / (Ns + 2)) clamped to [0, 1]: Ns 0
// gives 1 (fully rough), Ns 98 gives about 0.14. Colours and d are clamped to [0, 1]; d below
// 1 sets alphaMode BLEND.
#include "export/gltf/GltfPlan.h"

#include <string>

// The whole document, compact. A .glb's buffer has no URI; a .gltf's names NAME.bin beside
// it, and its images by their planned file names, percent-encoded. Throws nothing.
std::string GltfDocument(const TGltfPlan& plan, const TVorMaterialList& materials,
                         const std::string& animationName);
