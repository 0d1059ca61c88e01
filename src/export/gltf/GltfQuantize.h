#pragma once
// The integers of a compact glTF file: positions and their morph deltas on one grid over the
// base mesh's bounding box (KHR_mesh_quantization, the grid's origin and step in the node's
// transform), normals and their deltas as normalized bytes, and the largest distance between
// what a client decodes and blends and the frames as posed.
#include "export/ExportPoints.h"
#include "export/gltf/GltfMeshopt.h"
#include "export/gltf/GltfPlan.h"

#include <cstdint>
#include <vector>

class TTarvo_Application;

struct TGltfGrid {
    Vec3 Origin{};     // the base mesh's smallest corner
    float Step = 1.0f; // the grid's spacing: the largest side over 2^bits - 1
    int Bits = kDefaultCompactBits;
};

struct TGltfQuantizedTarget {
    // x, y, z per glTF vertex: the frame's grid point minus the base's.
    std::vector<int32_t> Positions;
    // x, y, z per glTF vertex: the normal's change from the base normal rounded to bytes,
    // times 127. The octahedral base a client decodes lies within about a step of that
    // rounding; it renormalises the sum.
    std::vector<int8_t> Normals;
    // The bytes a position delta needs: 1 or 2 (signed integers), 4 (a float holds it exactly
    // up to 2^24 steps: a figure that travels far from where it stands).
    int PositionBytes = 1;
};

struct TGltfQuantized {
    TGltfGrid Grid;
    std::vector<uint16_t> Positions; // x, y, z per glTF vertex, on the grid
    TGltfPackedView NormalView;      // the base normals, encoded (octahedral)
    std::vector<TGltfQuantizedTarget> Targets;
};

// The grid of bits (kMinCompactBits to kMaxCompactBits) along the largest side of the
// plan's base bounds.
TGltfGrid GltfGridOf(const TGltfPlan& plan, int bits);

// The base mesh and every key frame on the grid; the targets on the shared thread pool, the
// progress running from 1 to the number of targets. Needs the plan's base (PrepareGltfBase)
// and normals. Throws TVorError naming the key frame whose delta not even a float holds on
// the grid, or when a key frame cannot be drawn.
TGltfQuantized QuantizeGltf(TTarvo_Application& app, const TGltfPlan& plan, int bits);

// The largest distance over every frame (0 to the last row) and glTF vertex between the
// vertex as a client decodes the quantized file and blends it with the plan's key weights at
// the frame's time, and the frame as loaded (times the unit scale); the percent is of the
// figure's size at the unit scale. Frames without an object of the base's vertex count are
// left out.
TModernExportReport MeasureDecoded(const TTarvo_Application& app, const TGltfPlan& plan,
                                   const TGltfQuantized& quantized);
