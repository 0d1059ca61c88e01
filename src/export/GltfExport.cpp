// glTF 2.0 export. The file is planned first (every accessor's size, offset and bounds, from
// one pass over the key frames), then the JSON is written and the buffer streamed key frame by
// key frame in a second pass, so a large animation is never held twice in memory.
//
// Materials: baseColorFactor = (Kd, d), metallicFactor 0, and the shininess as roughness by
// the usual Blinn-Phong to GGX match, roughness = sqrt(2 / (Ns + 2)) clamped to [0, 1]: Ns 0
// gives 1 (fully rough), Ns 98 gives about 0.14. Colours and d are clamped to [0, 1]; d below
// 1 sets alphaMode BLEND.
#include "export/GltfExport.h"

#include "export/GltfGeometry.h"
#include "export/GltfImages.h"
#include "export/JsonWriter.h"
#include "mesh/AtomicFile.h"
#include "mesh/VorError.h"
#include "project/DrawnFrame.h"
#include "project/TTarvo_Application.h"
#include "project/TarvoVersion.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>

namespace fs = std::filesystem;

namespace {

// glTF takes these numbers from OpenGL: two buffer view targets, then three component types.
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;
constexpr int kUnsignedShort = 5123;
constexpr int kUnsignedInt = 5125;
constexpr int kFloat = 5126;

struct TBufferView {
    // Counted from the start of the buffer, not of the file; in a .glb the header and the JSON
    // come before it.
    std::size_t Offset = 0;
    std::size_t Length = 0;
    int Target = 0; // 0: none (images, sparse parts, animation data)
};

// Views packed one after another, each starting on a multiple of 4 bytes.
class TBufferLayout {
  public:
    // Returns the view's index, which is also its bufferView number in the JSON. Lengths 10 and 12
    // give offsets 0 and 12: the end at 10 is rounded up before the second view is placed, and the
    // padding belongs to neither length.
    int32_t Add(std::size_t length, int target)
    {
        end_ = (end_ + 3) & ~std::size_t{3};
        views_.push_back({end_, length, target});
        end_ += length;
        return static_cast<int32_t>(views_.size()) - 1;
    }
    const std::vector<TBufferView>& Views() const { return views_; }
    // Rounded up like the offsets, so the buffer also fits a .glb chunk, whose length must be a
    // multiple of 4.
    std::size_t Length() const { return (end_ + 3) & ~std::size_t{3}; }

  private:
    std::vector<TBufferView> views_;
    std::size_t end_ = 0;
};

struct TBounds {
    // Starts inside out, so the first point added sets both corners. Without any point the box
    // stays inside out.
    Vec3 Min{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
             std::numeric_limits<float>::max()};
    Vec3 Max{std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
             std::numeric_limits<float>::lowest()};
    void Add(const Vec3& p)
    {
        Min = {std::min(Min.x, p.x), std::min(Min.y, p.y), std::min(Min.z, p.z)};
        Max = {std::max(Max.x, p.x), std::max(Max.y, p.y), std::max(Max.z, p.z)};
    }
};

// One attribute of one morph target: dense, sparse (fewer than a third of the vertices
// change), or all zeros (nothing changes: an accessor without data).
struct TDeltaPlan {
    // How many vertices have a delta other than zero. At 0 both view indices stay -1, and
    // WriteBuffer writes nothing for this attribute.
    std::size_t Moved = 0;
    bool Sparse = false;
    TBounds Bounds;
    int32_t View = -1;        // dense values, or the sparse values
    int32_t IndicesView = -1; // sparse indices (unsigned int)
};

struct TTargetPlan {
    int32_t Frame = 0;
    std::string Name;
    TDeltaPlan Position;
    TDeltaPlan Normal;
};

// An exact comparison, without a tolerance. PlanDelta counts with it and AppendDelta selects with
// it, so both passes have to use this same test or the sizes no longer agree.
bool Moves(const Vec3& d)
{
    return d.x != 0.0f || d.y != 0.0f || d.z != 0.0f;
}

// glTF wants normals of unit length. A zero normal, a NaN or a length that overflows cannot be
// scaled to one, so it becomes +Z instead of putting a NaN into the file.
Vec3 UnitNormal(Vec3 n)
{
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (!(length > 0.0f) || !std::isfinite(length)) return {0.0f, 0.0f, 1.0f};
    return {n.x / length, n.y / length, n.z / length};
}

// A NaN or an infinity of either sign becomes 1, so a broken colour or dissolve value ends up as
// full and opaque.
float Clamp01(float value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 1.0f;
}

float RoughnessOf(float shininess)
{
    // Zero, a negative value and NaN all count as fully rough, which also keeps the divisor below
    // from reaching zero. Shininess 6 gives sqrt(2 / 8) = 0.5.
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
        // Without the cast a byte above 127 could be negative, which isalnum does not accept and
        // which would give a wrong index into kHex. Each byte is encoded by itself: a blank
        // becomes %20, a UTF-8 e with an acute accent %C3%A9.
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

// Copies the value's bytes as they lie in memory, so T must be a plain type, and its size decides
// how many bytes go out. Callers cast to the exact width the format wants.
template <typename T> void AppendValue(std::string& bytes, const T& value)
{
    const auto* p = reinterpret_cast<const char*>(&value);
    bytes.append(p, sizeof value); // the machine is little-endian, as glTF is
}

// Everything the export writes, from the project state.
class TGltfWriter {
  public:
    // Only stores its arguments; app is held by reference and must outlive the writer. Run appends
    // to the member lists without clearing them, so a writer serves one export.
    TGltfWriter(TTarvo_Application& app, const std::string& path, bool binary,
                const TModernExportOptions& options)
        : app_(app), path_(path), binary_(binary), options_(options)
    {
    }

    std::vector<std::string> Run();
    // The step last begun. ExportGltf reads it after Run has thrown, to say in the message what
    // was going on.
    const std::string& CurrentStep() const { return step_; }

  private:
    void Step(const std::string& step) { step_ = step; }
    void CollectKeyFrames();
    void PrepareNormals();
    void FrameDeltas(const TTargetPlan& target, std::vector<Vec3>& positions,
                     std::vector<Vec3>& normals);
    void PlanDelta(const std::vector<Vec3>& deltas, TDeltaPlan& plan);
    void Plan();
    void PlanImages();
    std::string Json();
    void WriteAccessors(TJsonWriter& json);
    void WriteMaterials(TJsonWriter& json);
    void WriteBuffer(TAtomicFile& file);
    void AppendDelta(std::string& bytes, const std::vector<Vec3>& deltas, const TDeltaPlan& plan,
                     const TBufferView& values, const TBufferView* indices);
    void Progress(int position) { app_.Host().SetProgressPosition(position); }

    TTarvo_Application& app_;
    std::string path_;
    bool binary_;
    TModernExportOptions options_;
    std::string step_ = "preparing the mesh";

    // Points into the application's model and is not freed here. PrepareNormals may compute
    // normals on it.
    TVorMeshObject* base_ = nullptr;
    TGltfGeometry geometry_;
    std::vector<Vec3> basePositions_;
    std::vector<Vec3> baseNormals_;
    TBounds baseBounds_;
    TGltfTextures textures_;
    // This list and imageWritten_ run parallel to textures_.Images and are filled by PlanImages
    // for a .gltf only; a .glb fills imageViews_ instead.
    std::vector<std::string> imageFiles_; // .gltf: the file name each image is referenced by
    std::vector<bool> imageWritten_;      // .gltf: written beside the .gltf (else used in place)
    std::vector<TTargetPlan> targets_;
    // In seconds, ascending. One entry per target, plus one in front when baseKey_ is set.
    std::vector<float> keyTimes_;
    bool baseKey_ = false; // a first key at time 0 with all weights 0

    // Filled completely by Plan before Json and WriteBuffer read it. The order in which views are
    // added is the order in which WriteBuffer must write them.
    TBufferLayout layout_;
    int32_t positionView_ = -1, normalView_ = -1, texCoordView_ = -1, indexView_ = -1;
    int32_t timeView_ = -1, weightView_ = -1;
    std::vector<int32_t> imageViews_;
    bool shortIndices_ = true;
};

// Turns each stored frame marked as a key frame into one morph target and sets up the times that
// go with them. The position in Frames serves as the frame number; empty slots count towards it
// but give no target.
void TGltfWriter::CollectKeyFrames()
{
    for (std::size_t i = 0; i < app_.Frames.size(); ++i) {
        const TVorMesh* frame = app_.Frames[i].get();
        if (!frame || frame->KeyFrame != 1) continue;
        TTargetPlan target;
        target.Frame = static_cast<int32_t>(i);
        // A frame without a name takes the animation's: the frame at index 3 of walk becomes
        // walk_3.
        target.Name = frame->FrameName.empty() ? app_.AnimationName + "_" + std::to_string(i)
                                               : frame->FrameName;
        targets_.push_back(std::move(target));
    }
    if (targets_.empty()) return;
    // When the first key frame is not frame 0, the timeline opens with the plain base mesh. Key
    // frames 5 and 10 at 24 frames per second give the times 0, 0.208 and 0.417. If frame 0 is
    // itself a key frame no extra key is added, as time 0 would then occur twice and glTF wants
    // strictly increasing times.
    baseKey_ = targets_.front().Frame != 0;
    if (baseKey_) keyTimes_.push_back(0.0f);
    for (const TTargetPlan& target : targets_)
        keyTimes_.push_back(static_cast<float>(target.Frame) / options_.Fps);
}

// Normals as the preview draws them: the base object's, and each key frame's over the base
// object's faces (computed here for a frame that has none yet).
void TGltfWriter::PrepareNormals()
{
    // Normals are looked up by vertex index later on, so a list of another length than the
    // vertices is computed anew.
    if (!base_->Normals || base_->Normals->Count() != base_->Vertices.Count())
        base_->ComputeNormals(*base_);
    for (const TTargetPlan& target : targets_) {
        TVorMesh* frame = app_.Frames[static_cast<std::size_t>(target.Frame)].get();
        if (frame->Objects.empty()) continue; // the drawing of the frame reports it
        TVorMeshObject& object = *frame->Objects.front();
        if (object.Normals && object.Normals->Count() == object.Vertices.Count()) continue;
        // The base object's faces are about to be applied to this frame's vertices, so both need
        // the same number of them.
        if (object.Vertices.Count() != base_->Vertices.Count())
            throw TVorError("The key frame " + target.Name + " has " +
                            std::to_string(object.Vertices.Count()) + " vertices, the base mesh " +
                            std::to_string(base_->Vertices.Count()));
        if (!base_->VertexFaces) base_->BuildVertexFaces();
        object.ComputeNormals(*base_);
    }
}

// Gives the difference between a key frame and the base for each exported point. Plan calls it to
// measure and WriteBuffer calls it again to write, so nothing it reads may change in between.
// positions first receives the drawn vertices and is then overwritten in place: base x 2 and frame
// x 3.5 leave 1.5.
void TGltfWriter::FrameDeltas(const TTargetPlan& target, std::vector<Vec3>& positions,
                              std::vector<Vec3>& normals)
{
    // The unit scale is passed here because basePositions_ is already scaled; both sides of the
    // subtraction must be in the same unit.
    DrawnFrameVertices(app_, target.Frame, geometry_.Points, options_.UnitScale, positions);
    const TVorMeshObject& object =
        *app_.Frames[static_cast<std::size_t>(target.Frame)]->Objects.front();
    // Relies on PrepareNormals having run, which leaves normals on the first object of the target
    // frames.
    const Vec3* frameNormals = object.Normals->Data();
    normals.resize(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        positions[i] = {positions[i].x - basePositions_[i].x, positions[i].y - basePositions_[i].y,
                        positions[i].z - basePositions_[i].z};
        // Normals are stored per mesh vertex and so need Points[i], while the positions are
        // already in export order. Both normals are brought to unit length before subtracting, so
        // that at weight 1 base plus delta is the frame's own unit normal.
        const Vec3 n = UnitNormal(frameNormals[geometry_.Points[i]]);
        normals[i] = {n.x - baseNormals_[i].x, n.y - baseNormals_[i].y, n.z - baseNormals_[i].z};
    }
}

// Measures one attribute of a target and reserves its space in the layout. The deltas themselves
// are not kept, only their bounds, their count and the view numbers.
void TGltfWriter::PlanDelta(const std::vector<Vec3>& deltas, TDeltaPlan& plan)
{
    for (const Vec3& d : deltas) {
        plan.Bounds.Add(d);
        if (Moves(d)) ++plan.Moved;
    }
    const std::size_t count = deltas.size();
    // A sparse entry takes 16 bytes (4 for the index, 12 for the value), a dense one 12. Of 100
    // vertices, 33 moved are stored sparse (99 < 100) in 528 bytes instead of 1200; with 34 moved
    // the attribute is dense.
    plan.Sparse = plan.Moved > 0 && plan.Moved * 3 < count;
    if (plan.Moved == 0) return;
    if (plan.Sparse) {
        // Indices come before values here and in AppendDelta alike; swapping the two in one place
        // only would make the stream stop with an error.
        plan.IndicesView = layout_.Add(plan.Moved * 4, 0);
        plan.View = layout_.Add(plan.Moved * 12, 0);
    } else {
        plan.View = layout_.Add(count * 12, kArrayBuffer);
    }
}

// Decides where each image ends up. In a .glb it becomes a view of the buffer; for a .gltf it is
// either referenced where it lies, if that is the .gltf's own folder, or copied there under a new
// name.
void TGltfWriter::PlanImages()
{
    const fs::path folder = fs::path(path_).parent_path();
    const std::string stem = fs::path(path_).stem().string();
    std::set<std::string> used;
    for (const TGltfImage& image : textures_.Images) {
        if (binary_) {
            imageViews_.push_back(layout_.Add(image.Bytes.size(), 0));
            continue;
        }
        const fs::path source(image.SourcePath);
        std::error_code error;
        // The folders are compared on disk, so two spellings of one folder count as the same. An
        // empty path stands for the current folder and is replaced by a dot. If the comparison
        // fails, for instance because the folder is gone, error is set and the image is copied. A
        // converted image is copied as well, since its bytes differ from the source file's.
        const bool beside =
            !image.Converted &&
            fs::equivalent(source.parent_path().empty() ? "." : source.parent_path(),
                           folder.empty() ? "." : folder, error) &&
            !error;
        // insert also reserves the name. If an earlier image already has it, this one goes on to
        // the copy below.
        if (beside && used.insert(source.filename().string()).second) {
            imageFiles_.push_back(source.filename().string());
            imageWritten_.push_back(false);
            continue;
        }
        // Copies carry the export's name, so they never replace an unrelated file beside it.
        fs::path name = source.filename();
        if (image.Converted) name.replace_extension(".png");
        // For walk.gltf a converted skin.tga becomes walk_skin.png. If that name is taken, the
        // loop below tries walk_skin_2.png, then walk_skin_3.png, until one is new to this export.
        std::string file = stem + "_" + name.string();
        for (int n = 2; !used.insert(file).second; ++n)
            file = stem + "_" + name.stem().string() + "_" + std::to_string(n) +
                   name.extension().string();
        imageFiles_.push_back(file);
        imageWritten_.push_back(true);
    }
}

// First pass: works out the base arrays, then adds the views in the order position, normal,
// texture coordinates, indices, images, times, weights, and last the deltas per target.
// WriteBuffer repeats exactly this order, so a view added or moved here has to be added or moved
// there too. Geometry, key frames, normals and textures must be ready before.
void TGltfWriter::Plan()
{
    const std::size_t count = geometry_.Points.size();
    basePositions_.resize(count);
    baseNormals_.resize(count);
    const Vec3* positions = base_->Vertices.Data();
    const Vec3* normals = base_->Normals->Data();
    const float scale = options_.UnitScale;
    for (std::size_t i = 0; i < count; ++i) {
        const Vec3 p = positions[geometry_.Points[i]];
        basePositions_[i] = {p.x * scale, p.y * scale, p.z * scale};
        baseBounds_.Add(basePositions_[i]);
        baseNormals_[i] = UnitNormal(normals[geometry_.Points[i]]);
    }
    // With 65535 points the highest index is 65534, which still fits; one point more switches all
    // indices to 4 bytes.
    shortIndices_ = count <= 65535; // 65535 itself is the primitive restart value
    positionView_ = layout_.Add(count * 12, kArrayBuffer);
    normalView_ = layout_.Add(count * 12, kArrayBuffer);
    // Two floats per point. The view is sized by the number of points but written from
    // TexVertices, so that list needs one entry per point.
    if (!geometry_.TexVertices.empty()) texCoordView_ = layout_.Add(count * 8, kArrayBuffer);
    // All primitives share this one view and differ only in their byte offset within it.
    indexView_ =
        layout_.Add(geometry_.Indices.size() * (shortIndices_ ? 2 : 4), kElementArrayBuffer);
    PlanImages();
    if (!targets_.empty()) {
        timeView_ = layout_.Add(keyTimes_.size() * 4, 0);
        // One weight per target at each key: three targets with a base key need 4 * 3 floats, 48
        // bytes.
        weightView_ = layout_.Add(keyTimes_.size() * targets_.size() * 4, 0);
    }

    Step("measuring the morph targets");
    std::vector<Vec3> positionDeltas, normalDeltas;
    // The deltas have to be measured before the JSON is made, because it carries their bounds and
    // sizes and, in a .glb, stands before the buffer. The two vectors are reused, so one key frame
    // is in memory at a time.
    for (std::size_t k = 0; k < targets_.size(); ++k) {
        FrameDeltas(targets_[k], positionDeltas, normalDeltas);
        PlanDelta(positionDeltas, targets_[k].Position);
        PlanDelta(normalDeltas, targets_[k].Normal);
        Progress(static_cast<int>(k + 1));
    }
}

// glTF requires min and max on each POSITION accessor, morph targets included. The normal deltas
// get them as well.
void WriteBounds(TJsonWriter& json, const TBounds& bounds)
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

// Writes one of three shapes. Dense deltas name their view directly. Sparse ones leave it out, so
// that a reader starts from zeros and replaces the listed entries. An unmoved attribute has
// neither, which glTF reads as all zeros. The outer count is the full number of points in each
// case.
void WriteDeltaAccessor(TJsonWriter& json, const TDeltaPlan& plan, std::size_t count)
{
    json.BeginObject();
    if (plan.View >= 0 && !plan.Sparse) json.Member("bufferView", plan.View);
    json.Member("componentType", kFloat);
    json.Member("count", count);
    json.Member("type", "VEC3");
    WriteBounds(json, plan.Bounds);
    if (plan.Sparse) {
        json.Key("sparse");
        json.BeginObject();
        // The number of replaced entries, not of points.
        json.Member("count", plan.Moved);
        json.Key("indices");
        json.BeginObject();
        json.Member("bufferView", plan.IndicesView);
        json.Member("componentType", kUnsignedInt);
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
void TGltfWriter::WriteAccessors(TJsonWriter& json)
{
    const std::size_t count = geometry_.Points.size();
    json.Key("accessors");
    json.BeginArray();
    json.BeginObject();
    json.Member("bufferView", positionView_);
    json.Member("componentType", kFloat);
    json.Member("count", count);
    json.Member("type", "VEC3");
    WriteBounds(json, baseBounds_);
    json.EndObject();
    json.BeginObject();
    json.Member("bufferView", normalView_);
    json.Member("componentType", kFloat);
    json.Member("count", count);
    json.Member("type", "VEC3");
    json.EndObject();
    if (texCoordView_ >= 0) {
        json.BeginObject();
        json.Member("bufferView", texCoordView_);
        json.Member("componentType", kFloat);
        json.Member("count", count);
        json.Member("type", "VEC2");
        json.EndObject();
    }
    for (const TGltfPrimitive& primitive : geometry_.Primitives) {
        json.BeginObject();
        json.Member("bufferView", indexView_);
        // FirstIndex counts indices, while glTF wants bytes: index 36 is byte 72 with short
        // indices and 144 with long ones.
        json.Member("byteOffset", primitive.FirstIndex * (shortIndices_ ? 2 : 4));
        json.Member("componentType", shortIndices_ ? kUnsignedShort : kUnsignedInt);
        json.Member("count", primitive.IndexCount);
        json.Member("type", "SCALAR");
        json.EndObject();
    }
    // Two accessors are written even for a target that moves nothing. Json computes accessor
    // numbers from this fixed step, so leaving one out would shift those after it.
    for (const TTargetPlan& target : targets_) {
        WriteDeltaAccessor(json, target.Position, count);
        WriteDeltaAccessor(json, target.Normal, count);
    }
    if (!targets_.empty()) {
        json.BeginObject();
        json.Member("bufferView", timeView_);
        json.Member("componentType", kFloat);
        json.Member("count", keyTimes_.size());
        json.Member("type", "SCALAR");
        // glTF requires min and max for the times of an animation. They ascend, so the first and
        // the last are the bounds.
        json.Key("min");
        json.BeginArray();
        json.ExactFloat(keyTimes_.front());
        json.EndArray();
        json.Key("max");
        json.BeginArray();
        json.ExactFloat(keyTimes_.back());
        json.EndArray();
        json.EndObject();
        json.BeginObject();
        json.Member("bufferView", weightView_);
        json.Member("componentType", kFloat);
        json.Member("count", keyTimes_.size() * targets_.size());
        json.Member("type", "SCALAR");
        json.EndObject();
    }
    json.EndArray();
}

// Materials are written in list order without gaps, so a primitive's Material number can be used
// in the JSON as it is.
void TGltfWriter::WriteMaterials(TJsonWriter& json)
{
    const TVorMaterialList& materials = app_.Model->Materials;
    // glTF does not allow empty arrays, so the key is left out altogether; the same goes for the
    // image lists further down.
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
        // A negative entry means the material has no exported texture, and the colour factor
        // stands alone.
        if (const int32_t image = textures_.MaterialImage[static_cast<std::size_t>(m)];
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
        // Without alphaMode a reader assumes OPAQUE and ignores the alpha written above.
        if (alpha < 1.0f) json.Member("alphaMode", "BLEND");
        json.EndObject();
    }
    json.EndArray();
    if (textures_.Images.empty()) return;
    json.Key("samplers");
    json.BeginArray();
    json.BeginObject();
    json.Member("magFilter", 9729); // LINEAR
    json.Member("minFilter", 9987); // LINEAR_MIPMAP_LINEAR
    json.EndObject();
    json.EndArray();
    json.Key("textures");
    json.BeginArray();
    for (std::size_t i = 0; i < textures_.Images.size(); ++i) {
        json.BeginObject();
        json.Member("sampler", 0);
        json.Member("source", i);
        json.EndObject();
    }
    json.EndArray();
    json.Key("images");
    json.BeginArray();
    for (std::size_t i = 0; i < textures_.Images.size(); ++i) {
        json.BeginObject();
        // A .glb carries the image bytes itself and must name their type; a .gltf points to a file
        // by a relative URI.
        if (binary_) {
            json.Member("bufferView", imageViews_[i]);
            json.Member("mimeType", textures_.Images[i].MimeType);
        } else {
            json.Member("uri", UriOf(imageFiles_[i]));
        }
        json.EndObject();
    }
    json.EndArray();
}

// Builds the whole JSON text: one scene with one node, one mesh, one buffer and at most one
// animation. It only reads what Plan has settled, so it must run after Plan and before the buffer
// is written.
std::string TGltfWriter::Json()
{
    const std::string& name = app_.AnimationName;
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

    // Accessor numbers are derived from the order in WriteAccessors. With texture coordinates, two
    // primitives and three targets, the indices are 3 and 4, the target accessors 5 to 10, the
    // times 11 and the weights 12.
    const int32_t texCoordAccessors = texCoordView_ >= 0 ? 1 : 0;
    const int32_t firstIndexAccessor = 2 + texCoordAccessors;
    const auto firstTargetAccessor =
        firstIndexAccessor + static_cast<int32_t>(geometry_.Primitives.size());
    json.Key("meshes");
    json.BeginArray();
    json.BeginObject();
    json.Member("name", name);
    json.Key("primitives");
    json.BeginArray();
    // One primitive per entry of the geometry. They share the vertex attributes and the targets,
    // and differ in indices and material only; glTF wants the same number of targets on each
    // primitive of a mesh.
    for (std::size_t p = 0; p < geometry_.Primitives.size(); ++p) {
        json.BeginObject();
        json.Key("attributes");
        json.BeginObject();
        json.Member("POSITION", 0);
        json.Member("NORMAL", 1);
        if (texCoordAccessors) json.Member("TEXCOORD_0", 2);
        json.EndObject();
        json.Member("indices", firstIndexAccessor + static_cast<int32_t>(p));
        // A negative number means no material; with the member left out, readers use glTF's
        // default material.
        if (geometry_.Primitives[p].Material >= 0)
            json.Member("material", geometry_.Primitives[p].Material);
        // 4 is a list of separate triangles.
        json.Member("mode", 4);
        if (!targets_.empty()) {
            json.Key("targets");
            json.BeginArray();
            for (std::size_t k = 0; k < targets_.size(); ++k) {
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
    if (!targets_.empty()) {
        // The weights at rest are all 0, so a viewer that does not play the animation shows the
        // base mesh.
        json.Key("weights");
        json.BeginArray();
        for (std::size_t k = 0; k < targets_.size(); ++k)
            json.Int(0);
        json.EndArray();
        // glTF itself has no field for the names of morph targets; extras.targetNames is the usual
        // convention for them.
        json.Key("extras");
        json.BeginObject();
        json.Key("targetNames");
        json.BeginArray();
        for (const TTargetPlan& target : targets_)
            json.String(target.Name);
        json.EndArray();
        json.EndObject();
    }
    json.EndObject();
    json.EndArray();

    WriteMaterials(json);
    WriteAccessors(json);

    if (!targets_.empty()) {
        const int32_t timeAccessor =
            firstTargetAccessor + static_cast<int32_t>(2 * targets_.size());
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
        // Between two keys one target's weight falls from 1 to 0 as the next one's rises, so the
        // mesh blends from key frame to key frame.
        json.Member("interpolation", "LINEAR");
        json.Member("output", timeAccessor + 1);
        json.EndObject();
        json.EndArray();
        json.EndObject();
        json.EndArray();
    }

    json.Key("bufferViews");
    json.BeginArray();
    for (const TBufferView& view : layout_.Views()) {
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
    json.Member("byteLength", layout_.Length());
    // In a .glb the buffer has no uri, which tells a reader to take the BIN chunk. For a .gltf the
    // name must match the binPath that Run writes to.
    if (!binary_) json.Member("uri", UriOf(fs::path(path_).stem().string() + ".bin"));
    json.EndObject();
    json.EndArray();
    json.EndObject();
    return json.Text();
}

// Streams into file, padding with zeros up to each view's offset.
class TBufferStream {
  public:
    // Remembers how much the file holds already. In a .glb that is the header and the JSON, which
    // the view offsets do not count.
    explicit TBufferStream(TAtomicFile& file) : file_(file), start_(file.Size()) {}
    void At(std::size_t offset)
    {
        static constexpr char kZeros[4] = {0, 0, 0, 0};
        const std::size_t written = file_.Size() - start_;
        // Going back is impossible, and alignment never needs more than 3 bytes, so anything else
        // means that the order here differs from Plan's. Testing offset < written first keeps the
        // unsigned difference from wrapping.
        if (offset < written || offset - written > 3)
            throw TVorError("The glTF buffer layout is out of step at byte " +
                            std::to_string(written));
        file_.Write(kZeros, offset - written);
    }
    void Put(const TBufferView& view, const std::string& bytes)
    {
        // Checked before a byte is written: the JSON already states this length, so a different
        // one would make every later offset wrong.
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

// For a sparse plan bytes receives all indices first and then all values. If only vertices 1 and 3
// of four move, that is 8 bytes of indices and 24 bytes of values. The loop runs upwards, which
// gives the strictly increasing indices glTF asks for. A dense plan ignores indices, which is null
// then.
void TGltfWriter::AppendDelta(std::string& bytes, const std::vector<Vec3>& deltas,
                              const TDeltaPlan& plan, const TBufferView& values,
                              const TBufferView* indices)
{
    bytes.clear();
    if (!plan.Sparse) {
        bytes.append(reinterpret_cast<const char*>(deltas.data()), deltas.size() * sizeof(Vec3));
        return;
    }
    bytes.reserve(indices->Length + values.Length);
    for (std::size_t i = 0; i < deltas.size(); ++i)
        if (Moves(deltas[i])) AppendValue(bytes, static_cast<uint32_t>(i));
    const std::size_t indexBytes = bytes.size();
    for (const Vec3& d : deltas)
        if (Moves(d)) AppendValue(bytes, d);
    // Compares what the second pass found with what PlanDelta counted in the first.
    if (indexBytes != indices->Length || bytes.size() - indexBytes != values.Length)
        throw TVorError("A morph target changed while it was written");
}

// Second pass: writes the views in the order in which Plan added them. Small parts are gathered in
// bytes and handed over by put, which checks the size; the deltas are computed again and written
// target by target.
void TGltfWriter::WriteBuffer(TAtomicFile& file)
{
    const auto& views = layout_.Views();
    TBufferStream stream(file);
    std::string bytes;
    const auto put = [&](int32_t view) {
        stream.Put(views[static_cast<std::size_t>(view)], bytes);
    };

    bytes.assign(reinterpret_cast<const char*>(basePositions_.data()),
                 basePositions_.size() * sizeof(Vec3));
    put(positionView_);
    bytes.assign(reinterpret_cast<const char*>(baseNormals_.data()),
                 baseNormals_.size() * sizeof(Vec3));
    put(normalView_);
    if (texCoordView_ >= 0) {
        bytes.clear();
        for (const int32_t t : geometry_.TexVertices) {
            // A point without a texture vertex gets a default TVorMap, so that the pairs stay in
            // step with the points.
            const TVorMap map = t >= 0 ? *base_->Maps.At(t) : TVorMap{};
            AppendValue(bytes, map.u);
            AppendValue(bytes, 1.0f - map.v); // glTF's image origin is the top left
        }
        put(texCoordView_);
    }
    bytes.clear();
    // The narrowing loses nothing, as shortIndices_ is set only when every index is below 65535.
    for (const uint32_t index : geometry_.Indices)
        if (shortIndices_)
            AppendValue(bytes, static_cast<uint16_t>(index));
        else
            AppendValue(bytes, index);
    put(indexView_);
    if (binary_)
        for (std::size_t i = 0; i < textures_.Images.size(); ++i) {
            bytes = textures_.Images[i].Bytes;
            put(imageViews_[i]);
        }
    if (!targets_.empty()) {
        bytes.clear();
        for (const float t : keyTimes_)
            AppendValue(bytes, t);
        put(timeView_);
        bytes.clear();
        // One row per key, one column per target. Two targets after a base key give 0 0, then 1 0,
        // then 0 1; without the base key the first row is missing, just as in keyTimes_.
        if (baseKey_)
            for (std::size_t k = 0; k < targets_.size(); ++k)
                AppendValue(bytes, 0.0f);
        for (std::size_t key = 0; key < targets_.size(); ++key)
            for (std::size_t k = 0; k < targets_.size(); ++k)
                AppendValue(bytes, k == key ? 1.0f : 0.0f);
        put(weightView_);
    }

    Step("writing the morph targets");
    std::vector<Vec3> positionDeltas, normalDeltas;
    for (std::size_t k = 0; k < targets_.size(); ++k) {
        FrameDeltas(targets_[k], positionDeltas, normalDeltas);
        for (const auto& [deltas, plan] : {std::pair{&positionDeltas, &targets_[k].Position},
                                           std::pair{&normalDeltas, &targets_[k].Normal}}) {
            // Plan added no view for this attribute, so View is -1 and must not be used as an
            // index.
            if (plan->Moved == 0) continue;
            const TBufferView& values = views[static_cast<std::size_t>(plan->View)];
            const TBufferView* indices =
                plan->Sparse ? &views[static_cast<std::size_t>(plan->IndicesView)] : nullptr;
            AppendDelta(bytes, *deltas, *plan, values, indices);
            // The one string covers two views, so Put, which compares with a single length, does
            // not fit. Each part is placed by At and written by itself; AppendDelta has checked
            // both lengths.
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
        // The first pass reported 1 to the number of targets; this one goes on from there to twice
        // that number.
        Progress(static_cast<int>(targets_.size() + k + 1));
    }
    // Fills up the last view, so that the file really holds the byteLength the JSON states.
    stream.At(layout_.Length());
}

// length is that of the chunk's content with its padding, without these 8 bytes.
void AppendChunkHeader(std::string& bytes, std::size_t length, uint32_t type)
{
    AppendValue(bytes, static_cast<uint32_t>(length));
    AppendValue(bytes, type);
}

// Runs the export in its fixed order: check the options, build the geometry, collect the key
// frames, compute normals, read textures, plan, make the JSON, write, commit. Each stage uses what
// the ones before left in the members. Returns the paths written, the main file first.
std::vector<std::string> TGltfWriter::Run()
{
    // The negated comparison also catches NaN. The rate divides the frame numbers, so 0 would put
    // infinite times into the file.
    if (!(options_.Fps > 0.0f) || !std::isfinite(options_.Fps))
        throw TVorError("The frames per second must be a number above 0, not " +
                        std::to_string(options_.Fps));
    if (!(options_.UnitScale > 0.0f) || !std::isfinite(options_.UnitScale))
        throw TVorError("The unit scale must be a number above 0, not " +
                        std::to_string(options_.UnitScale));
    app_.RequireMesh();
    base_ = app_.BaseObject();
    if (!base_) throw TVorError("There is no base mesh to export");
    geometry_ = BuildGltfGeometry(*base_, app_.Model->Materials.Count());
    if (geometry_.Indices.empty()) throw TVorError("The base mesh has no faces to export");
    CollectKeyFrames();
    // Each target counts twice, once when it is measured and once when it is written.
    app_.Host().SetProgressRange(0, static_cast<int>(2 * targets_.size()));
    PrepareNormals();

    Step("reading the textures");
    const auto warn = [this](const std::string& text) { app_.Host().ShowMessage(text); };
    if (geometry_.TexVertices.empty()) {
        // WriteMaterials looks up an entry for each material, so the list must have its full
        // length even when no image is exported.
        textures_.MaterialImage.assign(static_cast<std::size_t>(app_.Model->Materials.Count()), -1);
        for (int32_t m = 0; m < app_.Model->Materials.Count(); ++m)
            if (!app_.Model->Materials.At(m)->TextureMap.empty()) {
                warn("The base mesh has no texture vertices; its textures are not exported");
                // One message is enough, however many materials have a texture.
                break;
            }
    } else {
        textures_ = LoadGltfTextures(*app_.Model, warn);
    }

    Step("planning the file");
    Plan();
    const std::string json = Json();
    std::vector<std::string> written{path_};

    if (binary_) {
        const std::size_t jsonLength = (json.size() + 3) & ~std::size_t{3};
        // 12 bytes of file header, then each chunk with 8 bytes of its own. A padded JSON of 1004
        // bytes and a buffer of 2000 give 3032.
        const std::size_t total = 12 + 8 + jsonLength + 8 + layout_.Length();
        if (total > std::numeric_limits<uint32_t>::max())
            throw TVorError("The animation needs " + std::to_string(total) +
                            " bytes, more than a .glb file can hold (4 GB); export a .gltf");
        Step("writing the file");
        TAtomicFile file(path_);
        std::string head;
        AppendValue(head, uint32_t{0x46546C67}); // "glTF"
        AppendValue(head, uint32_t{2});
        AppendValue(head, static_cast<uint32_t>(total));
        AppendChunkHeader(head, jsonLength, 0x4E4F534A); // "JSON"
        head += json;
        // The JSON chunk is padded with blanks, which a parser skips; zeros would not be valid
        // JSON.
        head.append(jsonLength - json.size(), ' ');
        AppendChunkHeader(head, layout_.Length(), 0x004E4942); // "BIN"
        file.Write(head);
        WriteBuffer(file);
        Step("saving the file");
        file.Commit();
        return written;
    }

    const fs::path folder = fs::path(path_).parent_path();
    const std::string binPath = (folder / (fs::path(path_).stem().string() + ".bin")).string();
    // Holds all files open until the last one is written; the commits come only after that, so an
    // error while writing ends the export before any of them.
    std::vector<std::unique_ptr<TAtomicFile>> files;
    Step("writing the textures");
    for (std::size_t i = 0; i < textures_.Images.size(); ++i) {
        if (!imageWritten_[i]) continue;
        // Uses the name PlanImages chose, the same one the JSON refers to.
        files.push_back(std::make_unique<TAtomicFile>((folder / imageFiles_[i]).string()));
        files.back()->Write(textures_.Images[i].Bytes);
    }
    Step("writing the buffer");
    files.push_back(std::make_unique<TAtomicFile>(binPath));
    WriteBuffer(*files.back());
    Step("writing the file");
    files.push_back(std::make_unique<TAtomicFile>(path_));
    files.back()->Write(json);
    Step("saving the files");
    // The .gltf goes last: it only appears once everything it names is in place.
    for (const auto& file : files)
        file->Commit();
    written.push_back(binPath);
    for (std::size_t i = 0; i < textures_.Images.size(); ++i)
        if (imageWritten_[i]) written.push_back((folder / imageFiles_[i]).string());
    return written;
}

} // namespace

// Adds the path and the current step to a TVorError; other exceptions pass through unchanged. The
// writer is declared outside the try block so that its step can still be read in the handler.
std::vector<std::string> ExportGltf(TTarvo_Application& app, const std::string& path, bool binary,
                                    const TModernExportOptions& options)
{
    TGltfWriter writer(app, path, binary, options);
    try {
        return writer.Run();
    } catch (const TVorError& error) {
        throw TVorError("The glTF export of " + path + " failed while " + writer.CurrentStep() +
                        ": " + error.what());
    }
}
