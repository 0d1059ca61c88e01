#pragma once
// The buffer views of a compact glTF file: each view's data as a client decodes it, stored
// encoded by libmeshoptimizer (EXT_meshopt_compression) or, for images, as it is.
#include "export/gltf/GltfGeometry.h"
#include "mesh/VorVector.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct TGltfPackedView {
    std::size_t Length = 0; // the decoded data's length
    int Stride = 0;         // the view's byteStride (vertex attributes), 0 for none
    int Target = 0;         // ARRAY_BUFFER, ELEMENT_ARRAY_BUFFER or 0
    // Encoded data, or the data itself for a view stored as it is (Mode empty).
    std::string Bytes;
    const char* Mode = "";   // "ATTRIBUTES" or "TRIANGLES"
    const char* Filter = ""; // "OCTAHEDRAL", or none
    int EncodedStride = 0;   // the element size the decoder writes
    std::size_t Count = 0;   // elements of EncodedStride bytes
};

// Vertex data of count elements of stride bytes (a multiple of 4, at most 256); a view of
// vertex attributes when target is ARRAY_BUFFER (its byteStride given), else any data cut in
// such elements (animation keys, sparse parts).
TGltfPackedView PackAttributes(std::string_view data, int stride, int target);
// Any data as 4-byte elements, padded with zeros to a multiple of 4 bytes.
TGltfPackedView PackWords(std::string data);
// A triangle list's indices as indexSize (2 or 4) bytes each.
TGltfPackedView PackTriangles(std::span<const uint32_t> indices, int indexSize);
// Unit normals in the octahedral filter's 4 bytes each (a normal's direction in two 8-bit
// numbers, which compress better than three), as a view of normalized bytes.
TGltfPackedView PackNormals(std::span<const Vec3> normals);

// Data kept as it is (images).
TGltfPackedView PackPlain(std::string data);

// Each primitive's triangles in the order a GPU's vertex cache draws best, which the index
// codec also compresses best (only the compact file: the plain one keeps the faces' order).
// The vertices keep their ascending order: a mesh's own order keeps neighbours together, and
// its vertex data compressed better so than in the order the triangles first use them.
void OrderGltfGeometryForCompression(TGltfGeometry& geometry);
