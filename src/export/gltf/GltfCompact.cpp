/*
 * Turns a planned export and its quantised mesh into the JSON and packed views of one compact glTF
 * file. BuildCompactGltf has AddBase add the base mesh and AddDeltas the target attributes, both
 * through a TCompactBuilder that numbers views and accessors in order of arrival. Target data
 * gathers in shared pools, which one EncodePools call after the last target turns into views;
 * until then the accessors hold pool numbers. Animation and images follow, then the JSON is
 * written from the finished lists. WriteBuffers places the views while writing them, so the
 * offsets it stores agree with the JSON.
 */
#include "export/gltf/GltfCompact.h"

#include "base/JsonWriter.h"
#include "export/ExportFormats.h"
#include "export/gltf/GltfDocument.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>

namespace fs = std::filesystem;

namespace {

constexpr int kByte = 5120;
constexpr int kUnsignedByte = 5121;
constexpr int kShort = 5122;
// Texture coordinates inside the image as whole steps of 1/4095 (a quarter texel of a
// 1024-pixel image), scaled back by the texture's transform: the small numbers compress
// better than 16-bit fractions.
constexpr float kTexCoordSteps = 4095.0f;
// A normalized short n is read as n / 65535, so a coordinate stored in steps of 1/4095 comes out
// about 16 times too small, and this factor undoes that. For u = 0.5 the stored step is 2048, read
// as 0.03125 and scaled by 16.0037 to 0.5001.
constexpr float kTexCoordScale = 65535.0f / kTexCoordSteps;

// One accessor before it becomes JSON. With no view, no pool and a SparseCount of 0 it has no
// data, which glTF reads as all zeros; AddDeltas uses this for primitives in which nothing moves.
struct TAccessor {
    int32_t View = -1;
    std::size_t Offset = 0;
    int Component = kGltfFloat;
    bool Normalized = false;
    std::size_t Count = 0;
    const char* Type = "VEC3";
    std::vector<double> Min, Max; // empty: none
    // Sparse: SparseCount entries, indices of IndicesComponent.
    std::size_t SparseCount = 0;
    int32_t IndicesView = -1, ValuesView = -1;
    std::size_t IndicesOffset = 0, ValuesOffset = 0;
    int IndicesComponent = kGltfUnsignedInt;
    // Pools (TCompactBuilder) holding the data instead of views, -1 for none; the offsets
    // then count from the pool's start.
    int ViewPool = -1, IndicesPool = -1, ValuesPool = -1;
};

// The morph targets' data, kind by kind, one view each: one encoded stream for all targets
// keeps the file free of a view (its JSON and the encoder's tail) per target and attribute.
enum EPool {
    // The order matters: EncodePools treats the pools before kSparseIndices as vertex attributes
    // and the others as plain words, and its stride table follows the same order.
    kPositionBytes,
    kPositionShorts,
    kPositionFloats,
    kNormalDeltas,
    kSparseIndices,
    kSparseValues,
    kPoolCount
};

// Collects the file's views and accessors; a number it hands out is the index glTF uses, so
// nothing may be reordered or removed later. Pools are filled first and encoded once: data
// appended after EncodePools would reach no view, and a second call would encode the attribute
// pools again.
class TCompactBuilder {
  public:
    int32_t AddView(TGltfPackedView view)
    {
        views_.push_back(std::move(view));
        return static_cast<int32_t>(views_.size()) - 1;
    }
    int32_t AddAccessor(TAccessor accessor)
    {
        accessors_.push_back(std::move(accessor));
        return static_cast<int32_t>(accessors_.size()) - 1;
    }
    // Appends data (padded to 4 bytes) to a pool; returns where it starts there.
    std::size_t AppendToPool(EPool pool, std::string_view data)
    {
        std::string& bytes = pools_[pool];
        const std::size_t at = bytes.size();
        bytes.append(data);
        // Rounds the pool up to a multiple of 4, so that the next append starts aligned whatever
        // its component size. Three 16-bit indices take 6 bytes and are padded to 8. The padding
        // lies behind the data and no accessor counts it.
        bytes.resize((bytes.size() + 3) & ~std::size_t{3}, '\0');
        return at;
    }
    // Encodes each pool that holds data as a view and points its accessors at it.
    void EncodePools()
    {
        // Bytes per vertex, padding included; they must match the stride AddDeltas computes from
        // the component size. The entries of the two sparse pools are not used, since those go
        // through PackWords.
        static constexpr int kStrides[kPoolCount] = {4, 8, 12, 4, 4, 4};
        int32_t views[kPoolCount];
        for (int pool = 0; pool < kPoolCount; ++pool) {
            views[pool] = -1;
            // A glTF view may not be empty, so an unused pool gets none. No accessor names such a
            // pool, because AddDeltas sets a pool number just after appending data to it.
            if (pools_[pool].empty()) continue;
            const bool attributes = pool < kSparseIndices;
            views[pool] =
                AddView(attributes ? PackAttributes(pools_[pool], kStrides[pool], kGltfArrayBuffer)
                                   : PackWords(std::move(pools_[pool])));
        }
        // Accessors that were given a view directly keep it, as their pool numbers are -1. Offsets
        // need no change: each pool becomes exactly one view, so an offset in the pool is also the
        // offset in the view.
        for (TAccessor& accessor : accessors_) {
            if (accessor.ViewPool >= 0) accessor.View = views[accessor.ViewPool];
            if (accessor.IndicesPool >= 0) accessor.IndicesView = views[accessor.IndicesPool];
            if (accessor.ValuesPool >= 0) accessor.ValuesView = views[accessor.ValuesPool];
        }
    }
    // Not const, so that BuildCompactGltf can move the packed data out once the last view has been
    // added.
    std::vector<TGltfPackedView>& Views() { return views_; }
    const std::vector<TAccessor>& Accessors() const { return accessors_; }

  private:
    std::vector<TGltfPackedView> views_;
    std::vector<TAccessor> accessors_;
    std::string pools_[kPoolCount];
};

template <typename T> void Append(std::string& bytes, T value)
{
    // Copying through a char array works for any T without alignment or aliasing trouble.
    char raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);
    bytes.append(raw, sizeof value); // the machine is little-endian, as glTF is
}

// x, y, z of each vertex padded to stride bytes, from components of type T.
template <typename T>
std::string PaddedTriples(const T* values, std::size_t first, std::size_t count, int stride)
{
    std::string bytes;
    bytes.reserve(count * static_cast<std::size_t>(stride));
    // glTF wants each vertex attribute to start on a multiple of 4 bytes: three 1-byte components
    // get 1 byte of padding at stride 4, three 2-byte ones get 2 at stride 8, floats none at
    // stride 12. The stride must be at least 3 * sizeof(T), or this unsigned difference wraps
    // around.
    const std::size_t padding = static_cast<std::size_t>(stride) - 3 * sizeof(T);
    for (std::size_t i = first; i < first + count; ++i) {
        for (std::size_t c = 0; c < 3; ++c)
            Append(bytes, values[i * 3 + c]);
        bytes.append(padding, '\0');
    }
    return bytes;
}

// The bounds of x, y, z over vertices first to first + count - 1.
template <typename T>
void TripleBounds(const T* values, std::size_t first, std::size_t count, TAccessor& accessor)
{
    // The bounds start inverted, so the first vertex replaces both. With a count of 0 they would
    // stay inverted, so a primitive needs at least one vertex.
    accessor.Min.assign(3, std::numeric_limits<double>::max());
    accessor.Max.assign(3, std::numeric_limits<double>::lowest());
    for (std::size_t i = first; i < first + count; ++i)
        for (std::size_t c = 0; c < 3; ++c) {
            accessor.Min[c] = std::min(accessor.Min[c], double(values[i * 3 + c]));
            accessor.Max[c] = std::max(accessor.Max[c], double(values[i * 3 + c]));
        }
}

// An exact comparison with 0 is enough, because the values are quantised already: a movement that
// rounded to zero steps counts as standing still.
template <typename T> bool Moves(const T* values, std::size_t i)
{
    return values[i * 3] != 0 || values[i * 3 + 1] != 0 || values[i * 3 + 2] != 0;
}

// One target attribute's accessors, one per primitive (see TGltfDeltaPlan for the slicing),
// from x, y, z of type T per glTF vertex.
template <typename T>
std::vector<int32_t> AddDeltas(TCompactBuilder& builder, const TGltfPlan& plan, const T* values,
                               int component, bool normalized, EPool pool)
{
    const bool bounds = pool != kNormalDeltas; // positions need their bounds
    const std::vector<TGltfPrimitive>& primitives = plan.Geometry.Primitives;
    const std::size_t count = plan.Geometry.Points.size();
    std::size_t moved = 0;
    // Counted over the whole mesh, not per primitive, so that all primitives of this attribute
    // share one storage form and one run of pool data.
    for (std::size_t i = 0; i < count; ++i)
        if (Moves(values, i)) ++moved;
    const bool sparse = GltfCompactStoresSparse(moved, count);
    const int stride = sizeof(T) == 1 ? 4 : sizeof(T) == 2 ? 8 : 12;
    std::size_t start = 0, indicesStart = 0;
    std::vector<std::size_t> movedIn(primitives.size(), 0);
    // Three cases: dense data goes into the pool for all vertices at once, sparse data as index
    // and value lists, and with nothing moved neither branch runs and no bytes are stored.
    if (moved > 0 && !sparse) {
        start = builder.AppendToPool(pool, PaddedTriples(values, 0, count, stride));
    } else if (sparse) {
        std::string indices, entries;
        for (std::size_t p = 0; p < primitives.size(); ++p) {
            const TGltfPrimitive& primitive = primitives[p];
            for (std::size_t i = primitive.FirstVertex;
                 i < primitive.FirstVertex + primitive.VertexCount; ++i) {
                if (!Moves(values, i)) continue;
                ++movedIn[p];
                // Each accessor covers just its own primitive, so its sparse indices count from
                // that primitive's first vertex: vertex 1004 of a primitive starting at 1000 is
                // written as 4. The ascending loop also gives the strictly increasing indices glTF
                // demands.
                const std::size_t local = i - primitive.FirstVertex;
                if (plan.ShortIndices)
                    Append(indices, static_cast<uint16_t>(local));
                else
                    Append(indices, static_cast<uint32_t>(local));
                // Sparse entries are packed without the padding of dense rows, so one takes 3 *
                // sizeof(T) bytes; ValuesOffset below relies on this.
                for (std::size_t c = 0; c < 3; ++c)
                    Append(entries, values[i * 3 + c]);
            }
        }
        indicesStart = builder.AppendToPool(kSparseIndices, indices);
        start = builder.AppendToPool(kSparseValues, entries);
    }
    std::vector<int32_t> accessors;
    // Sparse entries written for the earlier primitives, which is where this one's entries begin.
    // If the primitives have 3, 0 and 2 moved vertices, the third starts at entry 3: with 16-bit
    // indices 6 bytes after indicesStart, and with byte deltas 9 bytes after start.
    std::size_t before = 0;
    const std::size_t indexSize = plan.ShortIndices ? 2 : 4;
    for (std::size_t p = 0; p < primitives.size(); ++p) {
        const TGltfPrimitive& primitive = primitives[p];
        TAccessor accessor;
        accessor.Component = component;
        accessor.Normalized = normalized;
        accessor.Count = primitive.VertexCount;
        // Taken over the full range of vertices, still ones included, since a sparse accessor
        // stands for zeros wherever it has no entry and its bounds must cover them.
        if (bounds) TripleBounds(values, primitive.FirstVertex, primitive.VertexCount, accessor);
        if (moved > 0 && !sparse) {
            accessor.ViewPool = pool;
            accessor.Offset = start + primitive.FirstVertex * static_cast<std::size_t>(stride);
        } else if (sparse && movedIn[p] > 0) {
            // A primitive without moved vertices skips this even when the attribute is sparse:
            // glTF allows no sparse block with a count of 0, so its accessor stays without data.
            accessor.SparseCount = movedIn[p];
            accessor.IndicesPool = kSparseIndices;
            accessor.IndicesOffset = indicesStart + before * indexSize;
            accessor.IndicesComponent = plan.ShortIndices ? kGltfUnsignedShort : kGltfUnsignedInt;
            accessor.ValuesPool = kSparseValues;
            accessor.ValuesOffset = start + before * 3 * sizeof(T);
        }
        // Advanced after the offsets are set, as they need the sum without this primitive. For
        // dense data movedIn holds zeros and the sum stays 0.
        before += movedIn[p];
        // Added even when it has no data, so the result can be indexed by primitive number.
        accessors.push_back(builder.AddAccessor(std::move(accessor)));
    }
    return accessors;
}

// texCoordsOnGrid tells whether the texture coordinates are stored as steps of
// kTexCoordSteps (the materials then scale them).
std::vector<TGltfPrimitiveAccessors> AddBase(TCompactBuilder& builder, const TGltfPlan& plan,
                                             const TGltfQuantized& quantized, bool& texCoordsOnGrid)
{
    const TGltfGeometry& geometry = plan.Geometry;
    const std::size_t count = geometry.Points.size();
    // A grid of up to 8 bits fits its coordinates into bytes, 4 per vertex with padding; a finer
    // one takes 16-bit components and 8 bytes. The accessors below must use the same choice for
    // component type and offset.
    const bool small = quantized.Grid.Bits <= 8;
    const int positionStride = small ? 4 : 8;
    std::string positions;
    if (small) {
        std::vector<uint8_t> bytes(quantized.Positions.begin(), quantized.Positions.end());
        positions = PaddedTriples(bytes.data(), 0, count, 4);
    } else {
        positions = PaddedTriples(quantized.Positions.data(), 0, count, 8);
    }
    const int32_t positionView =
        builder.AddView(PackAttributes(positions, positionStride, kGltfArrayBuffer));
    const int32_t normalView = builder.AddView(quantized.NormalView);

    // Texture coordinates as normalized shorts on the coarser grid when they lie in the image,
    // else as floats; only for the primitives whose material shows a texture (the others would
    // never sample them).
    const std::size_t primitives = geometry.Primitives.size();
    std::vector<bool> textured(primitives, false);
    std::vector<std::size_t> texCoordFirst(primitives, 0);
    std::vector<float> uv;
    for (std::size_t p = 0; p < primitives && !geometry.TexVertices.empty(); ++p) {
        const TGltfPrimitive& primitive = geometry.Primitives[p];
        const std::vector<int32_t>& images = plan.Textures.MaterialImage;
        // The material number is checked against the list before the lookup, since a primitive may
        // have no material (a negative number) and a material may have no image (a negative
        // entry).
        textured[p] = primitive.Material >= 0 &&
                      static_cast<std::size_t>(primitive.Material) < images.size() &&
                      images[static_cast<std::size_t>(primitive.Material)] >= 0;
        if (!textured[p]) continue;
        // Skipped primitives leave no gap in uv, so FirstVertex cannot serve as the offset here.
        // If an untextured primitive of 100 vertices comes first, the next textured one still
        // starts at pair 0.
        texCoordFirst[p] = uv.size() / 2;
        for (std::size_t i = primitive.FirstVertex;
             i < primitive.FirstVertex + primitive.VertexCount; ++i) {
            const int32_t t = geometry.TexVertices[i];
            // A vertex without a texture vertex still needs a pair, or the later ones would shift
            // against the positions; it takes a default TVorMap.
            const TVorMap map = t >= 0 ? *plan.Base->Maps.At(t) : TVorMap{};
            uv.push_back(map.u);
            uv.push_back(1.0f - map.v); // glTF's image origin is the top left
        }
    }
    const bool mapped = !uv.empty();
    int32_t texCoordView = -1;
    bool unitCoordinates = true;
    // Written as a negated range test so that a NaN also fails it and sends the data to floats,
    // since rounding a NaN gives no usable integer. One value outside 0 to 1 switches the whole
    // view to floats.
    for (const float value : uv)
        if (!(value >= 0.0f && value <= 1.0f)) unitCoordinates = false;
    if (mapped) {
        std::string bytes;
        for (const float value : uv)
            if (unitCoordinates)
                Append(bytes, static_cast<uint16_t>(std::lround(value * kTexCoordSteps)));
            else
                Append(bytes, value);
        texCoordView =
            builder.AddView(PackAttributes(bytes, unitCoordinates ? 4 : 8, kGltfArrayBuffer));
    }
    // False both without texture coordinates and with floats; in either case the materials must
    // not scale them.
    texCoordsOnGrid = mapped && unitCoordinates;
    // One view for all triangles, sliced per primitive below. As each vertex accessor starts at
    // its primitive's first vertex, the indices have to count from there too.
    const int32_t indexView =
        builder.AddView(PackTriangles(geometry.Indices, plan.ShortIndices ? 2 : 4));

    std::vector<TGltfPrimitiveAccessors> out;
    for (std::size_t p = 0; p < primitives; ++p) {
        const TGltfPrimitive& primitive = geometry.Primitives[p];
        TGltfPrimitiveAccessors ids;
        TAccessor position;
        position.View = positionView;
        position.Offset = primitive.FirstVertex * static_cast<std::size_t>(positionStride);
        position.Component = small ? kUnsignedByte : kGltfUnsignedShort;
        position.Count = primitive.VertexCount;
        // The bounds are in the stored integers, as glTF defines them for quantised data, not in
        // the figure's coordinates; the node's transform applies to them afterwards.
        TripleBounds(quantized.Positions.data(), primitive.FirstVertex, primitive.VertexCount,
                     position);
        ids.Position = builder.AddAccessor(std::move(position));
        TAccessor normal;
        normal.View = normalView;
        normal.Offset = primitive.FirstVertex * 4;
        normal.Component = kByte;
        normal.Normalized = true;
        normal.Count = primitive.VertexCount;
        ids.Normal = builder.AddAccessor(std::move(normal));
        // The test has to match the one that filled uv, as texCoordFirst means nothing for a
        // primitive that was skipped.
        if (textured[p]) {
            TAccessor texCoord;
            texCoord.View = texCoordView;
            texCoord.Offset = texCoordFirst[p] * (unitCoordinates ? 4 : 8);
            texCoord.Component = unitCoordinates ? kGltfUnsignedShort : kGltfFloat;
            texCoord.Normalized = unitCoordinates;
            texCoord.Count = primitive.VertexCount;
            texCoord.Type = "VEC2";
            ids.TexCoord = builder.AddAccessor(std::move(texCoord));
        }
        TAccessor indices;
        indices.View = indexView;
        indices.Offset = primitive.FirstIndex * (plan.ShortIndices ? 2 : 4);
        indices.Component = plan.ShortIndices ? kGltfUnsignedShort : kGltfUnsignedInt;
        indices.Count = primitive.IndexCount;
        indices.Type = "SCALAR";
        ids.Indices = builder.AddAccessor(std::move(indices));
        out.push_back(ids);
    }
    return out;
}

// The key times as floats; the weights as normalized bytes when each is 0 or 1 (exact), else
// as floats. Sets the plan's animation accessors.
void AddAnimation(TCompactBuilder& builder, TGltfPlan& plan)
{
    // Without targets no view is added and the plan keeps the accessor numbers it came with.
    if (plan.Targets.empty()) return;
    std::string times;
    for (const float t : plan.KeyTimes)
        Append(times, t);
    TAccessor time;
    time.View = builder.AddView(PackWords(std::move(times)));
    time.Count = plan.KeyTimes.size();
    time.Type = "SCALAR";
    // glTF requires bounds on an animation's input. Taking the first and last key as minimum and
    // maximum relies on the key times being in ascending order and not empty.
    time.Min = {plan.KeyTimes.front()};
    time.Max = {plan.KeyTimes.back()};
    plan.TimeAccessor = builder.AddAccessor(std::move(time));
    // A normalized byte gives back 0 and 1 exactly, as 0 and 255, in a quarter of the size. Any
    // weight in between, such as 0.3, would be rounded, so a single one keeps all of them as
    // floats.
    const bool whole = std::all_of(plan.KeyWeights.begin(), plan.KeyWeights.end(),
                                   [](float w) { return w == 0.0f || w == 1.0f; });
    std::string weights;
    for (const float w : plan.KeyWeights)
        if (whole)
            Append(weights, static_cast<uint8_t>(w == 1.0f ? 255 : 0));
        else
            Append(weights, w);
    TAccessor weight;
    weight.View = builder.AddView(PackWords(std::move(weights)));
    weight.Count = plan.KeyWeights.size();
    weight.Type = "SCALAR";
    weight.Component = whole ? kUnsignedByte : kGltfFloat;
    weight.Normalized = whole;
    plan.WeightAccessor = builder.AddAccessor(std::move(weight));
}

// Bounds have to be written in the accessor's own component type: integers as integers, floats
// with their exact value. The cast to float loses nothing for bounds that were widened from
// floats.
void WriteNumbers(TJsonWriter& json, const char* key, const std::vector<double>& values,
                  bool integers)
{
    json.Key(key);
    json.BeginArray();
    for (const double value : values)
        if (integers)
            json.Int(static_cast<int64_t>(value));
        else
            json.ExactFloat(static_cast<float>(value));
    json.EndArray();
}

void WriteAccessors(TJsonWriter& json, const std::vector<TAccessor>& accessors)
{
    json.Key("accessors");
    json.BeginArray();
    for (const TAccessor& a : accessors) {
        json.BeginObject();
        if (a.View >= 0) json.Member("bufferView", a.View);
        // An offset has a meaning only beside a view, and 0 is glTF's default, so both cases leave
        // it out.
        if (a.View >= 0 && a.Offset > 0) json.Member("byteOffset", a.Offset);
        json.Member("componentType", a.Component);
        if (a.Normalized) json.Member("normalized", true);
        json.Member("count", a.Count);
        json.Member("type", a.Type);
        const bool integers = a.Component != kGltfFloat;
        // Min and Max are filled together, so testing one covers both.
        if (!a.Min.empty()) {
            WriteNumbers(json, "min", a.Min, integers);
            WriteNumbers(json, "max", a.Max, integers);
        }
        if (a.SparseCount > 0) {
            json.Key("sparse");
            json.BeginObject();
            json.Member("count", a.SparseCount);
            json.Key("indices");
            json.BeginObject();
            json.Member("bufferView", a.IndicesView);
            if (a.IndicesOffset > 0) json.Member("byteOffset", a.IndicesOffset);
            json.Member("componentType", a.IndicesComponent);
            json.EndObject();
            json.Key("values");
            json.BeginObject();
            json.Member("bufferView", a.ValuesView);
            if (a.ValuesOffset > 0) json.Member("byteOffset", a.ValuesOffset);
            json.EndObject();
            json.EndObject();
        }
        json.EndObject();
    }
    json.EndArray();
}

// Called with the same arguments for the used and the required list, because glTF wants every
// required extension to be listed as used as well.
void WriteExtensionList(TJsonWriter& json, const char* key, bool textureTransform)
{
    json.Key(key);
    json.BeginArray();
    json.String("EXT_meshopt_compression");
    json.String("KHR_mesh_quantization");
    // A client without it would map a sixteenth of each texture.
    if (textureTransform) json.String("KHR_texture_transform");
    json.EndArray();
}

void WriteScene(TJsonWriter& json, const std::string& name, const TGltfGrid& grid,
                bool textureTransform)
{
    WriteGltfAsset(json);
    WriteExtensionList(json, "extensionsUsed", textureTransform);
    WriteExtensionList(json, "extensionsRequired", textureTransform);
    // The node maps a stored integer q to Origin + Step * q: with an origin of -1 and a step of
    // 0.01, 150 becomes 0.5. The deltas are added before this transform, so they share the step
    // and need no origin. The scale is the same on all axes, which keeps the normals' directions.
    WriteGltfScene(json, name, [&] {
        // The grid's integers back to the figure's coordinates.
        json.Key("translation");
        json.BeginArray();
        json.ExactFloat(grid.Origin.x);
        json.ExactFloat(grid.Origin.y);
        json.ExactFloat(grid.Origin.z);
        json.EndArray();
        json.Key("scale");
        json.BeginArray();
        for (int c = 0; c < 3; ++c)
            json.ExactFloat(grid.Step);
        json.EndArray();
    });
}

// The views' places: encoded data and images one after another in the first buffer, the
// decoded data in the second.
void WriteBuffers(TJsonWriter& json, const TGltfPlan& plan, TGltfCompactFile& file)
{
    // Two running ends, one per buffer. With a first view of 10 encoded and 100 decoded bytes, the
    // second starts at 12 in the first buffer and at 100 in the other. Call this once per file,
    // after the last view, because it appends to file.Offsets.
    std::size_t end = 0, decodedEnd = 0;
    json.Key("bufferViews");
    json.BeginArray();
    for (const TGltfPackedView& view : file.Views) {
        end = (end + 3) & ~std::size_t{3};
        file.Offsets.push_back(end);
        json.BeginObject();
        // An empty mode marks data stored as it is, such as an image; it lies in the first buffer
        // and takes no room in the decoded one.
        if (view.Mode[0] == '\0') {
            json.Member("buffer", 0);
            if (end > 0) json.Member("byteOffset", end);
            json.Member("byteLength", view.Length);
        } else {
            // The outer members describe the decoded view in the second buffer, which is what the
            // accessors' offsets refer to; the extension says where the encoded bytes lie and how
            // to decode them.
            decodedEnd = (decodedEnd + 3) & ~std::size_t{3};
            json.Member("buffer", 1);
            if (decodedEnd > 0) json.Member("byteOffset", decodedEnd);
            json.Member("byteLength", view.Length);
            if (view.Stride != 0) json.Member("byteStride", view.Stride);
            if (view.Target != 0) json.Member("target", view.Target);
            json.Key("extensions");
            json.BeginObject();
            json.Key("EXT_meshopt_compression");
            json.BeginObject();
            json.Member("buffer", 0);
            if (end > 0) json.Member("byteOffset", end);
            json.Member("byteLength", view.Bytes.size());
            json.Member("byteStride", view.EncodedStride);
            json.Member("count", view.Count);
            json.Member("mode", view.Mode);
            if (view.Filter[0] != '\0') json.Member("filter", view.Filter);
            json.EndObject();
            json.EndObject();
            decodedEnd += view.Length;
        }
        json.EndObject();
        end += view.Bytes.size();
    }
    json.EndArray();
    file.Length = (end + 3) & ~std::size_t{3};
    json.Key("buffers");
    json.BeginArray();
    json.BeginObject();
    json.Member("byteLength", file.Length);
    // A .glb's first buffer has no uri, which means the BIN chunk that follows the JSON; a .gltf
    // names the file beside it.
    if (!plan.Binary)
        json.Member("uri", GltfUriOf(fs::path(GltfBufferPath(plan.Path)).filename().string()));
    json.EndObject();
    json.BeginObject();
    // glTF does not allow a buffer of length 0, so it is given at least 4 bytes even if nothing
    // was encoded.
    json.Member("byteLength", std::max<std::size_t>(decodedEnd, 4));
    json.Key("extensions");
    json.BeginObject();
    json.Key("EXT_meshopt_compression");
    json.BeginObject();
    // Marks the buffer as a placeholder: it has no uri, and a loader fills it by decoding instead
    // of looking for its data.
    json.Member("fallback", true);
    json.EndObject();
    json.EndObject();
    json.EndObject();
    json.EndArray();
}

} // namespace

bool GltfCompactStoresSparse(std::size_t moved, std::size_t count)
{
    // With 9 vertices, 6 moved ones leave 3 still and 3 * 3 >= 9 gives sparse; 7 moved ones give 2
    // * 3 < 9 and dense. No movement at all is not sparse, since such an attribute needs no data.
    // moved must not exceed count, as the difference is unsigned.
    return moved > 0 && (count - moved) * 3 >= count;
}

TGltfCompactFile BuildCompactGltf(const TGltfPlan& source, const TGltfQuantized& quantized,
                                  const TVorMaterialList& materials,
                                  const std::string& animationName)
{
    TGltfPlan plan = source; // its image views and animation accessors become the file's own
    TCompactBuilder builder;
    bool texCoordsOnGrid = false;
    const std::vector<TGltfPrimitiveAccessors> base =
        AddBase(builder, plan, quantized, texCoordsOnGrid);
    std::vector<std::vector<int32_t>> positionTargets, normalTargets;
    // PositionBytes picks the component type per target, so a target with small movements takes
    // bytes even if another needs more. The deltas have to fit that width, because the copies
    // below narrow them without a check.
    for (const TGltfQuantizedTarget& target : quantized.Targets) {
        const std::vector<int32_t>& deltas = target.Positions;
        if (target.PositionBytes == 1) {
            const std::vector<int8_t> narrow(deltas.begin(), deltas.end());
            positionTargets.push_back(
                AddDeltas(builder, plan, narrow.data(), kByte, false, kPositionBytes));
        } else if (target.PositionBytes == 2) {
            const std::vector<int16_t> narrow(deltas.begin(), deltas.end());
            positionTargets.push_back(
                AddDeltas(builder, plan, narrow.data(), kShort, false, kPositionShorts));
        } else {
            // glTF accessors have no signed 32-bit integer type, so larger deltas go out as
            // floats. They still count grid steps, and a float holds such whole numbers exactly up
            // to 2^24.
            const std::vector<float> wide(deltas.begin(), deltas.end());
            positionTargets.push_back(
                AddDeltas(builder, plan, wide.data(), kGltfFloat, false, kPositionFloats));
        }
        normalTargets.push_back(
            AddDeltas(builder, plan, target.Normals.data(), kByte, true, kNormalDeltas));
    }
    // Has to come after the last AddDeltas and before WriteAccessors, which would otherwise find
    // no view numbers for the pooled data.
    builder.EncodePools();
    AddAnimation(builder, plan);
    // The source plan's view numbers belong to the plain layout. A .glb's images get new ones
    // here, in the order of Textures.Images, by which WriteImages looks them up; a .gltf refers to
    // image files and needs none.
    plan.ImageViews.clear();
    if (plan.Binary)
        for (const TGltfImage& image : plan.Textures.Images)
            plan.ImageViews.push_back(builder.AddView(PackPlain(image.Bytes)));

    TGltfCompactFile file;
    file.Views = std::move(builder.Views());
    TJsonWriter json;
    json.BeginObject();
    WriteScene(json, animationName, quantized.Grid, texCoordsOnGrid);
    WriteGltfMesh(
        json, plan, animationName, [&base](std::size_t p) { return base[p]; },
        [&](std::size_t k, std::size_t p) {
            return TGltfTargetAccessors{positionTargets[k][p], normalTargets[k][p]};
        });
    // A scale of 0 tells WriteMaterial to write no texture transform. It depends on the same flag
    // as the extension lists in WriteScene, so the two agree.
    WriteGltfMaterials(json, plan, materials, texCoordsOnGrid ? kTexCoordScale : 0.0f);
    WriteAccessors(json, builder.Accessors());
    WriteGltfAnimation(json, plan, animationName);
    WriteBuffers(json, plan, file);
    json.EndObject();
    file.Json = json.Text();
    return file;
}
