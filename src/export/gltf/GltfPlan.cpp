/*
 * Works out what a glTF export needs to know before its data is written: morph targets and
 * animation keys, normals, buffer views, accessor numbers, and the bounds and moved vertices of
 * each target. The steps pass their results on through one TGltfPlan. CollectGltfKeyFrames
 * supplies the targets, and PrepareGltfNormals has to run before PlanGltfLayout, which reads the
 * normals of the base and of the key frames. PlanGltfLayout reserves the views of known size
 * first, then measures the targets on the thread pool and adds their views last. Deltas computed
 * while measuring are kept up to a memory limit, and GltfCachedDeltas hands them out.
 */
#include "export/gltf/GltfPlan.h"

#include "base/ThreadPool.h"
#include "base/VorError.h"
#include "export/gltf/GltfTextureFiles.h"
#include "project/DrawnFrame.h"
#include "project/FirstFrame.h"
#include "project/FrameNames.h"
#include "project/SolvedWeights.h"
#include "project/TTarvo_Application.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <new>

namespace {

// glTF stores float32 coordinates; a unit scale (or an OBJ value) that overflows them would
// make an invalid file.
void RequireFinite(const TGltfBounds& bounds, const TGltfPlan& plan, const std::string& what)
{
    // A coordinate that overflows to infinity ends up in one of the bounds, so these six values
    // stand for all the vertices.
    for (const float value :
         {bounds.Min.x, bounds.Min.y, bounds.Min.z, bounds.Max.x, bounds.Max.y, bounds.Max.z})
        if (!std::isfinite(value))
            throw TVorError("The coordinates of the " + what +
                            " do not fit in a 32-bit float at the unit scale " +
                            std::to_string(plan.Options.UnitScale));
}

// A target's attribute laid out from its measured count of moved vertices.
void PlanDelta(std::size_t count, TGltfBufferLayout& layout, TGltfDeltaPlan& plan)
{
    // Bytes are reserved per float32 triple. With 10 moved vertices out of 1000, sparse storage
    // takes 40 bytes of indices and 120 of deltas, where the dense form takes 12000. A target that
    // moves nothing gets no view at all.
    plan.Sparse = GltfStoresSparse(plan.Moved, count);
    if (plan.Moved == 0) return;
    if (plan.Sparse) {
        plan.IndicesView = layout.Add(plan.Moved * 4, 0);
        plan.View = layout.Add(plan.Moved * 12, 0);
    } else {
        plan.View = layout.Add(count * 12, kGltfArrayBuffer, 12);
    }
}

// Adds to what the part already holds, so a block can be measured in several steps. Deltas that do
// not count as moved still enter the bounds.
void Measure(std::span<const Vec3> deltas, TGltfDeltaPart& part)
{
    for (const Vec3& d : deltas) {
        part.Bounds.Add(d);
        if (GltfMoves(d)) ++part.Moved;
    }
}

// A later part merged into the whole: the same bounds as adding the part's values one by one
// (a NaN never enters bounds, and of equal values such as 0 and -0 the first one stays).
void Merge(const TGltfDeltaPart& part, TGltfDeltaPart& whole)
{
    Vec3& min = whole.Bounds.Min;
    Vec3& max = whole.Bounds.Max;
    const Vec3& partMin = part.Bounds.Min;
    const Vec3& partMax = part.Bounds.Max;
    min = {std::min(min.x, partMin.x), std::min(min.y, partMin.y), std::min(min.z, partMin.z)};
    max = {std::max(max.x, partMax.x), std::max(max.y, partMax.y), std::max(max.z, partMax.z)};
    whole.Moved += part.Moved;
}

// Each block counts twice: for its primitive's part and for the whole target, whose total decides
// between sparse and dense storage.
void MergeInto(const TGltfDeltaPart& part, std::size_t primitive, TGltfDeltaPlan& plan)
{
    Merge(part, plan.Parts[primitive]);
    TGltfDeltaPart whole{plan.Moved, plan.Bounds};
    Merge(part, whole);
    plan.Moved = whole.Moved;
    plan.Bounds = whole.Bounds;
}

// One block of one target's vertices (never across a primitive's end), measured on a worker
// thread.
struct TBlockMeasure {
    TGltfDeltaPart Position, Normal;
    // Kept per block, so that the calling thread can rethrow errors in a fixed order after all the
    // workers are done.
    std::exception_ptr Error;
};

// Where a block of every target lies: its primitive and its glTF vertices.
struct TBlockPlace {
    // Last is one past the block's final vertex.
    std::size_t Primitive = 0, First = 0, Last = 0;
};

constexpr std::size_t kMeasureBlock = 16384; // vertices per block of work
// At 12 bytes a vertex this is 6 KB of stack; a full block takes 32 such steps.
constexpr std::size_t kMeasureStep = 512;    // vertices drawn at a time, on the stack

// 64 MiB unless SetGltfDeltaCacheLimit changes it.
std::atomic<std::size_t> g_deltaCacheBytes{std::size_t{64} << 20};

std::vector<TBlockPlace> BlockPlaces(const TGltfGeometry& geometry)
{
    std::vector<TBlockPlace> places;
    for (std::size_t p = 0; p < geometry.Primitives.size(); ++p) {
        const TGltfPrimitive& primitive = geometry.Primitives[p];
        const std::size_t end = primitive.FirstVertex + primitive.VertexCount;
        // A primitive of 40000 vertices starting at 0 gives the blocks 0 to 16384, 16384 to 32768
        // and 32768 to 40000; one without vertices gives none.
        for (std::size_t first = primitive.FirstVertex; first < end; first += kMeasureBlock)
            places.push_back({p, first, std::min(first + kMeasureBlock, end)});
    }
    return places;
}

} // namespace

// The block comes from malloc in SetSizeForOverwrite, so it must go back through free, not delete.
void TGltfDeltaBlock::Free::operator()(Vec3* p) const
{
    std::free(p);
}

TGltfDeltaBlock::TGltfDeltaBlock(const TGltfDeltaBlock& other)
{
    *this = other;
}

TGltfDeltaBlock& TGltfDeltaBlock::operator=(const TGltfDeltaBlock& other)
{
    // Without this test SetSizeForOverwrite would free the very values about to be copied.
    if (this == &other) return *this;
    SetSizeForOverwrite(other.size_);
    if (size_ > 0) std::memcpy(data_.get(), other.data_.get(), size_ * sizeof(Vec3));
    return *this;
}

// Leaves the values unset: the caller must write each one before reading it. The old block is
// dropped and the size set to 0 first, so a failed allocation leaves an empty block rather than a
// size without data.
void TGltfDeltaBlock::SetSizeForOverwrite(std::size_t count)
{
    data_.reset();
    size_ = 0;
    if (count == 0) return;
    // The byte count below would wrap around for a larger count and allocate too little.
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(Vec3)) throw std::bad_alloc();
    // Vec3 is an aggregate: the block holds its values as soon as they are written.
    void* block = std::malloc(count * sizeof(Vec3));
    if (block == nullptr) throw std::bad_alloc();
    data_.reset(static_cast<Vec3*>(block));
    size_ = count;
}

namespace {

void MeasureTargets(TTarvo_Application& app, TGltfPlan& plan)
{
    const std::size_t count = plan.Geometry.Points.size();
    // Without vertices there is nothing to measure, and the cache division below would divide by
    // zero.
    if (count == 0) return;
    const std::vector<TBlockPlace> places = BlockPlaces(plan.Geometry);
    const std::size_t perTarget = places.size();
    // A cached target takes two Vec3 per vertex, one for position and one for normal. With 100000
    // vertices that is 2400000 bytes, so 64 MiB hold the first 27 targets; the deltas of the
    // others are measured and dropped.
    plan.CachedTargets =
        std::min(plan.Targets.size(), g_deltaCacheBytes.load() / (2 * count * sizeof(Vec3)));
    plan.CachedDeltas.SetSizeForOverwrite(plan.CachedTargets * 2 * count);
    std::vector<TBlockMeasure> blocks(plan.Targets.size() * perTarget);
    TThreadPool::Shared().ParallelFor(blocks.size(), [&](std::size_t b) {
        TBlockMeasure& block = blocks[b];
        // Blocks are numbered target by target: with 3 places per target, block 7 is place 1 of
        // target 2.
        const std::size_t k = b / perTarget;
        const TGltfTargetPlan& target = plan.Targets[k];
        const TBlockPlace& place = places[b % perTarget];
        try {
            std::array<Vec3, kMeasureStep> deltas;
            for (std::size_t at = place.First; at < place.Last; at += kMeasureStep) {
                const std::size_t n = std::min(kMeasureStep, place.Last - at);
                const bool cached = k < plan.CachedTargets;
                // A cached target k keeps its positions from 2 * k * count and its normals count
                // values later. Blocks cover separate vertex ranges, so the threads write here
                // without a lock.
                Vec3* const positions =
                    cached ? plan.CachedDeltas.data() + 2 * k * count + at : deltas.data();
                Vec3* const normals = cached ? positions + count : deltas.data();
                GltfPositionDeltas(app, plan, target, at, std::span(positions, n));
                // Must come before the normals: for an uncached target both use the same stack
                // buffer, and the normals overwrite the positions.
                Measure(std::span(positions, n), block.Position);
                GltfNormalDeltas(app, plan, target, at, std::span(normals, n));
                Measure(std::span(normals, n), block.Normal);
            }
        } catch (...) {
            block.Error = std::current_exception();
        }
    });
    // In target order, as one pass over the targets would meet them: the first failure wins.
    const std::size_t primitives = plan.Geometry.Primitives.size();
    for (std::size_t k = 0; k < plan.Targets.size(); ++k) {
        TGltfTargetPlan& target = plan.Targets[k];
        // MergeInto indexes Parts by primitive, so the entries have to exist before the first
        // merge.
        target.Position.Parts.assign(primitives, {});
        target.Normal.Parts.assign(primitives, {});
        for (std::size_t b = k * perTarget; b < (k + 1) * perTarget; ++b) {
            if (blocks[b].Error) std::rethrow_exception(blocks[b].Error);
            const std::size_t primitive = places[b % perTarget].Primitive;
            MergeInto(blocks[b].Position, primitive, target.Position);
            MergeInto(blocks[b].Normal, primitive, target.Normal);
        }
        // Storage can only be chosen once all of the target's blocks are merged. Running this loop
        // on one thread also keeps the order of the views independent of how the work was spread.
        PlanDelta(count, plan.Layout, target.Position);
        PlanDelta(count, plan.Layout, target.Normal);
        RequireFinite(target.Position.Bounds, plan, "key frame " + target.Name);
        app.Host().SetProgressPosition(static_cast<int>(k + 1));
    }
}

// Numbers run through the primitives' base accessors, then two per target and primitive, then time
// and weights. With 2 primitives, texture coordinates and 3 targets, the base takes 0 to 7, the
// targets 8 to 19, time is 20 and weights 21. TexCoordView has to be settled before this is
// called.
void NumberAccessors(TGltfPlan& plan)
{
    const auto primitives = static_cast<int32_t>(plan.Geometry.Primitives.size());
    plan.AccessorsPerPrimitive = plan.TexCoordView >= 0 ? 4 : 3;
    int32_t next = primitives * plan.AccessorsPerPrimitive;
    if (plan.Targets.empty()) return;
    plan.FirstTargetAccessor = next;
    next += 2 * static_cast<int32_t>(plan.Targets.size()) * primitives;
    plan.TimeAccessor = next++;
    plan.WeightAccessor = next;
}

void PlanImages(TGltfPlan& plan, const TVorMesh& model)
{
    // A binary file holds the images in its own buffer, so each gets a view in the order of
    // Textures.Images; otherwise each gets a file name under the same index.
    if (plan.Binary) {
        for (const TGltfImage& image : plan.Textures.Images)
            plan.ImageViews.push_back(plan.Layout.Add(image.Bytes.size(), 0));
        return;
    }
    // Names fixed from the materials alone, as the export's list of outputs has them.
    const std::vector<TGltfTextureFile> files = PlanGltfTextureFiles(model, plan.Path);
    const std::size_t count = plan.Textures.Images.size();
    plan.ImageFiles.assign(count, {});
    plan.ImageWritten.assign(count, true);
    for (std::size_t i = 0; i < count; ++i) {
        // The planned files are listed by material, not by image, so each image finds its own
        // through the key of its source path.
        const std::string key = TextureFileKey(plan.Textures.Images[i].SourcePath);
        const auto file = std::find_if(files.begin(), files.end(),
                                       [&key](const TGltfTextureFile& f) { return f.Key == key; });
        if (file == files.end())
            throw TVorError("The texture file " + plan.Textures.Images[i].SourcePath +
                            " has no place in the export");
        plan.ImageFiles[i] = file->File;
        plan.ImageWritten[i] = file->Copied;
    }
}

} // namespace

// Targets are collected in ascending frame order, and the keys below rely on it. KeyWeights holds
// one row per key with one weight per target, so each key adds exactly that many values.
void CollectGltfKeyFrames(const TTarvo_Application& app, TGltfPlan& plan)
{
    for (std::size_t i = 0; i < app.Frames.size(); ++i) {
        const TVorMesh* frame = app.Frames[i].get();
        if (!frame || frame->KeyFrame != 1) continue;
        TGltfTargetPlan target;
        target.Frame = static_cast<int32_t>(i);
        target.Name = ExportFrameName(app, *frame);
        plan.Targets.push_back(std::move(target));
    }
    if (plan.Targets.empty()) return;
    const int64_t firstFile = app.FirstFrame;
    const int64_t lastFile = LastFrameNumber(app);
    const std::size_t targets = plan.Targets.size();
    // A key shows one target whole (-1: the base mesh, every weight 0).
    const auto addKey = [&plan, targets](int64_t file, int32_t target, const std::string& what) {
        // Divided as double and only then rounded to float. Frames far along can still round to
        // the same float, which the check below catches.
        const float time = static_cast<float>(static_cast<double>(file) / plan.Options.Fps);
        // glTF needs finite key times that strictly increase.
        if (!std::isfinite(time) || (!plan.KeyTimes.empty() && !(time > plan.KeyTimes.back())))
            throw TVorError("The " + what + " (frame " + std::to_string(file) +
                            ") has no time of its own at " + std::to_string(plan.Options.Fps) +
                            " frames per second");
        plan.KeyTimes.push_back(time);
        // With three targets, a key for target 1 adds the row 0, 1, 0.
        for (std::size_t k = 0; k < targets; ++k)
            plan.KeyWeights.push_back(static_cast<int32_t>(k) == target ? 1.0f : 0.0f);
    };
    if (const auto table = app.SolvedWeights()) {
        std::vector<int32_t> frames;
        for (const TGltfTargetPlan& target : plan.Targets)
            frames.push_back(target.Frame);
        // The table's rows hold one weight per target, so its target list must match this one in
        // both members and order, or weights would go to the wrong shapes.
        if (frames != table->Targets)
            throw TVorError("A key frame cannot be solved for: its vertex count differs from the "
                            "base mesh's");
        // Starts the animation at time 0 with the base mesh when the first frame comes later.
        if (firstFile != 0) addKey(0, -1, "base mesh's key");
        for (std::size_t f = 0; f < app.Frames.size(); ++f) {
            if (!app.Frames[f]) continue; // a LINEAR track plays the frames around it there
            addKey(firstFile + static_cast<int64_t>(f), -1, "frame");
            const std::span<const float> row = table->Row(static_cast<int32_t>(f));
            // addKey has just appended a row of zeros; the solved weights replace it, starting
            // that many values before the end.
            std::copy(row.begin(), row.end(),
                      plan.KeyWeights.end() - static_cast<std::ptrdiff_t>(targets));
        }
        return;
    }
    const int64_t firstKey = firstFile + plan.Targets.front().Frame;
    // With FirstFrame 10 and the first key frame at index 5, the base mesh gets keys at 0 and 10
    // and the target follows at 15. With FirstFrame 0 there is one base key at 0, and a key frame
    // at 0 needs none.
    if (firstKey != 0) addKey(0, -1, "base mesh's key");
    if (firstKey != firstFile && firstFile != 0) addKey(firstFile, -1, "base mesh's key");
    for (std::size_t k = 0; k < plan.Targets.size(); ++k)
        addKey(firstFile + plan.Targets[k].Frame, static_cast<int32_t>(k),
               "key frame " + plan.Targets[k].Name);
    // Holds the last target until the final frame, so the animation lasts as long as the sequence.
    if (firstFile + plan.Targets.back().Frame != lastFile)
        addKey(lastFile, static_cast<int32_t>(plan.Targets.size()) - 1, "last frame's key");
}

void PrepareGltfNormals(TTarvo_Application& app, TGltfPlan& plan)
{
    TVorMeshObject& base = *plan.Base;
    // Normals whose count differs from the vertices are out of step with them and are computed
    // again, as missing ones are.
    if (!base.Normals || base.Normals->Count() != base.Vertices.Count()) base.ComputeNormals(base);
    // The checks in target order, then the frames that need normals side by side, one frame
    // per thread (each frame's own passes then share the pool).
    std::vector<TVorMeshObject*> missing;
    for (const TGltfTargetPlan& target : plan.Targets) {
        TVorMesh* frame = app.Frames[static_cast<std::size_t>(target.Frame)].get();
        if (frame->Objects.empty()) continue; // the drawing of the frame reports it
        TVorMeshObject& object = *frame->Objects.front();
        if (object.Normals && object.Normals->Count() == object.Vertices.Count()) continue;
        if (object.Vertices.Count() != base.Vertices.Count())
            throw TVorError("The key frame " + target.Name + " has " +
                            std::to_string(object.Vertices.Count()) + " vertices, the base mesh " +
                            std::to_string(base.Vertices.Count()));
        // An object listed twice would be computed by two threads at the same time.
        if (std::find(missing.begin(), missing.end(), &object) == missing.end())
            missing.push_back(&object);
    }
    if (missing.empty()) return;
    // Built before the threads start, because they all receive the same base.
    if (!base.VertexFaces) base.BuildVertexFaces();
    std::vector<std::exception_ptr> errors(missing.size());
    TThreadPool::Shared().ParallelFor(missing.size(), [&](std::size_t k) {
        try {
            missing[k]->ComputeNormals(base);
        } catch (...) {
            errors[k] = std::current_exception();
        }
    });
    // The first error in list order is thrown, whichever thread failed first.
    for (const std::exception_ptr& error : errors)
        if (error) std::rethrow_exception(error);
}

// Turns the mesh normal around and scales it to unit length, as glTF requires: (3, 0, -4) becomes
// (-0.6, 0, 0.8).
Vec3 GltfOutwardNormal(const Vec3& meshNormal)
{
    const Vec3 n{-meshNormal.x, -meshNormal.y, -meshNormal.z};
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // Written as a negated comparison so that a NaN length also takes the fallback, a valid unit
    // vector, instead of being divided by.
    if (!(length > 0.0f) || !std::isfinite(length)) return {0.0f, 0.0f, 1.0f};
    return {n.x / length, n.y / length, n.z / length};
}

// Returns the previous limit so that a caller can restore it. The limit is read when targets are
// measured, so a plan already measured keeps its cache.
std::size_t SetGltfDeltaCacheLimit(std::size_t bytes)
{
    return g_deltaCacheBytes.exchange(bytes);
}

// An empty span means the target is not cached and its deltas have to be computed. Otherwise the
// normals of target 2 start at (2 * 2 + 1) * count.
std::span<const Vec3> GltfCachedDeltas(const TGltfPlan& plan, std::size_t k, bool normal)
{
    if (k >= plan.CachedTargets) return {};
    const std::size_t count = plan.Geometry.Points.size();
    return {plan.CachedDeltas.data() + (2 * k + (normal ? 1 : 0)) * count, count};
}

// The range starts at glTF vertex first and is as long as out, which receives the frame's scaled
// positions and is then reduced in place by the base. BasePositions must be filled by then, at the
// same scale.
void GltfPositionDeltas(const TTarvo_Application& app, const TGltfPlan& plan,
                        const TGltfTargetPlan& target, std::size_t first, std::span<Vec3> out)
{
    const std::span<const int32_t> points(plan.Geometry.Points.data() + first, out.size());
    DrawnFrameVertices(app, target.Frame, points, plan.Options.UnitScale, out);
    const Vec3* base = plan.BasePositions.data() + first;
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = {out[i].x - base[i].x, out[i].y - base[i].y, out[i].z - base[i].z};
}

// Subtracts two unit normals, so the result is a difference and not itself of unit length. Needs
// BaseNormals filled and the frame's normals computed by PrepareGltfNormals.
void GltfNormalDeltas(const TTarvo_Application& app, const TGltfPlan& plan,
                      const TGltfTargetPlan& target, std::size_t first, std::span<Vec3> out)
{
    const TVorMeshObject& object =
        *app.Frames[static_cast<std::size_t>(target.Frame)]->Objects.front();
    const Vec3* frameNormals = object.Normals->Data();
    const int32_t* points = plan.Geometry.Points.data() + first;
    const Vec3* base = plan.BaseNormals.data() + first;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const Vec3 n = GltfOutwardNormal(frameNormals[points[i]]);
        out[i] = {n.x - base[i].x, n.y - base[i].y, n.z - base[i].z};
    }
}

void PrepareGltfBase(TGltfPlan& plan)
{
    const TGltfGeometry& geometry = plan.Geometry;
    const std::size_t count = geometry.Points.size();
    plan.BasePositions.resize(count);
    plan.BaseNormals.resize(count);
    const Vec3* positions = plan.Base->Vertices.Data();
    const Vec3* normals = plan.Base->Normals->Data();
    const float scale = plan.Options.UnitScale;
    plan.PrimitiveBounds.assign(geometry.Primitives.size(), {});
    std::size_t largest = 0;
    for (std::size_t p = 0; p < geometry.Primitives.size(); ++p) {
        const TGltfPrimitive& primitive = geometry.Primitives[p];
        largest = std::max(largest, primitive.VertexCount);
        for (std::size_t i = primitive.FirstVertex;
             i < primitive.FirstVertex + primitive.VertexCount; ++i) {
            // Points maps each glTF vertex to its mesh vertex, so the copies of a split vertex get
            // identical positions and normals.
            const Vec3 v = positions[geometry.Points[i]];
            plan.BasePositions[i] = {v.x * scale, v.y * scale, v.z * scale};
            plan.PrimitiveBounds[p].Add(plan.BasePositions[i]);
            plan.BaseBounds.Add(plan.BasePositions[i]);
            plan.BaseNormals[i] = GltfOutwardNormal(normals[geometry.Points[i]]);
        }
    }
    RequireFinite(plan.BaseBounds, plan, "base mesh");
    // Indices count from each primitive's first vertex, so the largest primitive decides, not the
    // total. With 65535 vertices the highest index is 65534, which still fits.
    plan.ShortIndices = largest <= 65535; // 65535 itself is the primitive restart value
}

// PlanGltfLayout plans the images itself, so calling both on one plan would add a binary file's
// image views twice.
void PlanGltfImages(TGltfPlan& plan, const TVorMesh& model)
{
    PlanImages(plan, model);
}

void PlanGltfLayout(TTarvo_Application& app, TGltfPlan& plan, std::string& step)
{
    const TGltfGeometry& geometry = plan.Geometry;
    TGltfBufferLayout& layout = plan.Layout;
    const std::size_t count = geometry.Points.size();
    // Comes first because it sets ShortIndices, which sizes the index view, and the base values
    // the deltas are taken from.
    PrepareGltfBase(plan);
    plan.PositionView = layout.Add(count * 12, kGltfArrayBuffer, 12);
    plan.NormalView = layout.Add(count * 12, kGltfArrayBuffer, 12);
    if (!geometry.TexVertices.empty())
        plan.TexCoordView = layout.Add(count * 8, kGltfArrayBuffer, 8);
    plan.IndexView =
        layout.Add(geometry.Indices.size() * (plan.ShortIndices ? 2 : 4), kGltfElementArrayBuffer);
    PlanImages(plan, *app.Model);
    NumberAccessors(plan);
    if (!plan.Targets.empty()) {
        plan.TimeView = layout.Add(plan.KeyTimes.size() * 4, 0);
        plan.WeightView = layout.Add(plan.KeyWeights.size() * 4, 0);
    }

    // The caller's step text changes here, so an error thrown while measuring can be told from one
    // in the layout.
    step = "measuring the morph targets";
    // Comes last because the size of a target's views is only known once its moved vertices are
    // counted.
    MeasureTargets(app, plan);
}
