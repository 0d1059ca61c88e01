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

float Clamp01(float value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 1.0f;
}

float RoughnessOf(float shininess)
{
    if (!(shininess > 0.0f)) return 1.0f;
    return Clamp01(std::sqrt(2.0f / (shininess + 2.0f)));
}

// Percent-encodes everything but the unreserved characters, so a file name with blanks or
// non-ASCII letters is a valid relative URI.
std::string UriOf(const std::string& fileName)
{
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri;
    for (const char ch : fileName) {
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

void WriteBounds(TJsonWriter& json, const TGltfBounds& bounds)
{
    json.Key("min");
    json.BeginArray();
    json.ExactFloat(bounds.Min.x);
    json.ExactFloat(bounds.Min.y);
    json.ExactFloat(bounds.Min.z);
    json.EndArray();
    json.Key("max");
    json.BeginArray();
    json.ExactFloat(bounds.Max.x);
    json.ExactFloat(bounds.Max.y);
    json.ExactFloat(bounds.Max.z);
    json.EndArray();
}

void WriteDeltaAccessor(TJsonWriter& json, const TGltfDeltaPlan& plan, std::size_t count)
{
    json.BeginObject();
    if (plan.View >= 0 && !plan.Sparse) json.Member("bufferView", plan.View);
    json.Member("componentType", kGltfFloat);
    json.Member("count", count);
    json.Member("type", "VEC3");
    WriteBounds(json, plan.Bounds);
    if (plan.Sparse) {
        json.Key("sparse");
        json.BeginObject();
        json.Member("count", plan.Moved);
        json.Key("indices");
        json.BeginObject();
        json.Member("bufferView", plan.IndicesView);
        json.Member("componentType", kGltfUnsignedInt);
        json.EndObject();
        json.Key("values");
        json.BeginObject();
        json.Member("bufferView", plan.View);
        json.EndObject();
        json.EndObject();
    }
    json.EndObject();
}

// Accessors in a fixed order: 0 POSITION, 1 NORMAL, [TEXCOORD_0], one index accessor per
// primitive, then two per target (POSITION, NORMAL), then the animation's input and output.
void WriteAccessors(TJsonWriter& json, const TGltfPlan& plan)
{
    const std::size_t count = plan.Geometry.Points.size();
    json.Key("accessors");
    json.BeginArray();
    json.BeginObject();
    json.Member("bufferView", plan.PositionView);
    json.Member("componentType", kGltfFloat);
    json.Member("count", count);
    json.Member("type", "VEC3");
    WriteBounds(json, plan.BaseBounds);
    json.EndObject();
    json.BeginObject();
    json.Member("bufferView", plan.NormalView);
    json.Member("componentType", kGltfFloat);
    json.Member("count", count);
    json.Member("type", "VEC3");
    json.EndObject();
    if (plan.TexCoordView >= 0) {
        json.BeginObject();
        json.Member("bufferView", plan.TexCoordView);
        json.Member("componentType", kGltfFloat);
        json.Member("count", count);
        json.Member("type", "VEC2");
        json.EndObject();
    }
    for (const TGltfPrimitive& primitive : plan.Geometry.Primitives) {
        json.BeginObject();
        json.Member("bufferView", plan.IndexView);
        json.Member("byteOffset", primitive.FirstIndex * (plan.ShortIndices ? 2 : 4));
        json.Member("componentType", plan.ShortIndices ? kGltfUnsignedShort : kGltfUnsignedInt);
        json.Member("count", primitive.IndexCount);
        json.Member("type", "SCALAR");
        json.EndObject();
    }
    for (const TGltfTargetPlan& target : plan.Targets) {
        WriteDeltaAccessor(json, target.Position, count);
        WriteDeltaAccessor(json, target.Normal, count);
    }
    if (!plan.Targets.empty()) {
        json.BeginObject();
        json.Member("bufferView", plan.TimeView);
        json.Member("componentType", kGltfFloat);
        json.Member("count", plan.KeyTimes.size());
        json.Member("type", "SCALAR");
        json.Key("min");
        json.BeginArray();
        json.ExactFloat(plan.KeyTimes.front());
        json.EndArray();
        json.Key("max");
        json.BeginArray();
        json.ExactFloat(plan.KeyTimes.back());
        json.EndArray();
        json.EndObject();
        json.BeginObject();
        json.Member("bufferView", plan.WeightView);
        json.Member("componentType", kGltfFloat);
        json.Member("count", plan.KeyTimes.size() * plan.Targets.size());
        json.Member("type", "SCALAR");
        json.EndObject();
    }
    json.EndArray();
}

void WriteMaterials(TJsonWriter& json, const TGltfPlan& plan, const TVorMaterialList& materials)
{
    if (materials.Count() == 0) return;
    json.Key("materials");
    json.BeginArray();
    for (int32_t m = 0; m < materials.Count(); ++m) {
        const TVorMaterial& material = *materials.At(m);
        const float alpha = Clamp01(material.Dissolve);
        json.BeginObject();
        json.Member("name", material.Name);
        json.Key("pbrMetallicRoughness");
        json.BeginObject();
        json.Key("baseColorFactor");
        json.BeginArray();
        json.Float(Clamp01(material.Diffuse.x));
        json.Float(Clamp01(material.Diffuse.y));
        json.Float(Clamp01(material.Diffuse.z));
        json.Float(alpha);
        json.EndArray();
        if (const int32_t image = plan.Textures.MaterialImage[static_cast<std::size_t>(m)];
            image >= 0) {
            json.Key("baseColorTexture");
            json.BeginObject();
            json.Member("index", image); // one texture per image, in the same order
            json.EndObject();
        }
        json.Key("metallicFactor");
        json.Int(0);
        json.Key("roughnessFactor");
        json.Float(RoughnessOf(material.Shininess));
        json.EndObject();
        if (alpha < 1.0f) json.Member("alphaMode", "BLEND");
        json.EndObject();
    }
    json.EndArray();
    if (plan.Textures.Images.empty()) return;
    json.Key("samplers");
    json.BeginArray();
    json.BeginObject();
    json.Member("magFilter", 9729); // LINEAR
    json.Member("minFilter", 9987); // LINEAR_MIPMAP_LINEAR
    json.EndObject();
    json.EndArray();
    json.Key("textures");
    json.BeginArray();
    for (std::size_t i = 0; i < plan.Textures.Images.size(); ++i) {
        json.BeginObject();
        json.Member("sampler", 0);
        json.Member("source", i);
        json.EndObject();
    }
    json.EndArray();
    json.Key("images");
    json.BeginArray();
    for (std::size_t i = 0; i < plan.Textures.Images.size(); ++i) {
        json.BeginObject();
        if (plan.Binary) {
            json.Member("bufferView", plan.ImageViews[i]);
            json.Member("mimeType", plan.Textures.Images[i].MimeType);
        } else {
            json.Member("uri", UriOf(plan.ImageFiles[i]));
        }
        json.EndObject();
    }
    json.EndArray();
}

} // namespace

std::string GltfDocument(const TGltfPlan& plan, const TVorMaterialList& materials,
                         const std::string& animationName)
{
    const std::string& name = animationName;
    TJsonWriter json;
    json.BeginObject();
    json.Key("asset");
    json.BeginObject();
    json.Member("generator", std::string("Tarvo ") + kTarvoVersion);
    json.Member("version", "2.0");
    json.EndObject();
    json.Member("scene", 0);
    json.Key("scenes");
    json.BeginArray();
    json.BeginObject();
    json.Member("name", name);
    json.Key("nodes");
    json.BeginArray();
    json.Int(0);
    json.EndArray();
    json.EndObject();
    json.EndArray();
    json.Key("nodes");
    json.BeginArray();
    json.BeginObject();
    json.Member("name", name);
    json.Member("mesh", 0);
    json.EndObject();
    json.EndArray();

    const int32_t texCoordAccessors = plan.TexCoordView >= 0 ? 1 : 0;
    const int32_t firstIndexAccessor = 2 + texCoordAccessors;
    const auto firstTargetAccessor =
        firstIndexAccessor + static_cast<int32_t>(plan.Geometry.Primitives.size());
    json.Key("meshes");
    json.BeginArray();
    json.BeginObject();
    json.Member("name", name);
    json.Key("primitives");
    json.BeginArray();
    for (std::size_t p = 0; p < plan.Geometry.Primitives.size(); ++p) {
        json.BeginObject();
        json.Key("attributes");
        json.BeginObject();
        json.Member("POSITION", 0);
        json.Member("NORMAL", 1);
        if (texCoordAccessors) json.Member("TEXCOORD_0", 2);
        json.EndObject();
        json.Member("indices", firstIndexAccessor + static_cast<int32_t>(p));
        if (plan.Geometry.Primitives[p].Material >= 0)
            json.Member("material", plan.Geometry.Primitives[p].Material);
        json.Member("mode", 4);
        if (!plan.Targets.empty()) {
            json.Key("targets");
            json.BeginArray();
            for (std::size_t k = 0; k < plan.Targets.size(); ++k) {
                json.BeginObject();
                json.Member("POSITION", firstTargetAccessor + static_cast<int32_t>(2 * k));
                json.Member("NORMAL", firstTargetAccessor + static_cast<int32_t>(2 * k + 1));
                json.EndObject();
            }
            json.EndArray();
        }
        json.EndObject();
    }
    json.EndArray();
    if (!plan.Targets.empty()) {
        json.Key("weights");
        json.BeginArray();
        for (std::size_t k = 0; k < plan.Targets.size(); ++k)
            json.Int(0);
        json.EndArray();
        json.Key("extras");
        json.BeginObject();
        json.Key("targetNames");
        json.BeginArray();
        for (const TGltfTargetPlan& target : plan.Targets)
            json.String(target.Name);
        json.EndArray();
        json.EndObject();
    }
    json.EndObject();
    json.EndArray();

    WriteMaterials(json, plan, materials);
    WriteAccessors(json, plan);

    if (!plan.Targets.empty()) {
        const int32_t timeAccessor =
            firstTargetAccessor + static_cast<int32_t>(2 * plan.Targets.size());
        json.Key("animations");
        json.BeginArray();
        json.BeginObject();
        json.Member("name", name);
        json.Key("channels");
        json.BeginArray();
        json.BeginObject();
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
        json.Member("input", timeAccessor);
        json.Member("interpolation", "LINEAR");
        json.Member("output", timeAccessor + 1);
        json.EndObject();
        json.EndArray();
        json.EndObject();
        json.EndArray();
    }

    json.Key("bufferViews");
    json.BeginArray();
    for (const TGltfBufferView& view : plan.Layout.Views()) {
        json.BeginObject();
        json.Member("buffer", 0);
        if (view.Offset > 0) json.Member("byteOffset", view.Offset);
        json.Member("byteLength", view.Length);
        if (view.Target != 0) json.Member("target", view.Target);
        json.EndObject();
    }
    json.EndArray();
    json.Key("buffers");
    json.BeginArray();
    json.BeginObject();
    json.Member("byteLength", plan.Layout.Length());
    if (!plan.Binary)
        json.Member("uri", UriOf(fs::path(GltfBufferPath(plan.Path)).filename().string()));
    json.EndObject();
    json.EndArray();
    json.EndObject();
    return json.Text();
}
