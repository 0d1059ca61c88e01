/*
 * Writes the JSON of a glTF file from a finished plan. GltfDocument puts the plain file together
 * section by section, while the sections for asset, scene, mesh, materials and animation are also
 * open to other writers whose accessors are numbered differently: WriteGltfMesh asks callbacks for
 * the numbers, and the animation takes them from the plan. Nothing is looked up by name, as glTF
 * links its parts by array index. So the order in which accessors, views, textures and materials
 * are written has to match the numbers that the plan and the other sections use.
 */
#include "export/gltf/GltfDocument.h"

#include "base/JsonWriter.h"
#include "base/TarvoVersion.h"
#include "export/ExportFormats.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A NaN or infinite value becomes 1, so a broken dissolve gives an opaque material and not an
// invisible one, and the JSON gets no number it cannot express.
float Clamp01(float value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 1.0f;
}

// Percent-encodes everything but the unreserved characters, so a file name with blanks or
// non-ASCII letters is a valid relative URI.
} // namespace

std::string GltfUriOf(const std::string& fileName)
{
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri;
    for (const char ch : fileName) {
        // The cast comes first because isalnum is undefined for negative values and a negative
        // char would give a wrong index into kHex. A blank (0x20) becomes %20, and a UTF-8 letter
        // is encoded byte by byte. A slash is encoded too, so pass a file name and not a path.
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += ch;
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0x0F];
        }
    }
    return uri;
}

namespace {

void WriteVec3(TJsonWriter& json, const char* key, const Vec3& v)
{
    json.Key(key);
    json.BeginArray();
    json.ExactFloat(v.x);
    json.ExactFloat(v.y);
    json.ExactFloat(v.z);
    json.EndArray();
}

// The members every accessor has; the caller adds the rest and closes the object.
void BeginAccessor(TJsonWriter& json, int32_t view, int componentType, std::size_t count,
                   const char* type)
{
    json.BeginObject();
    // A negative view leaves the member out, and glTF then reads the accessor as zeros, to which a
    // sparse block can add entries.
    if (view >= 0) json.Member("bufferView", view);
    json.Member("componentType", componentType);
    json.Member("count", count);
    json.Member("type", type);
}

// Target attribute delta's accessor in primitive p: a slice of the attribute's views (see
// TGltfDeltaPlan), or an accessor without data where nothing of the primitive moves.
void WriteDeltaAccessor(TJsonWriter& json, const TGltfPlan& plan, const TGltfDeltaPlan& delta,
                        std::size_t p)
{
    const TGltfPrimitive& primitive = plan.Geometry.Primitives[p];
    const TGltfDeltaPart& part = delta.Parts[p];
    // Three cases: dense data is a slice of the view, sparse data replaces some of the zeros of an
    // accessor without a view, and an attribute or primitive in which nothing moves gets neither.
    const bool dense = delta.Moved > 0 && !delta.Sparse;
    BeginAccessor(json, dense ? delta.View : -1, kGltfFloat, primitive.VertexCount, "VEC3");
    if (dense && primitive.FirstVertex > 0)
        json.Member("byteOffset", primitive.FirstVertex * sizeof(Vec3));
    WriteVec3(json, "min", part.Bounds.Min);
    WriteVec3(json, "max", part.Bounds.Max);
    if (delta.Sparse && part.Moved > 0) {
        // The sparse lists hold all primitives one after another. With 4, 0 and 7 moved vertices,
        // the third primitive begins at entry 4: byte 16 of the 32-bit indices and, at 12 bytes
        // per Vec3, byte 48 of the values.
        std::size_t before = 0; // the earlier primitives' moved vertices
        for (std::size_t q = 0; q < p; ++q)
            before += delta.Parts[q].Moved;
        json.Key("sparse");
        json.BeginObject();
        json.Member("count", part.Moved);
        json.Key("indices");
        json.BeginObject();
        json.Member("bufferView", delta.IndicesView);
        if (before > 0) json.Member("byteOffset", before * sizeof(uint32_t));
        // The plain file's sparse indices are 32-bit whatever plan.ShortIndices says, in line with
        // the sizeof(uint32_t) in the offset above.
        json.Member("componentType", kGltfUnsignedInt);
        json.EndObject();
        json.Key("values");
        json.BeginObject();
        json.Member("bufferView", delta.View);
        if (before > 0) json.Member("byteOffset", before * sizeof(Vec3));
        json.EndObject();
        json.EndObject();
    }
    json.EndObject();
}

// A slice of a vertex attribute's view, from the primitive's first vertex.
void BeginVertexAccessor(TJsonWriter& json, int32_t view, std::size_t stride,
                         const TGltfPrimitive& primitive, const char* type)
{
    BeginAccessor(json, view, kGltfFloat, primitive.VertexCount, type);
    if (primitive.FirstVertex > 0) json.Member("byteOffset", primitive.FirstVertex * stride);
}

// In the order the plan numbers them (TGltfPlan's accessor numbers).
void WriteAccessors(TJsonWriter& json, const TGltfPlan& plan)
{
    // With two primitives and texture coordinates, accessors 0 to 3 are the first one's position,
    // normal, texture coordinates and indices, and 4 to 7 the second's. Target 0 then has 8 and 9
    // for the first primitive, 10 and 11 for the second, and target 1 starts at 12. Adding,
    // dropping or moving an accessor here shifts all later numbers, so the plan's numbering would
    // have to change with it.
    const std::vector<TGltfPrimitive>& primitives = plan.Geometry.Primitives;
    json.Key("accessors");
    json.BeginArray();
    for (std::size_t p = 0; p < primitives.size(); ++p) {
        const TGltfPrimitive& primitive = primitives[p];
        BeginVertexAccessor(json, plan.PositionView, sizeof(Vec3), primitive, "VEC3");
        WriteVec3(json, "min", plan.PrimitiveBounds[p].Min);
        WriteVec3(json, "max", plan.PrimitiveBounds[p].Max);
        json.EndObject();
        BeginVertexAccessor(json, plan.NormalView, sizeof(Vec3), primitive, "VEC3");
        json.EndObject();
        // Depends on the plan and not on the primitive, so the number of accessors per primitive
        // is constant, which keeps the numbering regular.
        if (plan.TexCoordView >= 0) {
            BeginVertexAccessor(json, plan.TexCoordView, 2 * sizeof(float), primitive, "VEC2");
            json.EndObject();
        }
        BeginAccessor(json, plan.IndexView,
                      plan.ShortIndices ? kGltfUnsignedShort : kGltfUnsignedInt,
                      primitive.IndexCount, "SCALAR");
        json.Member("byteOffset", primitive.FirstIndex * (plan.ShortIndices ? 2 : 4));
        json.EndObject();
    }
    // Targets outside, primitives inside, position before normal: WriteMesh finds the normal at
    // the position's number plus 1.
    for (const TGltfTargetPlan& target : plan.Targets)
        for (std::size_t p = 0; p < primitives.size(); ++p) {
            WriteDeltaAccessor(json, plan, target.Position, p);
            WriteDeltaAccessor(json, plan, target.Normal, p);
        }
    // Times come before weights. glTF requires bounds on the times; the first and last key serve
    // as such because keys ascend, and there must be at least one key here.
    if (plan.TimeAccessor >= 0) {
        BeginAccessor(json, plan.TimeView, kGltfFloat, plan.KeyTimes.size(), "SCALAR");
        json.Key("min");
        json.BeginArray();
        json.ExactFloat(plan.KeyTimes.front());
        json.EndArray();
        json.Key("max");
        json.BeginArray();
        json.ExactFloat(plan.KeyTimes.back());
        json.EndArray();
        json.EndObject();
        BeginAccessor(json, plan.WeightView, kGltfFloat, plan.KeyWeights.size(), "SCALAR");
        json.EndObject();
    }
    json.EndArray();
}

void WriteMesh(TJsonWriter& json, const TGltfPlan& plan, const std::string& name)
{
    WriteGltfMesh(
        json, plan, name,
        [&plan](std::size_t p) {
            // The -1 makes WriteGltfMesh leave out TEXCOORD_0; WriteAccessors skips that accessor
            // under the same condition.
            return TGltfPrimitiveAccessors{plan.PositionAccessor(p), plan.NormalAccessor(p),
                                           plan.TexCoordView >= 0 ? plan.TexCoordAccessor(p) : -1,
                                           plan.IndexAccessor(p)};
        },
        [&plan](std::size_t k, std::size_t p) {
            const int32_t position = plan.TargetAccessor(k, p);
            return TGltfTargetAccessors{position, position + 1};
        });
}

// Under a texture the base colour is white: glTF multiplies the two, and the texture alone is
// what the artist painted (suites' OBJ importers show it so); Kd colours an untextured
// material.
void WriteMaterial(TJsonWriter& json, const TVorMaterial& material, int32_t image,
                   float texCoordScale)
{
    const float alpha = Clamp01(material.Dissolve);
    json.BeginObject();
    json.Member("name", material.Name);
    json.Key("pbrMetallicRoughness");
    json.BeginObject();
    json.Key("baseColorFactor");
    json.BeginArray();
    if (image >= 0) {
        json.Float(1.0f);
        json.Float(1.0f);
        json.Float(1.0f);
    } else {
        json.Float(Clamp01(material.Diffuse.x));
        json.Float(Clamp01(material.Diffuse.y));
        json.Float(Clamp01(material.Diffuse.z));
    }
    json.Float(alpha);
    json.EndArray();
    if (image >= 0) {
        json.Key("baseColorTexture");
        json.BeginObject();
        json.Member("index", image); // one texture per image, in the same order
        // The scale brings texture coordinates stored on a coarser grid back to 0 to 1; a value of
        // 0 or less means they are stored at full size and need no transform.
        if (texCoordScale > 0.0f) {
            json.Key("extensions");
            json.BeginObject();
            json.Key("KHR_texture_transform");
            json.BeginObject();
            json.Key("scale");
            json.BeginArray();
            json.ExactFloat(texCoordScale);
            json.ExactFloat(texCoordScale);
            json.EndArray();
            json.EndObject();
            json.EndObject();
        }
        json.EndObject();
    }
    // Written even though it is 0, because glTF's default is 1 and would show the material as
    // metal.
    json.Key("metallicFactor");
    json.Int(0);
    json.Key("roughnessFactor");
    json.Float(GltfRoughnessOf(material.Shininess));
    json.EndObject();
    // glTF's default mode is opaque and ignores alpha, so without this member a dissolve below 1
    // would have no effect.
    if (alpha < 1.0f) json.Member("alphaMode", "BLEND");
    json.EndObject();
}

void WriteImages(TJsonWriter& json, const TGltfPlan& plan)
{
    const std::vector<TGltfImage>& images = plan.Textures.Images;
    json.Key("samplers");
    // One sampler serves all textures. It sets no wrap mode, so glTF's default applies and the
    // image repeats outside 0 to 1.
    json.BeginArray();
    json.BeginObject();
    json.Member("magFilter", 9729); // LINEAR
    json.Member("minFilter", 9987); // LINEAR_MIPMAP_LINEAR
    json.EndObject();
    json.EndArray();
    json.Key("textures");
    json.BeginArray();
    for (std::size_t i = 0; i < images.size(); ++i) {
        json.BeginObject();
        json.Member("sampler", 0);
        // Texture i shows image i, which lets WriteMaterial use an image number as a texture
        // index.
        json.Member("source", i);
        json.EndObject();
    }
    json.EndArray();
    json.Key("images");
    json.BeginArray();
    for (std::size_t i = 0; i < images.size(); ++i) {
        json.BeginObject();
        // Viewers and importers show an image by its name: the file's, not Image_0.
        json.Member("name", fs::path(images[i].SourcePath).stem().string());
        // Inside a .glb the image is a buffer view, and glTF then demands the MIME type, as there
        // is no file name to tell it by. ImageViews or ImageFiles must have an entry for each
        // image, in the same order.
        if (plan.Binary) {
            json.Member("bufferView", plan.ImageViews[i]);
            json.Member("mimeType", images[i].MimeType);
        } else {
            json.Member("uri", GltfUriOf(plan.ImageFiles[i]));
        }
        json.EndObject();
    }
    json.EndArray();
}

// The mesh's default weights (all 0) and its targets' names, inside the mesh object.
void WriteTargetWeights(TJsonWriter& json, const TGltfPlan& plan)
{
    // glTF allows no empty weights array, and its length has to equal the number of targets, so
    // both members are left out together.
    if (plan.Targets.empty()) return;
    json.Key("weights");
    json.BeginArray();
    for (std::size_t k = 0; k < plan.Targets.size(); ++k)
        json.Int(0);
    json.EndArray();
    json.Key("extras");
    json.BeginObject();
    // glTF itself has no names for morph targets; this entry in extras is a common convention that
    // importers read, matched to the targets by position.
    json.Key("targetNames");
    json.BeginArray();
    for (const TGltfTargetPlan& target : plan.Targets)
        json.String(target.Name);
    json.EndArray();
    json.EndObject();
}

} // namespace

void WriteGltfAsset(TJsonWriter& json)
{
    json.Key("asset");
    json.BeginObject();
    json.Member("generator", std::string("Tarvo ") + kTarvoVersion);
    json.Member("version", "2.0");
    json.EndObject();
}

void WriteGltfScene(TJsonWriter& json, const std::string& name,
                    const std::function<void()>& nodeMembers)
{
    json.Member("scene", 0);
    json.Key("scenes");
    json.BeginArray();
    json.BeginObject();
    json.Member("name", name);
    json.Key("nodes");
    json.BeginArray();
    // The scene has a single node, number 0, with mesh 0. WriteGltfAnimation addresses the same
    // node by its number, so another node placed before it would break the animation.
    json.Int(0);
    json.EndArray();
    json.EndObject();
    json.EndArray();
    json.Key("nodes");
    json.BeginArray();
    json.BeginObject();
    json.Member("name", name);
    json.Member("mesh", 0);
    // Called while the node object is still open, so the callback may add members such as a
    // transform but must close whatever it opens. An empty function is skipped.
    if (nodeMembers) nodeMembers();
    json.EndObject();
    json.EndArray();
}

// The mesh's default weights (every target at 0) and the targets' names, which viewers show
// for the morph targets; nothing without targets.
void WriteGltfMesh(TJsonWriter& json, const TGltfPlan& plan, const std::string& name,
                   const std::function<TGltfPrimitiveAccessors(std::size_t p)>& primitive,
                   const std::function<TGltfTargetAccessors(std::size_t k, std::size_t p)>& target)
{
    json.Key("meshes");
    json.BeginArray();
    json.BeginObject();
    json.Member("name", name);
    json.Key("primitives");
    json.BeginArray();
    // glTF wants the same targets, in the same order, in every primitive of a mesh, so target is
    // asked for each pair of k and p, even where nothing of the primitive moves.
    for (std::size_t p = 0; p < plan.Geometry.Primitives.size(); ++p) {
        const TGltfPrimitiveAccessors ids = primitive(p);
        json.BeginObject();
        json.Key("attributes");
        json.BeginObject();
        json.Member("POSITION", ids.Position);
        json.Member("NORMAL", ids.Normal);
        if (ids.TexCoord >= 0) json.Member("TEXCOORD_0", ids.TexCoord);
        json.EndObject();
        json.Member("indices", ids.Indices);
        // A negative number means no material, and the viewer then uses glTF's default one.
        if (plan.Geometry.Primitives[p].Material >= 0)
            json.Member("material", plan.Geometry.Primitives[p].Material);
        // Mode 4 is TRIANGLES: each three indices make one face.
        json.Member("mode", 4);
        if (!plan.Targets.empty()) {
            json.Key("targets");
            json.BeginArray();
            for (std::size_t k = 0; k < plan.Targets.size(); ++k) {
                const TGltfTargetAccessors morph = target(k, p);
                json.BeginObject();
                json.Member("POSITION", morph.Position);
                json.Member("NORMAL", morph.Normal);
                json.EndObject();
            }
            json.EndArray();
        }
        json.EndObject();
    }
    json.EndArray();
    WriteTargetWeights(json, plan);
    json.EndObject();
    json.EndArray();
}

void WriteGltfMaterials(TJsonWriter& json, const TGltfPlan& plan, const TVorMaterialList& materials,
                        float texCoordScale)
{
    // glTF allows no empty arrays at the top level. Samplers, textures and images are left out
    // too, as nothing but a material could refer to them.
    if (materials.Count() == 0) return;
    json.Key("materials");
    json.BeginArray();
    // Primitives refer to materials by position, so each one is written, used or not, in list
    // order. MaterialImage must have an entry for every material.
    for (int32_t m = 0; m < materials.Count(); ++m)
        WriteMaterial(json, *materials.At(m),
                      plan.Textures.MaterialImage[static_cast<std::size_t>(m)], texCoordScale);
    json.EndArray();
    if (!plan.Textures.Images.empty()) WriteImages(json, plan);
}

void WriteGltfAnimation(TJsonWriter& json, const TGltfPlan& plan, const std::string& name)
{
    if (plan.TimeAccessor < 0) return;
    json.Key("animations");
    json.BeginArray();
    json.BeginObject();
    json.Member("name", name);
    json.Key("channels");
    json.BeginArray();
    json.BeginObject();
    // This is an index into the animation's own samplers below, not into the texture samplers that
    // WriteImages writes.
    json.Member("sampler", 0);
    json.Key("target");
    json.BeginObject();
    json.Member("node", 0);
    json.Member("path", "weights");
    json.EndObject();
    json.EndObject();
    json.EndArray();
    json.Key("samplers");
    json.BeginArray();
    json.BeginObject();
    json.Member("input", plan.TimeAccessor);
    // Viewers blend between neighbouring keys. The output holds one weight per target for each
    // key, so its count is the number of keys times the number of targets.
    json.Member("interpolation", "LINEAR");
    json.Member("output", plan.WeightAccessor);
    json.EndObject();
    json.EndArray();
    json.EndObject();
    json.EndArray();
}

namespace {

// Describes the layout as the plan fixed it, without computing any place itself; the binary data
// has to be written at exactly these offsets.
void WriteBuffers(TJsonWriter& json, const TGltfPlan& plan)
{
    json.Key("bufferViews");
    json.BeginArray();
    for (const TGltfBufferView& view : plan.Layout.Views()) {
        json.BeginObject();
        json.Member("buffer", 0);
        if (view.Offset > 0) json.Member("byteOffset", view.Offset);
        json.Member("byteLength", view.Length);
        if (view.Stride != 0) json.Member("byteStride", view.Stride);
        if (view.Target != 0) json.Member("target", view.Target);
        json.EndObject();
    }
    json.EndArray();
    json.Key("buffers");
    json.BeginArray();
    json.BeginObject();
    json.Member("byteLength", plan.Layout.Length());
    // In a .glb the buffer without a uri stands for the BIN chunk. Only the file name is written,
    // so the .gltf and its buffer have to stay in the same folder.
    if (!plan.Binary)
        json.Member("uri", GltfUriOf(fs::path(GltfBufferPath(plan.Path)).filename().string()));
    json.EndObject();
    json.EndArray();
}

} // namespace

float GltfRoughnessOf(float shininess)
{
    // The negated test also catches a NaN, which gives a fully rough surface like 0 or a negative
    // value.
    if (!(shininess > 0.0f)) return 1.0f;
    // Shininess counts up to 1000, and the square root spreads the low values: 10 gives 0.9, 250
    // gives 0.5, and 1000 or more gives 0.
    return std::max(0.0f, 1.0f - std::sqrt(std::min(shininess, 1000.0f) / 1000.0f));
}

std::string GltfDocument(const TGltfPlan& plan, const TVorMaterialList& materials,
                         const std::string& animationName)
{
    // JSON does not care about the order of these sections, but the numbers in them must come from
    // the same plan, so it may not change between the calls.
    TJsonWriter json;
    json.BeginObject();
    WriteGltfAsset(json);
    WriteGltfScene(json, animationName);
    WriteMesh(json, plan, animationName);
    WriteGltfMaterials(json, plan, materials);
    WriteAccessors(json, plan);
    WriteGltfAnimation(json, plan, animationName);
    WriteBuffers(json, plan);
    json.EndObject();
    return json.Text();
}
