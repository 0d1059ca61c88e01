#pragma once
// The JSON part of a glTF export, written from its plan (GltfPlan.h): one scene, one node and
// one mesh named after the animation, a primitive per material run, one morph target per key
// frame, the weights animation, the materials with their textures, and the accessors and
// buffer views that the buffer (GltfBuffer.h) fills in the same layout.
//
// Materials: baseColorFactor = (Kd, d), metallicFactor 0, and roughnessFactor from Ns as
// today's 3D suites map it when they read and write MTL files (GltfRoughnessOf), so a material
// that left a suite as MTL comes back as rough as it was. Colours and d are clamped to
// [0, 1]; d below 1 sets alphaMode BLEND. Images carry their file's name without extension.
#include "export/gltf/GltfPlan.h"

#include <functional>
#include <string>

class TJsonWriter;

// The whole document, compact. A .glb's buffer has no URI; a .gltf's names NAME.bin beside
// it, and its images by their planned file names, percent-encoded. Throws nothing.
// roughness = 1 - sqrt(Ns / 1000), clamped to [0, 1]: Ns 0 (or none, or not a number) gives
// 1, Ns 250 gives 0.5, Ns 1000 and above 0.
float GltfRoughnessOf(float shininess);

std::string GltfDocument(const TGltfPlan& plan, const TVorMaterialList& materials,
                         const std::string& animationName);

// The pieces the compact file (GltfCompact.h) shares: the materials with their samplers,
// textures and images (plan.ImageViews or plan.ImageFiles); the weights animation of
// plan.TimeAccessor and plan.WeightAccessor (nothing without them); a file name as a relative
// URI, percent-encoded. A texCoordScale above 0 scales every texture's coordinates
// (KHR_texture_transform): the compact file's coordinates are whole numbers on a coarser grid.
void WriteGltfMaterials(TJsonWriter& json, const TGltfPlan& plan, const TVorMaterialList& materials,
                        float texCoordScale = 0.0f);
void WriteGltfAnimation(TJsonWriter& json, const TGltfPlan& plan, const std::string& name);
// The "asset" member; the one scene with its one node, which draws mesh 0 and carries
// nodeMembers' members (the compact file's transform back from its grid).
void WriteGltfAsset(TJsonWriter& json);
void WriteGltfScene(TJsonWriter& json, const std::string& name,
                    const std::function<void()>& nodeMembers = {});
// The accessors of one primitive: POSITION, NORMAL, TEXCOORD_0 (-1: none) and the indices.
struct TGltfPrimitiveAccessors {
    int32_t Position = -1, Normal = -1, TexCoord = -1, Indices = -1;
};
// The accessors of target k's POSITION and NORMAL in primitive p.
struct TGltfTargetAccessors {
    int32_t Position = -1, Normal = -1;
};
// The one mesh, named name: a primitive per plan.Geometry primitive with the accessors
// primitive(p) gives, each with plan.Targets' morph targets as target(k, p) gives them, then
// the mesh's default weights (all 0) and its targets' names.
void WriteGltfMesh(TJsonWriter& json, const TGltfPlan& plan, const std::string& name,
                   const std::function<TGltfPrimitiveAccessors(std::size_t p)>& primitive,
                   const std::function<TGltfTargetAccessors(std::size_t k, std::size_t p)>& target);
std::string GltfUriOf(const std::string& fileName);
