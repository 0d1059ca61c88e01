/*
 * Writes the binary buffer that a TGltfPlan lays out, and builds the bytes that stand before it in
 * a .glb. WriteGltfBuffer must follow the order of the offsets in the plan, because TBufferStream
 * only moves forward. Key frame deltas are computed again one frame at a time, and their sizes are
 * checked against the plan. For a .glb the result of GlbHead has to be in the file before
 * WriteGltfBuffer starts, since offsets count from the file's size at that moment.
 */
#include "export/GltfBuffer.h"

#include "mesh/VorError.h"
#include "project/TTarvo_Application.h"

#include <cstdint>
#include <limits>
#include <utility>

namespace {

template <typename T> void AppendValue(std::string& bytes, const T& value)
{
    const auto* p = reinterpret_cast<const char*>(&value);
    bytes.append(p, sizeof value); // the machine is little-endian, as glTF is
}

// Streams into file, padding with zeros up to each view's offset.
class TBufferStream {
  public:
    explicit TBufferStream(TAtomicFile& file) : file_(file), start_(file.Size()) {}
    void At(std::size_t offset)
    {
        static constexpr char kZeros[4] = {0, 0, 0, 0};
        const std::size_t written = file_.Size() - start_;
        // The first test keeps the unsigned subtraction from wrapping. A gap of up to 3 bytes is
        // alignment (6 bytes written, view at 8: two zeros); a larger one means a view was
        // skipped.
        if (offset < written || offset - written > 3)
            throw TVorError("The glTF buffer layout is out of step at byte " +
                            std::to_string(written));
        file_.Write(kZeros, offset - written);
    }
    void Put(const TGltfBufferView& view, const std::string& bytes)
    {
        if (bytes.size() != view.Length)
            throw TVorError("The glTF buffer view at byte " + std::to_string(view.Offset) +
                            " changed its size while it was written");
        At(view.Offset);
        file_.Write(bytes.data(), bytes.size());
    }

  private:
    TAtomicFile& file_;
    std::size_t start_;
};

// Leaves either the dense values in bytes, or the sparse indices followed by the sparse values,
// which the caller splits at indices->Length. indices may be null only for a dense plan.
void AppendDelta(std::string& bytes, const std::vector<Vec3>& deltas, const TGltfDeltaPlan& plan,
                 const TGltfBufferView& values, const TGltfBufferView* indices)
{
    bytes.clear();
    if (!plan.Sparse) {
        bytes.append(reinterpret_cast<const char*>(deltas.data()), deltas.size() * sizeof(Vec3));
        return;
    }
    bytes.reserve(indices->Length + values.Length);
    for (std::size_t i = 0; i < deltas.size(); ++i)
        if (GltfMoves(deltas[i])) AppendValue(bytes, static_cast<uint32_t>(i));
    const std::size_t indexBytes = bytes.size();
    for (const Vec3& d : deltas)
        if (GltfMoves(d)) AppendValue(bytes, d);
    // Both parts are checked, since a different number of moved vertices would shift the split
    // between them.
    if (indexBytes != indices->Length || bytes.size() - indexBytes != values.Length)
        throw TVorError("A morph target changed while it was written");
}

void AppendChunkHeader(std::string& bytes, std::size_t length, uint32_t type)
{
    AppendValue(bytes, static_cast<uint32_t>(length));
    AppendValue(bytes, type);
}

} // namespace

void WriteGltfBuffer(TTarvo_Application& app, const TGltfPlan& plan, TAtomicFile& file,
                     std::string& step)
{
    const auto& views = plan.Layout.Views();
    TBufferStream stream(file);
    std::string bytes;
    const auto put = [&](int32_t view) {
        stream.Put(views[static_cast<std::size_t>(view)], bytes);
    };

    bytes.assign(reinterpret_cast<const char*>(plan.BasePositions.data()),
                 plan.BasePositions.size() * sizeof(Vec3));
    put(plan.PositionView);
    bytes.assign(reinterpret_cast<const char*>(plan.BaseNormals.data()),
                 plan.BaseNormals.size() * sizeof(Vec3));
    put(plan.NormalView);
    if (plan.TexCoordView >= 0) {
        bytes.clear();
        // A negative entry means the point has no texture vertex; it still gets a default pair, so
        // the view keeps one pair per point.
        for (const int32_t t : plan.Geometry.TexVertices) {
            const TVorMap map = t >= 0 ? *plan.Base->Maps.At(t) : TVorMap{};
            AppendValue(bytes, map.u);
            AppendValue(bytes, 1.0f - map.v); // glTF's image origin is the top left
        }
        put(plan.TexCoordView);
    }
    bytes.clear();
    for (const uint32_t index : plan.Geometry.Indices)
        if (plan.ShortIndices)
            AppendValue(bytes, static_cast<uint16_t>(index));
        else
            AppendValue(bytes, index);
    put(plan.IndexView);
    if (plan.Binary)
        for (std::size_t i = 0; i < plan.Textures.Images.size(); ++i) {
            bytes = plan.Textures.Images[i].Bytes;
            put(plan.ImageViews[i]);
        }
    if (!plan.Targets.empty()) {
        bytes.clear();
        for (const float t : plan.KeyTimes)
            AppendValue(bytes, t);
        put(plan.TimeView);
        bytes.clear();
        // The extra first row belongs to the base key. With two targets the rows are then 0 0, 1
        // 0, 0 1.
        if (plan.BaseKey)
            for (std::size_t k = 0; k < plan.Targets.size(); ++k)
                AppendValue(bytes, 0.0f);
        for (std::size_t key = 0; key < plan.Targets.size(); ++key)
            for (std::size_t k = 0; k < plan.Targets.size(); ++k)
                AppendValue(bytes, k == key ? 1.0f : 0.0f);
        put(plan.WeightView);
    }

    step = "writing the morph targets";
    std::vector<Vec3> positionDeltas, normalDeltas;
    for (std::size_t k = 0; k < plan.Targets.size(); ++k) {
        GltfFrameDeltas(app, plan, plan.Targets[k], positionDeltas, normalDeltas);
        for (const auto& [deltas, delta] : {std::pair{&positionDeltas, &plan.Targets[k].Position},
                                            std::pair{&normalDeltas, &plan.Targets[k].Normal}}) {
            // An unmoved attribute has no view, so its index must not be used to look one up.
            if (delta->Moved == 0) continue;
            const TGltfBufferView& values = views[static_cast<std::size_t>(delta->View)];
            const TGltfBufferView* indices =
                delta->Sparse ? &views[static_cast<std::size_t>(delta->IndicesView)] : nullptr;
            AppendDelta(bytes, *deltas, *delta, values, indices);
            if (indices) {
                const std::size_t split = indices->Length;
                stream.At(indices->Offset);
                file.Write(bytes.data(), split);
                stream.At(values.Offset);
                file.Write(bytes.data() + split, bytes.size() - split);
            } else {
                stream.Put(values, bytes);
            }
        }
        // Counts on from the number of targets, so this pass fills the second half of the progress
        // range.
        app.Host().SetProgressPosition(static_cast<int>(plan.Targets.size() + k + 1));
    }
    // Pads the end, so the buffer is as long as the plan's Length() says.
    stream.At(plan.Layout.Length());
}

std::string GlbHead(const std::string& json, const TGltfPlan& plan)
{
    // Chunks are multiples of 4 bytes long: 1001 bytes of JSON count as 1004 and get three blanks
    // below.
    const std::size_t jsonLength = (json.size() + 3) & ~std::size_t{3};
    const std::size_t total = 12 + 8 + jsonLength + 8 + plan.Layout.Length();
    // The total goes into a 32-bit field of the header, so a larger one is refused before it is
    // cut off.
    if (total > std::numeric_limits<uint32_t>::max())
        throw TVorError("The animation needs " + std::to_string(total) +
                        " bytes, more than a .glb file can hold (4 GB); export a .gltf");
    std::string head;
    AppendValue(head, uint32_t{0x46546C67}); // "glTF"
    AppendValue(head, uint32_t{2});
    AppendValue(head, static_cast<uint32_t>(total));
    AppendChunkHeader(head, jsonLength, 0x4E4F534A); // "JSON"
    head += json;
    head.append(jsonLength - json.size(), ' ');
    AppendChunkHeader(head, plan.Layout.Length(), 0x004E4942); // "BIN"
    return head;
}
