#include "project/FramePipeline.h"

#include "base/ThreadPool.h"
#include "project/FrameFiles.h"
#include "project/FrameRead.h"

#include "base/VorError.h"
#include "base/VorPath.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <sys/stat.h>

namespace {

// Files that may be read ahead of the one whose turn it is, per thread: enough to keep every
// worker busy while the calling thread stores, bounded so memory stays bounded.
constexpr std::size_t kFilesInFlightPerThread = 2;

bool SameIdentity(const FileIdentity& a, const FileIdentity& b)
{
    return a.valid && b.valid && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
           a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
}

// Before the base mesh is known, a vertex data file announcing more vertices than this is left
// to its turn, which compares the count first: a damaged or hostile count allocates nothing.
constexpr int32_t kLargestUncheckedCount = 1 << 24;

// A worker's read: the frame, or the error its turn would report, or nothing (read at its turn).
// picked is the file the user chose, which a count mismatch names.
void Prepare(const TFrameFile& source, int32_t baseCount, PreparedFrame& out,
             const std::string& picked)
{
    out.readPath = source.path;
    out.identity = IdentityOf(source.path);
    if (!out.identity.valid) return;
    const auto source_ = source.dat ? PreparedFrame::Source::Dat : PreparedFrame::Source::Obj;
    try {
        TFrameVertices read = ReadFrameVertices(source, [&](int32_t count) {
            return baseCount >= 0 ? count == baseCount : count <= kLargestUncheckedCount;
        });
        if (!read.frame) {
            if (baseCount < 0) return; // read at its turn
            throw TVertexCountMismatch(MismatchMessage(picked, read.count, baseCount));
        }
        out.frame = std::move(read.frame);
    } catch (...) {
        // An OBJ file's error is its turn's to report, with the reader's messages in order.
        if (!source.dat) return;
        out.error = std::current_exception();
    }
    out.source = source_;
}

// A point cache's sample. The load compared the cache's point count with the base mesh's
// before it made the pipeline, so there is no count to wait for.
void PrepareSample(const TFrameSource& source, std::size_t i, PreparedFrame& out)
{
    out.readPath = source.PathOf(i);
    out.identity = IdentityOf(out.readPath);
    if (!out.identity.valid) return;
    try {
        out.frame = ReadCacheFrame(source, i);
    } catch (...) {
        out.error = std::current_exception();
    }
    out.source = PreparedFrame::Source::Cache;
}

// The part that needs no base mesh: the file's vertices, read the way its turn would read
// them as things stand now (baseCount: the base mesh's vertex count, -1 while unknown).
void ReadFrame(const TFrameSource& source, std::size_t i, int32_t baseCount, PreparedFrame& out)
{
    if (source.cache) return PrepareSample(source, i, out);
    const std::string& path = source.PathOf(i);
    if (source.kind == TFrameKind::ObjFiles && !FileExists(path)) return;
    Prepare(FrameFileOf(path, source.kind), baseCount, out, path);
}

// The part that waits for the base object: an OBJ frame's data file. A data file that cannot
// be written here is written, and its failure reported, at the frame's turn.
void FinishFrame(PreparedFrame& out)
{
    if (out.error || !out.frame || out.frame->Objects.empty()) return;
    const TVorMeshObject& object = *out.frame->Objects.front();
    if (out.source != PreparedFrame::Source::Obj) return;
    try {
        out.dataFile = std::make_unique<TStagedVertexFile>(object, DatPathFor(out.readPath));
    } catch (...) {
        out.dataFile.reset();
    }
}

} // namespace

FileIdentity IdentityOf(const std::string& path)
{
    FileIdentity id;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return id;
    id.device = info.st_dev;
    id.inode = info.st_ino;
    id.size = info.st_size;
    id.modified = info.st_mtim;
    id.changed = info.st_ctim;
    id.valid = true;
    return id;
}

bool PreparedFrame::Matches(Source wanted, const std::string& path) const
{
    return source == wanted && readPath == path && SameIdentity(identity, IdentityOf(path));
}

struct TFramePipeline::Slot {
    PreparedFrame prepared;
    enum class Stage { Reading, Read, Finishing, Ready };
    Stage stage = Stage::Reading; // under State::mutex
};

// Shared with the tasks. The slots belong to it and are only destroyed on the calling
// thread (the temporary data files they hold are removed then, before the loader returns).
struct TFramePipeline::State {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0; // tasks submitted and not finished, under mutex
    std::atomic<bool> abandoned{false};
    std::atomic<int32_t> baseCount{-1}; // the base object's vertex count once it is set
    TVorMeshObject* base = nullptr;     // under mutex; unchanged once set: data files may go
    std::vector<std::unique_ptr<Slot>> slots;

    void Finish(Slot& slot)
    {
        if (!abandoned.load()) FinishFrame(slot.prepared);
        std::lock_guard lock(mutex);
        slot.stage = Slot::Stage::Ready;
        --running;
        changed.notify_all();
    }
};

TFramePipeline::TFramePipeline(TFrameSource source)
    : source_(std::move(source)), window_(kFilesInFlightPerThread * TThreadPool::ThreadCount()),
      state_(std::make_shared<State>())
{
    state_->slots.resize(source_.FrameCount());
    SubmitUpTo(window_);
}

TFramePipeline::~TFramePipeline()
{
    state_->abandoned.store(true);
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->running == 0; });
    state_->slots.clear();
}

void TFramePipeline::SetBase(TVorMeshObject& base)
{
    std::vector<Slot*> waiting;
    {
        std::lock_guard lock(state_->mutex);
        state_->baseCount.store(base.Vertices.Count());
        state_->base = &base;
        for (std::size_t i = 0; i < submitted_; ++i) {
            Slot* slot = state_->slots[i].get();
            if (slot && slot->stage == Slot::Stage::Read) {
                slot->stage = Slot::Stage::Finishing;
                ++state_->running;
                waiting.push_back(slot);
            }
        }
    }
    for (Slot* slot : waiting)
        TThreadPool::Shared().Submit([state = state_, slot] { state->Finish(*slot); });
}

PreparedFrame TFramePipeline::Take(std::size_t i)
{
    SubmitUpTo(i + window_);
    std::unique_lock lock(state_->mutex);
    Slot& slot = *state_->slots[i];
    state_->changed.wait(lock, [&] { return slot.stage == Slot::Stage::Ready; });
    PreparedFrame prepared = std::move(slot.prepared);
    state_->slots[i].reset();
    return prepared;
}

void TFramePipeline::SubmitUpTo(std::size_t end)
{
    while (submitted_ < source_.FrameCount() && submitted_ < end) {
        auto& owned = state_->slots[submitted_];
        owned = std::make_unique<Slot>();
        Slot* slot = owned.get();
        {
            std::lock_guard lock(state_->mutex);
            ++state_->running;
        }
        // The source outlives the tasks: the destructor waits for every one of them.
        TThreadPool::Shared().Submit([state = state_, slot, source = &source_, i = submitted_] {
            if (!state->abandoned.load())
                ReadFrame(*source, i, state->baseCount.load(), slot->prepared);
            {
                std::lock_guard lock(state->mutex);
                if (state->base == nullptr) { // finished once the base is known
                    slot->stage = Slot::Stage::Read;
                    --state->running;
                    state->changed.notify_all();
                    return;
                }
                slot->stage = Slot::Stage::Finishing;
            }
            state->Finish(*slot);
        });
        ++submitted_;
    }
}
