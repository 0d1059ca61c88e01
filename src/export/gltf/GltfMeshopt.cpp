/*
 * Encodes raw vertex, index and animation data with meshoptimizer and describes each result as a
 * packed view, while plain data is only moved in. PackWords and PackNormals shape their input and
 * go through PackAttributes. The encoders write into a buffer of worst-case size that is then cut
 * to the bytes written. OrderGltfGeometryForCompression changes the index list itself, so it has
 * to run before those indices are packed.
 */
#include "export/gltf/GltfMeshopt.h"

#include "base/VorError.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <mutex>

namespace {

// Version 1 of the index codec is the one EXT_meshopt_compression names; version 0 of the
// vertex codec is the one every decoder reads.
void ChooseCodecVersions()
{
    // The versions are global settings of the library, so they are set once, before the first
    // encoding, even when several threads pack at the same time.
    static std::once_flag once;
    std::call_once(once, [] {
        meshopt_encodeIndexVersion(1);
        meshopt_encodeVertexVersion(0);
    });
}

} // namespace

TGltfPackedView PackAttributes(std::string_view data, int stride, int target)
{
    ChooseCodecVersions();
    const auto size = static_cast<std::size_t>(stride);
    // The test for stride <= 0 comes first and so keeps the remainder below from dividing by zero.
    if (stride <= 0 || stride % 4 != 0 || stride > 256 || data.size() % size != 0)
        throw TVorError("Vertex data of " + std::to_string(data.size()) +
                        " bytes cannot be encoded in elements of " + std::to_string(stride));
    TGltfPackedView view;
    view.Length = data.size();
    view.Stride = target != 0 ? stride : 0;
    view.Target = target;
    view.Mode = "ATTRIBUTES";
    view.EncodedStride = stride;
    view.Count = data.size() / size;
    view.Bytes.resize(meshopt_encodeVertexBufferBound(view.Count, size));
    const std::size_t written =
        meshopt_encodeVertexBuffer(reinterpret_cast<unsigned char*>(view.Bytes.data()),
                                   view.Bytes.size(), data.data(), view.Count, size);
    if (written == 0) throw TVorError("The vertex data could not be encoded");
    view.Bytes.resize(written);
    return view;
}

TGltfPackedView PackWords(std::string data)
{
    // Rounds up to the next multiple of 4: 5 bytes give (5 + 3) & ~3 = 8, and 8 stay 8.
    data.resize((data.size() + 3) & ~std::size_t{3}, '\0');
    return PackAttributes(data, 4, 0);
}

TGltfPackedView PackTriangles(std::span<const uint32_t> indices, int indexSize)
{
    ChooseCodecVersions();
    if (indices.size() % 3 != 0)
        throw TVorError("A triangle list of " + std::to_string(indices.size()) + " indices");
    // The highest index plus one is enough for the size bound; an empty list has no largest
    // element to read.
    const std::size_t vertices =
        indices.empty() ? 0 : std::size_t{*std::max_element(indices.begin(), indices.end())} + 1;
    TGltfPackedView view;
    // The encoder takes 32-bit indices whatever indexSize is, which only sets the decoded form:
    // 300 indices of 2 bytes decode to 600 bytes.
    view.Length = indices.size() * static_cast<std::size_t>(indexSize);
    view.Target = 34963; // ELEMENT_ARRAY_BUFFER
    view.Mode = "TRIANGLES";
    view.EncodedStride = indexSize;
    view.Count = indices.size();
    view.Bytes.resize(meshopt_encodeIndexBufferBound(indices.size(), vertices));
    const std::size_t written =
        meshopt_encodeIndexBuffer(reinterpret_cast<unsigned char*>(view.Bytes.data()),
                                  view.Bytes.size(), indices.data(), indices.size());
    if (written == 0) throw TVorError("The indices could not be encoded");
    view.Bytes.resize(written);
    return view;
}

TGltfPackedView PackNormals(std::span<const Vec3> normals)
{
    std::vector<float> values;
    values.reserve(normals.size() * 4);
    // The filter reads four floats per normal, so each gets a fourth component of 0.
    for (const Vec3& n : normals)
        values.insert(values.end(), {n.x, n.y, n.z, 0.0f});
    std::string filtered(normals.size() * 4, '\0');
    meshopt_encodeFilterOct(filtered.data(), normals.size(), 4, 8, values.data());
    TGltfPackedView view = PackAttributes(filtered, 4, 34962); // ARRAY_BUFFER
    view.Filter = "OCTAHEDRAL";
    return view;
}

TGltfPackedView PackPlain(std::string data)
{
    TGltfPackedView view;
    view.Length = data.size();
    view.Bytes = std::move(data);
    return view;
}

void OrderGltfGeometryForCompression(TGltfGeometry& geometry)
{
    // Indices count from their primitive's FirstVertex, so each primitive is ordered by itself and
    // its FirstIndex and IndexCount stay valid.
    for (const TGltfPrimitive& primitive : geometry.Primitives) {
        uint32_t* indices = geometry.Indices.data() + primitive.FirstIndex;
        std::vector<uint32_t> ordered(primitive.IndexCount);
        meshopt_optimizeVertexCache(ordered.data(), indices, primitive.IndexCount,
                                    primitive.VertexCount);
        std::copy(ordered.begin(), ordered.end(), indices);
    }
}
