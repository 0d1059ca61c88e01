#pragma once
// The plan of a glTF export, made before a byte is written: the glTF vertices, the key
// frames that become morph targets, the key times, the file name of every image, and every
// buffer view's offset and length with every accessor's bounds, measured in one pass over
// the key frames. The document (GltfDocument.h) and the buffer (GltfBuffer.h) are written
// from it alone, so the JSON can name the buffer's layout before the buffer is streamed, and
// a large animation is never held twice in memory: only the deltas of the first targets, up
// to a fixed amount of memory, are kept from measuring to writing.
#include "export/ExportPoints.h"
#include "export/gltf/GltfGeometry.h"
#include "export/gltf/GltfImages.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

class TTarvo_Application;

constexpr int kGltfArrayBuffer = 34962;
constexpr int kGltfElementArrayBuffer = 34963;
constexpr int kGltfUnsignedShort = 5123;
constexpr int kGltfUnsignedInt = 5125;
constexpr int kGltfFloat = 5126;

struct TGltfBufferView {
    std::size_t Offset = 0;
    std::size_t Length = 0;
    int Target = 0; // 0: none (images, sparse parts, animation data)
    int Stride = 0; // vertex attributes: the primitives' accessors share a view
};

// Views packed one after another, each starting on a multiple of 4 bytes.
class TGltfBufferLayout {
  public:
    int32_t Add(std::size_t length, int target, int stride = 0)
    {
        end_ = (end_ + 3) & ~std::size_t{3};
        views_.push_back({end_, length, target, stride});
        end_ += length;
        return static_cast<int32_t>(views_.size()) - 1;
    }
    const std::vector<TGltfBufferView>& Views() const { return views_; }
    // The buffer's length, padded to a multiple of 4 bytes.
    std::size_t Length() const { return (end_ + 3) & ~std::size_t{3}; }

  private:
    std::vector<TGltfBufferView> views_;
    std::size_t end_ = 0;
};

struct TGltfBounds {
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

// A morph target's attribute is stored sparse (the moved vertices' indices and values) when
// fewer than this share of the vertices move: below it the indices cost less than the zeros
// of a dense accessor, and viewers that expand sparse accessors stay quick.
inline constexpr std::size_t kGltfSparseShareDivisor = 3; // a third of the vertices

inline bool GltfStoresSparse(std::size_t moved, std::size_t count)
{
    return moved > 0 && moved * kGltfSparseShareDivisor < count;
}

// What a primitive's accessor of one morph target attribute covers: its moved vertices and
// the bounds of its deltas.
struct TGltfDeltaPart {
    std::size_t Moved = 0;
    TGltfBounds Bounds;
};

// One attribute of one morph target: dense, sparse (GltfStoresSparse), or all zeros (nothing
// changes: accessors without data). One view (or one pair of views) for every primitive, each
// primitive's accessor a slice of it: dense values at its first vertex, sparse entries after
// the earlier primitives' moved ones, indices counted from its first vertex.
struct TGltfDeltaPlan {
    std::size_t Moved = 0;
    bool Sparse = false;
    TGltfBounds Bounds;
    std::vector<TGltfDeltaPart> Parts; // per primitive
    int32_t View = -1;                 // dense values, or the sparse values
    int32_t IndicesView = -1;          // sparse indices (unsigned int)
};

struct TGltfTargetPlan {
    int32_t Frame = 0;
    std::string Name;
    TGltfDeltaPlan Position;
    TGltfDeltaPlan Normal;
};

// Measured deltas: a block the measuring threads write every value of, so nothing zeroes it on
// the calling thread first (fresh, its values are unset). A copy copies the values.
class TGltfDeltaBlock {
  public:
    TGltfDeltaBlock() = default;
    TGltfDeltaBlock(const TGltfDeltaBlock& other);
    TGltfDeltaBlock& operator=(const TGltfDeltaBlock& other);
    TGltfDeltaBlock(TGltfDeltaBlock&&) noexcept = default;
    TGltfDeltaBlock& operator=(TGltfDeltaBlock&&) noexcept = default;
    // Room for count values, all unset.
    void SetSizeForOverwrite(std::size_t count);
    Vec3* data() { return data_.get(); }
    const Vec3* data() const { return data_.get(); }
    std::size_t size() const { return size_; }

  private:
    struct Free {
        void operator()(Vec3* p) const;
    };
    std::unique_ptr<Vec3, Free> data_;
    std::size_t size_ = 0;
};

struct TGltfPlan {
    std::string Path;
    bool Binary = false;
    TModernExportOptions Options;

    TVorMeshObject* Base = nullptr;
    TGltfGeometry Geometry;
    std::vector<Vec3> BasePositions; // per glTF vertex, scaled
    std::vector<Vec3> BaseNormals;   // per glTF vertex, unit length
    TGltfBounds BaseBounds;          // of every glTF vertex
    std::vector<TGltfBounds> PrimitiveBounds;
    TGltfTextures Textures;
    std::vector<std::string> ImageFiles;  // .gltf: the file name each image is referenced by
    std::vector<bool> ImageWritten;       // .gltf: written beside the .gltf (else used in place)
    std::vector<TGltfTargetPlan> Targets; // one per key frame, in frame order
    // The POSITION then NORMAL deltas of targets 0 to CachedTargets - 1 as measured, each
    // attribute Geometry.Points.size() values, so they need not be drawn again to be written.
    TGltfDeltaBlock CachedDeltas;
    std::size_t CachedTargets = 0;
    // The animation's keys: per key its time and every target's weight there (KeyTimes.size()
    // rows of Targets.size() weights). The writers store whatever weights these hold.
    std::vector<float> KeyTimes;
    std::vector<float> KeyWeights;

    TGltfBufferLayout Layout;
    int32_t PositionView = -1, NormalView = -1, TexCoordView = -1, IndexView = -1;
    int32_t TimeView = -1, WeightView = -1;
    std::vector<int32_t> ImageViews; // .glb: one per image
    bool ShortIndices = true;        // every primitive's vertices fit unsigned short indices

    // The accessors' numbers, in the order the document lists them: per primitive POSITION,
    // NORMAL, [TEXCOORD_0] and its indices; per target, per primitive POSITION and NORMAL; the
    // key times and the weights. -1 for those the file has not.
    int32_t AccessorsPerPrimitive = 3, FirstTargetAccessor = -1;
    int32_t TimeAccessor = -1, WeightAccessor = -1;

    int32_t PositionAccessor(std::size_t p) const
    {
        return static_cast<int32_t>(p) * AccessorsPerPrimitive;
    }
    int32_t NormalAccessor(std::size_t p) const { return PositionAccessor(p) + 1; }
    int32_t TexCoordAccessor(std::size_t p) const
    {
        return TexCoordView >= 0 ? PositionAccessor(p) + 2 : -1;
    }
    int32_t IndexAccessor(std::size_t p) const
    {
        return PositionAccessor(p) + AccessorsPerPrimitive - 1;
    }
    // Target k's POSITION accessor in primitive p; its NORMAL accessor follows.
    int32_t TargetAccessor(std::size_t k, std::size_t p) const
    {
        return FirstTargetAccessor + 2 * static_cast<int32_t>(k * Geometry.Primitives.size() + p);
    }
};

// Whether a delta is stored at all (a sparse accessor lists only these).
inline bool GltfMoves(const Vec3& d)
{
    return d.x != 0.0f || d.y != 0.0f || d.z != 0.0f;
}

// Fills Targets, KeyTimes and KeyWeights from the frames switched on as key frames (KeyFrame
// 1), in frame order, each target named by ExportFrameName. A frame keeps the number of its
// file: frame f (counted from app.FirstFrame) is keyed at (f + FirstFrame) / fps. The base
// mesh is keyed at time 0 when no key frame is there, and again at the first file's time when
// that is no key frame (the preview draws the base mesh there and blends from it); when the
// last frame is no key frame, a last key at its time holds the last key frame, so the clip
// lasts the whole sequence. No key frame: all empty. With solved weights (app.SolvedWeights())
// every loaded frame is a key with its own row of weights, and the base mesh is keyed at time 0
// when the first file is not there. Throws TVorError when two keys would share a time or a
// time is not finite.
void CollectGltfKeyFrames(const TTarvo_Application& app, TGltfPlan& plan);

// The smoothing normals of the base object, and of each key frame over the base object's
// faces (computed here for an object that has none yet). Throws TVorError naming the key
// frame whose vertex count differs from the base mesh's.
void PrepareGltfNormals(TTarvo_Application& app, TGltfPlan& plan);

// The base mesh's glTF vertices at the unit scale (BasePositions, BaseNormals, the bounds) and
// the index size. Needs Base and Geometry, the base object's normals made (PrepareGltfNormals).
// Throws TVorError when a coordinate does not fit a float.
void PrepareGltfBase(TGltfPlan& plan);

// The images' views (.glb, added to Layout) or file names (.gltf). Needs Textures.
void PlanGltfImages(TGltfPlan& plan, const TVorMesh& model);

// Lays out every buffer view and measures every morph target (the progress runs from 1 to
// the number of targets). The targets are measured in blocks of vertices on the shared thread
// pool; each target's counts and bounds are kept, and the deltas themselves of the first
// targets up to the limit below (CachedDeltas). Needs Base, Geometry, Textures and the
// key frames; step names the current step for the caller's error message. Throws TVorError
// when a key frame cannot be drawn (the first such key frame, at its first bad vertex).
void PlanGltfLayout(TTarvo_Application& app, TGltfPlan& plan, std::string& step);

// The memory the deltas kept from measuring to writing may take, 64 MB unless set; with 0
// every target is drawn twice. Tests use it to reach both ways of writing a target; returns
// the limit it replaces.
std::size_t SetGltfDeltaCacheLimit(std::size_t bytes);

// The deltas of target k's attribute (normal or position) as measured, or an empty span when
// they were not kept.
std::span<const Vec3> GltfCachedDeltas(const TGltfPlan& plan, std::size_t k, bool normal);

// The POSITION deltas of one target against the base for the glTF vertices first to
// first + out.size() - 1. Safe to call from several threads at once. Throws TVorError when
// the key frame cannot be drawn.
void GltfPositionDeltas(const TTarvo_Application& app, const TGltfPlan& plan,
                        const TGltfTargetPlan& target, std::size_t first, std::span<Vec3> out);
// A smoothing normal as glTF stores it: at unit length, and on the side from which the
// faces' corners run counter-clockwise (the outward side of a closed figure), which is the
// opposite of the side the mesh's own normals are on (the preview's convention). A normal
// without a direction points along +z.
Vec3 GltfOutwardNormal(const Vec3& meshNormal);

// The NORMAL deltas of the same vertices (GltfOutwardNormal of the frame's minus the base's). The
// key frame must have been drawn for them before (the plan does): its normals are read without a
// check.
void GltfNormalDeltas(const TTarvo_Application& app, const TGltfPlan& plan,
                      const TGltfTargetPlan& target, std::size_t first, std::span<Vec3> out);
