/*
 * Writes the binary buffer of a glTF export in the order of the plan's views, and builds the head
 * that precedes it in a .glb. WriteGltfBuffer sends the base mesh, images and key frame data
 * through TBufferStream, which checks each view against the planned layout, then leaves the morph
 * targets to WriteDeltas. Those are cut into chunks whose padding is settled beforehand, so they
 * can be formatted in parallel and still land at their planned offsets. The file must stand at the
 * buffer's first byte when WriteGltfBuffer starts, because offsets are counted from there.
 */
#include "export/gltf/GltfBuffer.h"

#include "base/VorError.h"
#include "export/ChunkWriter.h"
#include "project/TTarvo_Application.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

namespace {

// Copies the value as it lies in memory, so T must be a plain type without padding bytes or
// pointers.
template <typename T> void AppendValue(std::string& bytes, const T& value)
{
    const auto* p = reinterpret_cast<const char*>(&value);
    bytes.append(p, sizeof value); // the machine is little-endian, as glTF is
}

// Streams into file, padding with zeros up to each view's offset.
class TBufferStream {
  public:
    // The size at construction becomes offset 0, so a .glb head already in the file does not shift
    // the views.
    explicit TBufferStream(TAtomicFile& file) : file_(file), start_(file.Size()) {}
    void At(std::size_t offset)
    {
        static constexpr char kZeros[4] = {0, 0, 0, 0};
        const std::size_t written = file_.Size() - start_;
        // An offset behind the written bytes would overlap them, and a gap above 3 is more than
        // alignment to four bytes needs. With 10 bytes written, offset 12 gets two zeros and
        // offset 16 throws. The first test also keeps the unsigned subtraction from wrapping.
        if (offset < written || offset - written > 3)
            throw TVorError("The glTF buffer layout is out of step at byte " +
                            std::to_string(written));
        file_.Write(kZeros, offset - written);
    }
    std::size_t Written() const { return file_.Size() - start_; }
    void Put(const TGltfBufferView& view, std::string_view bytes)
    {
        // Checked before the padding goes out, so a view of the wrong size adds nothing to the
        // file.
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

// One piece of the morph targets' part of the buffer, formatted on its own: a range of a
// dense attribute's vertices, or a whole sparse attribute (its indices, then its values).
struct TDeltaChunk {
    std::size_t Target = 0;
    bool Normal = false;
    // A half-open range: Last is one past the final vertex.
    std::size_t First = 0, Last = 0; // glTF vertices
    std::size_t Padding = 0;         // zero bytes before the chunk's first view
};

constexpr std::size_t kDenseChunk = 16384; // vertices per chunk of a dense attribute
// A Vec3 of three floats takes 12 bytes, so one step needs about 6 KB of stack in each formatting
// thread.
constexpr std::size_t kDeltaStep = 512;    // vertices computed at a time, on the stack

// Fills out with the deltas of the vertices from first on; the length of out sets how many are
// computed.
void ComputeDeltas(const TTarvo_Application& app, const TGltfPlan& plan, const TDeltaChunk& chunk,
                   std::size_t first, std::span<Vec3> out)
{
    const TGltfTargetPlan& target = plan.Targets[chunk.Target];
    if (chunk.Normal)
        GltfNormalDeltas(app, plan, target, first, out);
    else
        GltfPositionDeltas(app, plan, target, first, out);
}

// The chunks in buffer order, each with the padding before it from the end of the one before
// (starting at written, the bytes of the buffer written so far).
std::vector<TDeltaChunk> DeltaChunks(const TGltfPlan& plan, std::size_t written)
{
    const auto& views = plan.Layout.Views();
    const std::size_t count = plan.Geometry.Points.size();
    std::vector<TDeltaChunk> chunks;
    // Moves written, the running position in the buffer, up to offset and returns the gap. The
    // layout is thus checked for all chunks before any delta is written.
    const auto padTo = [&written](std::size_t offset) {
        if (offset < written || offset - written > 3)
            throw TVorError("The glTF buffer layout is out of step at byte " +
                            std::to_string(written));
        const std::size_t padding = offset - written;
        written = offset;
        return padding;
    };
    // This order, target by target with positions before normals, must match the order in which
    // the layout placed the views; padTo throws where the offsets do not follow it.
    for (std::size_t k = 0; k < plan.Targets.size(); ++k)
        for (const bool normal : {false, true}) {
            const TGltfDeltaPlan& delta =
                normal ? plan.Targets[k].Normal : plan.Targets[k].Position;
            // An attribute in which no vertex moved takes no bytes, so its view index is not read.
            if (delta.Moved == 0) continue;
            const TGltfBufferView& values = views[static_cast<std::size_t>(delta.View)];
            if (delta.Sparse) {
                const TGltfBufferView& indices = views[static_cast<std::size_t>(delta.IndicesView)];
                const std::size_t padding = padTo(indices.Offset);
                written += indices.Length;
                // A sparse attribute stays whole: where the entries of a later part would begin
                // depends on how many vertices before it moved.
                chunks.push_back({k, normal, 0, count, padding});
                padTo(values.Offset); // formatted with the chunk
                written += values.Length;
                continue;
            }
            for (std::size_t first = 0; first < count; first += kDenseChunk) {
                // Only the first chunk of a view can have a gap before it, as the others continue
                // the same array. 40,000 vertices give the ranges 0 to 16384, 16384 to 32768 and
                // 32768 to 40000.
                const std::size_t padding = first == 0 ? padTo(values.Offset) : 0;
                const std::size_t last = std::min(first + kDenseChunk, count);
                chunks.push_back({k, normal, first, last, padding});
                written += (last - first) * sizeof(Vec3);
            }
        }
    return chunks;
}

// count may be at most 4, the size of kZeros; the gaps passed here have been through padTo and are
// 0 to 3.
void AppendZeros(TChunkBuffer& buffer, std::size_t count)
{
    static constexpr char kZeros[4] = {0, 0, 0, 0};
    buffer.Append(kZeros, count);
}

// Streams every key frame's deltas after the rest of the buffer: the chunks are formatted in
// parallel, each from the key frame itself, and written in order.
void WriteDeltas(TTarvo_Application& app, const TGltfPlan& plan, TAtomicFile& file,
                 std::size_t written)
{
    const auto& views = plan.Layout.Views();
    const std::vector<TDeltaChunk> chunks = DeltaChunks(plan, written);
    const std::size_t window = ChunkWindow(kDenseChunk * sizeof(Vec3), std::size_t{64} << 20);
    std::vector<std::vector<Vec3>> sparseValues(window); // per slot, kept from chunk to chunk
    // Returns a view of either the cached deltas or the buffer, so the buffer must stay untouched
    // until the view has been written.
    const auto format = [&](std::size_t c, std::size_t slot, TChunkBuffer& buffer) {
        const TDeltaChunk& chunk = chunks[c];
        const TGltfTargetPlan& target = plan.Targets[chunk.Target];
        const TGltfDeltaPlan& delta = chunk.Normal ? target.Normal : target.Position;
        const std::span<const Vec3> cached = GltfCachedDeltas(plan, chunk.Target, chunk.Normal);
        // A dense chunk that is cached and needs no padding is written straight from the cache.
        // With padding, the zeros and the data must form one continuous piece, so it is copied
        // through the buffer instead.
        if (!delta.Sparse && !cached.empty() && chunk.Padding == 0) {
            const std::span<const Vec3> part =
                cached.subspan(chunk.First, chunk.Last - chunk.First);
            return std::string_view(reinterpret_cast<const char*>(part.data()), part.size_bytes());
        }
        AppendZeros(buffer, chunk.Padding);
        std::array<Vec3, kDeltaStep> deltas;
        const auto compute = [&](std::size_t at, std::span<Vec3> part) {
            if (cached.empty())
                ComputeDeltas(app, plan, chunk, at, part);
            else
                std::copy_n(cached.begin() + static_cast<std::ptrdiff_t>(at), part.size(),
                            part.begin());
        };
        if (!delta.Sparse) {
            for (std::size_t at = chunk.First; at < chunk.Last; at += kDeltaStep) {
                const std::span<Vec3> part(deltas.data(), std::min(kDeltaStep, chunk.Last - at));
                compute(at, part);
                buffer.Append(part.data(), part.size_bytes());
            }
            return std::string_view(buffer.Data(), buffer.Size());
        }
        const TGltfBufferView& indices = views[static_cast<std::size_t>(delta.IndicesView)];
        const TGltfBufferView& values = views[static_cast<std::size_t>(delta.View)];
        // Indices and values lie in separate views, so the indices go into the buffer at once
        // while the values wait here until the last index is known.
        std::vector<Vec3>& moved = sparseValues[slot];
        moved.clear();
        // Each primitive's indices count from its own first vertex.
        const std::vector<TGltfPrimitive>& primitives = plan.Geometry.Primitives;
        std::size_t primitive = 0;
        for (std::size_t at = chunk.First; at < chunk.Last; at += kDeltaStep) {
            const std::span<Vec3> part(deltas.data(), std::min(kDeltaStep, chunk.Last - at));
            compute(at, part);
            for (std::size_t i = 0; i < part.size(); ++i) {
                // With primitives of 100 and 50 vertices, vertex 120 belongs to the second and
                // gets index 20. A loop, not a single test, steps over primitives without
                // vertices. It relies on the primitives lying in vertex order and covering all the
                // points.
                while (at + i >=
                       primitives[primitive].FirstVertex + primitives[primitive].VertexCount)
                    ++primitive;
                if (GltfMoves(part[i])) {
                    const auto index =
                        static_cast<uint32_t>(at + i - primitives[primitive].FirstVertex);
                    buffer.Append(&index, sizeof index);
                    moved.push_back(part[i]);
                }
            }
        }
        // The view lengths were planned from delta.Moved, so another count would put the values
        // and everything after them at the wrong offsets. Throwing here keeps the chunk out of the
        // file.
        if (moved.size() != delta.Moved)
            throw TVorError("A morph target changed while it was written");
        AppendZeros(buffer, values.Offset - (indices.Offset + indices.Length));
        buffer.Append(moved.data(), moved.size() * sizeof(Vec3));
        return std::string_view(buffer.Data(), buffer.Size());
    };
    const std::size_t targets = plan.Targets.size();
    const auto progress = [&](std::size_t done) {
        // The targets before the next chunk's own are written.
        const std::size_t finished = done < chunks.size() ? chunks[done].Target : targets;
        app.Host().SetProgressPosition(static_cast<int>(targets + finished));
    };
    // The targets kept from measuring come first and need no work but the writing: handing
    // them to other threads would only add waiting.
    std::size_t first = 0;
    TChunkBuffer buffer;
    // Slot 0 can be used here because this loop ends before WriteChunksInOrder starts handing out
    // slots.
    for (; first < chunks.size() && chunks[first].Target < plan.CachedTargets; ++first) {
        buffer.Clear();
        file.Write(format(first, 0, buffer));
        // Reports once for each target, after its last chunk; the size test comes first so that
        // chunks[first + 1] is not read past the end.
        if (first + 1 == chunks.size() || chunks[first + 1].Target != chunks[first].Target)
            progress(first + 1);
    }
    WriteChunksInOrder(
        file, chunks.size() - first, window,
        [&](std::size_t c, std::size_t slot, TChunkBuffer& slotBuffer) {
            // WriteChunksInOrder counts from 0 over the chunks that remain, so first is added back
            // to find the right one, as in the progress call.
            return format(first + c, slot, slotBuffer);
        },
        [&](std::size_t done) { progress(first + done); });
}

void AppendChunkHeader(std::string& bytes, std::size_t length, uint32_t type)
{
    AppendValue(bytes, static_cast<uint32_t>(length));
    AppendValue(bytes, type);
}

} // namespace

// The sequence of calls below must follow the offsets of the views, since the stream can only move
// forward. A swapped pair makes At throw.
void WriteGltfBuffer(TTarvo_Application& app, const TGltfPlan& plan, TAtomicFile& file,
                     std::string& step)
{
    const auto& views = plan.Layout.Views();
    TBufferStream stream(file);
    std::string bytes;
    const auto putBytes = [&](int32_t view, std::string_view data) {
        stream.Put(views[static_cast<std::size_t>(view)], data);
    };
    const auto put = [&](int32_t view) { putBytes(view, bytes); };
    const auto vectors = [](const std::vector<Vec3>& values) {
        return std::string_view(reinterpret_cast<const char*>(values.data()),
                                values.size() * sizeof(Vec3));
    };

    putBytes(plan.PositionView, vectors(plan.BasePositions));
    putBytes(plan.NormalView, vectors(plan.BaseNormals));
    if (plan.TexCoordView >= 0) {
        bytes.clear();
        for (const int32_t t : plan.Geometry.TexVertices) {
            // A vertex without a texture vertex still gets an entry, as the attribute needs one
            // for each vertex to stay in step with the positions.
            const TVorMap map = t >= 0 ? *plan.Base->Maps.At(t) : TVorMap{};
            AppendValue(bytes, map.u);
            AppendValue(bytes, 1.0f - map.v); // glTF's image origin is the top left
        }
        put(plan.TexCoordView);
    }
    const std::vector<uint32_t>& indices = plan.Geometry.Indices;
    if (plan.ShortIndices) {
        std::vector<uint16_t> shortIndices(indices.begin(), indices.end()); // all fit
        putBytes(plan.IndexView,
                 std::string_view(reinterpret_cast<const char*>(shortIndices.data()),
                                  shortIndices.size() * sizeof(uint16_t)));
    } else {
        putBytes(plan.IndexView, std::string_view(reinterpret_cast<const char*>(indices.data()),
                                                  indices.size() * sizeof(uint32_t)));
    }
    // Images go into the buffer only for the binary form; ImageViews runs parallel to
    // Textures.Images, so one index serves both.
    if (plan.Binary)
        for (std::size_t i = 0; i < plan.Textures.Images.size(); ++i)
            putBytes(plan.ImageViews[i], plan.Textures.Images[i].Bytes);
    if (!plan.Targets.empty()) {
        bytes.clear();
        for (const float t : plan.KeyTimes)
            AppendValue(bytes, t);
        put(plan.TimeView);
        bytes.clear();
        for (const float weight : plan.KeyWeights)
            AppendValue(bytes, weight);
        put(plan.WeightView);
    }

    // Set once the smaller views are written, so the caller's string names this stage if the work
    // below throws.
    step = "writing the morph targets";
    WriteDeltas(app, plan, file, stream.Written());
    app.Host().SetProgressPosition(static_cast<int>(2 * plan.Targets.size()));
    // WriteDeltas writes to the file directly, so this is the check on its total: up to 3 missing
    // bytes are filled with zeros, and a larger gap or an overrun throws.
    stream.At(plan.Layout.Length());
}

std::string GlbHead(const std::string& json, std::size_t bufferLength)
{
    // Rounds up to a multiple of four, which a .glb requires of its chunks: 13 bytes of JSON
    // become 16, with three spaces appended below, and 16 stay 16.
    const std::size_t jsonLength = (json.size() + 3) & ~std::size_t{3};
    // Counts the 12-byte file header and an 8-byte header for each of the two chunks: 16 bytes of
    // JSON and a buffer of 100 give 144. The limit is tested before the lengths are narrowed to 32
    // bits, where a larger total would wrap.
    const std::size_t total = 12 + 8 + jsonLength + 8 + bufferLength;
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
    // The buffer gets no padding here, so bufferLength must already be a multiple of four. The
    // buffer's bytes follow directly after this header.
    AppendChunkHeader(head, bufferLength, 0x004E4942); // "BIN"
    return head;
}
