// The project's solved weights: kept between calls, chosen by command, drawn for the preview.
#include "project/SolvedFrames.h"

#include "base/VorError.h"

#include <algorithm>

namespace {

// What the Gram matrix depends on: the base object and every frame's object (by their stamps,
// which no later object shares) and their vertex lists.
std::vector<uint64_t> GramKeyOf(const TTarvo_Application& app,
                                const std::vector<const TVorMeshObject*>& frames)
{
    const TVorMeshObject* base = app.Model->Objects.front().get();
    const auto listOf = [](const TVorMeshObject& object) {
        // The key takes the list's address, not its contents, so comparing two keys costs no pass
        // over the vertices.
        return static_cast<uint64_t>(reinterpret_cast<std::uintptr_t>(object.Vertices.Data()));
    };
    std::vector<uint64_t> key{base->Stamp, listOf(*base),
                              static_cast<uint64_t>(base->Vertices.Count())};
    // Each frame adds exactly two entries, zeros for a null one, so an entry's place tells its
    // frame: frame i sits at 3 + 2i and 4 + 2i. A frame that goes missing or moves to another
    // index therefore changes the key.
    for (const TVorMeshObject* frame : frames) {
        key.push_back(frame ? frame->Stamp : 0);
        key.push_back(frame ? listOf(*frame) : 0);
    }
    return key;
}

} // namespace

std::vector<const TVorMeshObject*> SolvableFrames(const TTarvo_Application& app)
{
    // One entry per project frame at the same index, so target numbers and the rows of the Gram
    // matrix index this list directly. Without a base object every entry stays null.
    std::vector<const TVorMeshObject*> frames(app.Frames.size(), nullptr);
    if (app.Model->Objects.empty()) return frames;
    const int32_t n = app.Model->Objects.front()->Vertices.Count();
    for (std::size_t i = 0; i < app.Frames.size(); ++i) {
        const TVorMesh* frame = app.Frames[i].get();
        if (!frame || frame->Objects.empty() || !frame->Objects.front()) continue;
        if (frame->Objects.front()->Vertices.Count() != n) continue;
        frames[i] = frame->Objects.front().get();
    }
    return frames;
}

// The caller holds mutex_. This method takes no lock itself because std::mutex is not recursive:
// Weights, already holding it, could not go through Gram.
std::shared_ptr<const solved::TGram> TSolvedCache::GramLocked(const TTarvo_Application& app)
{
    const std::vector<const TVorMeshObject*> frames = SolvableFrames(app);
    std::vector<uint64_t> key = GramKeyOf(app, frames);
    if (!gram_ || key != gramKey_) {
        // A new matrix object replaces the old one instead of overwriting it, so a caller that
        // still holds the earlier pointer keeps reading unchanged sums.
        gram_ = std::make_shared<const solved::TGram>(
            solved::FrameGram(*app.Model->Objects.front(), frames));
        // Stored only after the matrix is built: if FrameGram throws, the old matrix and its key
        // still belong together.
        gramKey_ = std::move(key);
        // The kept weights were solved from the old matrix. Without this reset, unchanged targets
        // and an unchanged limit would make Weights return them.
        weights_.reset();
    }
    return gram_;
}

std::shared_ptr<const solved::TGram> TSolvedCache::Gram(const TTarvo_Application& app)
{
    const std::lock_guard lock(mutex_);
    return GramLocked(app);
}

std::shared_ptr<const solved::TWeightTable> TSolvedCache::Weights(const TTarvo_Application& app)
{
    // Null means there are no solved weights to play. The frame limit is tested here because
    // FrameGram throws above it, and all tests come before the lock, so the other modes never pay
    // for a matrix.
    if (app.Weights != TWeightsMode::Solved || app.Model->Objects.empty() ||
        app.Frames.size() > static_cast<std::size_t>(solved::kMaxFrames))
        return nullptr;
    const std::lock_guard lock(mutex_);
    // Must come before weights_ is looked at below, since it may drop the kept table.
    const std::shared_ptr<const solved::TGram> gram = GramLocked(app);
    std::vector<int32_t> targets = KeyFrameIndices(app);
    const std::vector<const TVorMeshObject*> frames = SolvableFrames(app);
    // A key frame that cannot be solved (missing its object, another vertex count) is no
    // target: the export reports it.
    std::erase_if(targets, [&](int32_t t) { return !frames[static_cast<std::size_t>(t)]; });
    // The targets are compared after the erasing above: key frames 0, 5 and 9 with frame 5 missing
    // count as {0, 9}, so an unsolvable key frame alone causes no new solve.
    if (!weights_ || targets != targets_ || app.MaxActive != maxActive_) {
        weights_ = std::make_shared<const solved::TWeightTable>(
            solved::SolveWeights(*gram, frames, targets, app.MaxActive));
        targets_ = std::move(targets);
        maxActive_ = app.MaxActive;
    }
    return weights_;
}

std::shared_ptr<const solved::TWeightTable> TTarvo_Application::SolvedWeights() const
{
    return solved_->Weights(*this);
}

std::shared_ptr<const solved::TGram> TTarvo_Application::SolvedGram() const
{
    // Gram reads the base object without a test of its own, unlike Weights, which returns null
    // when there is none.
    RequireMesh();
    return solved_->Gram(*this);
}

std::shared_ptr<const solved::TWeightTable>
ChooseSolvedTargetsCommand(TTarvo_Application& app, const solved::TChoiceGoal& goal)
{
    app.RequireMesh();
    app.RequireAllFrames();
    // Needed for the last line too: SolvedWeights returns null in any other mode.
    app.Weights = TWeightsMode::Solved;
    const std::vector<const TVorMeshObject*> frames = SolvableFrames(app);
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (!frames[i])
            throw TVorError("The frame " + std::to_string(i) +
                            " has another vertex count than the base mesh");
    const std::shared_ptr<const solved::TGram> gram = app.SolvedGram();
    // The goal's own MaxActive is replaced by the project's, so the choice measures the frames
    // under the same limit that SolvedWeights solves with afterwards.
    solved::TChoiceGoal full = goal;
    full.MaxActive = app.MaxActive;
    const solved::TWeightTable chosen = solved::ChooseTargets(
        *app.BaseObject(), frames, *gram, full,
        [&app](int32_t done, int32_t total) { app.Host().ReportProgress(done, total); });
    // Every frame goes off first, so earlier key frames do not remain beside the chosen ones.
    for (int32_t i = 0; i < static_cast<int32_t>(app.Frames.size()); ++i)
        app.TurnFrameOff(i);
    for (const int32_t target : chosen.Targets)
        app.TurnFrameOn(target);
    const auto count = static_cast<int>(app.Frames.size());
    // The choice may end well below the most it announced, for example at 7 targets of 40, so the
    // progress is closed here.
    app.Host().ReportProgress(count, count);
    // Solved through the cache instead of returning the chosen table, so later calls find these
    // weights kept.
    return app.SolvedWeights();
}

void EnsureTargetNormals(TTarvo_Application& app, const solved::TWeightTable& table)
{
    TVorMeshObject* base = app.BaseObject();
    try {
        if (!base->VertexFaces) base->BuildVertexFaces();
        if (!base->Normals) base->ComputeNormals(*base);
        for (const int32_t t : table.Targets) {
            TVorMesh* frame = app.Frame(t);
            if (!frame || frame->Objects.empty()) continue;
            TVorMeshObject& object = *frame->Objects.front();
            // A target with another vertex count is passed over, as SolvedFrameLists refuses to
            // draw it anyway.
            if (object.Normals || object.Vertices.Count() != base->Vertices.Count()) continue;
            try {
                object.ComputeNormals(*base);
            } catch (const TVorError&) {
                object.Normals.reset(); // drawn flat; the drawing reports the faulty face
            }
        }
    } catch (const TVorError&) {
        // A failure in the base object ends up here and skips the targets: SolvedFrameLists draws
        // nothing smooth without the base normals. A failure in one target is caught inside the
        // loop, and the others go on.
        base->Normals.reset();
    }
}

bool SolvedFrameLists(const TTarvo_Application& app, const solved::TWeightTable& table, int32_t f,
                      std::vector<Vec3>& positions, std::vector<Vec3>* normals)
{
    const TVorMeshObject& base = *app.BaseObject();
    const auto n = static_cast<std::size_t>(base.Vertices.Count());
    std::vector<const Vec3*> targets;
    std::vector<const Vec3*> targetNormals;
    // One target without normals turns smoothing off for the whole frame: targetNormals would then
    // be shorter than the row, and its entries would no longer match their weights.
    bool smooth = normals && base.Normals && base.Normals->Count() == base.Vertices.Count();
    for (const int32_t t : table.Targets) {
        const TVorMesh* frame = app.Frame(t);
        if (!frame || frame->Objects.empty() ||
            frame->Objects.front()->Vertices.Count() != base.Vertices.Count())
            return false;
        const TVorMeshObject& object = *frame->Objects.front();
        targets.push_back(object.Vertices.Data());
        if (object.Normals && object.Normals->Count() == object.Vertices.Count())
            targetNormals.push_back(object.Normals->Data());
        else
            smooth = false;
    }
    // A row of zeros, one per target, draws the base mesh. With 10 rows, f = 14 plays row 9 and f
    // = -1 plays this one.
    std::vector<float> none(table.Targets.size(), 0.0f);
    std::span<const float> row = none;
    if (f >= 0 && table.Frames > 0) row = table.Row(std::min(f, table.Frames - 1));
    // DrawSolvedList takes the number of vertices from the size of its output, so the list is
    // sized first.
    positions.resize(n);
    solved::DrawSolvedList(base.Vertices.Data(), targets, row, 0, positions);
    if (normals) {
        normals->clear();
        if (smooth) {
            // Normals blend with the same row as the positions and are not brought back to unit
            // length here: (1, 0, 0) and (0, 1, 0) at weight 0.5 give (0.5, 0.5, 0).
            normals->resize(n);
            solved::DrawSolvedList(base.Normals->Data(), targetNormals, row, 0, *normals);
        }
    }
    return true;
}
