#include "project/FramePipeline.h"

#include "base/ThreadPool.h"
#include "project/FrameFiles.h"

#include "base/FileBuffer.h"
#include "base/VorError.h"
#include "base/VorPath.h"
#include "mesh/ObjLineScan.h"
#include "mesh/ObjReader.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <string_view>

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

// Files are read through a small block per worker, kept from file to file: whole-file
// buffers would hold a frame file's size per thread (a figure with faces is 9 MB).
constexpr std::size_t kReadBlock = 256u << 10;

// The reader takes a longer line (a CR before its newline counted here too) in pieces, each of
// which may count as a line of its own; such text is left to the reader at the file's turn.
constexpr std::size_t kLongestLine = obj_text::kLongestWholeLine;

// Lines of text (whole lines, the last one may lack its newline): whether one of them is a
// vertex line, and whether all are short enough for the reader to take each as one line.
struct LineScan {
    bool vertexLine = false;
    bool allShort = true;
};
LineScan ScanLines(std::string_view text)
{
    LineScan scan;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const auto* newline =
            static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* lineEnd = newline != nullptr ? newline : end;
        if (static_cast<std::size_t>(lineEnd - p) > kLongestLine) scan.allShort = false;
        if (lineEnd - p >= 2 && p[0] == 'v' && p[1] == ' ') scan.vertexLine = true;
        p = lineEnd + 1;
    }
    return scan;
}

// The vertices of an OBJ file as the vertices-only reader gives them, read block by block:
// a vertices-only read takes each line on its own, so the text is handed to it in pieces that
// end at a line's end, and only pieces holding a vertex line (the reader reports a piece
// without one). False, with nothing to show for it, when the file cannot be read so or holds
// anything the reader may take otherwise (no vertex at all, a long line, any error): the
// reader then reads it at its turn, with its own messages.
bool ReadObjVertices(const std::string& path, TVorMesh& frame)
{
    thread_local TFileBuffer buffer;
    thread_local std::vector<Vec3> vertices;
    vertices.clear();
    bool usable = true;
    std::string readError;
    try {
        const auto read = buffer.ReadFileInBlocks(
            path, kReadBlock,
            [&](std::string_view text, bool final) -> std::size_t {
                std::size_t used = text.size();
                if (!final) {
                    const std::size_t last = text.rfind('\n');
                    if (last == std::string_view::npos) return 0; // a longer line: more text
                    used = last + 1;
                }
                const std::string_view lines = text.substr(0, used);
                const LineScan scan = ScanLines(lines);
                if (!scan.allShort) usable = false;
                if (!usable || !scan.vertexLine) return used;
                TVorMesh piece;
                ReadObjText(piece, lines, true);
                const TVorVertices& got = piece.Objects.front()->Vertices;
                vertices.insert(vertices.end(), got.Data(), got.Data() + got.Count());
                return used;
            },
            readError);
        usable = usable && read == TFileBuffer::BlockRead::Done;
    } catch (...) {
        usable = false;
    }
    buffer.Shrink(kReadBlock * 4);
    if (!usable || vertices.empty() ||
        vertices.size() >= static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 2))
        return false;
    frame.FileName = path;
    TVorMeshObject& object = *frame.AddObject("Default");
    const auto count = static_cast<int32_t>(vertices.size());
    object.Vertices.SetCountForOverwrite(count);
    std::memcpy(object.Vertices.Data(), vertices.data(), vertices.size() * sizeof(Vec3));
    object.ComputeBounds();
    if (vertices.capacity() > (std::size_t{16} << 20)) vertices = {}; // keep no giant's room
    return true;
}

void PrepareObj(const std::string& path, PreparedFrame& out)
{
    out.readPath = path;
    out.identity = IdentityOf(path);
    if (!out.identity.valid) return;
    auto frame = std::make_unique<TVorMesh>();
    if (!ReadObjVertices(path, *frame)) return; // read at its turn
    out.frame = std::move(frame);
    out.source = PreparedFrame::Source::Obj;
}

void PrepareDat(const std::string& path, PreparedFrame& out)
{
    out.readPath = path;
    out.identity = IdentityOf(path);
    if (!out.identity.valid) return;
    try {
        auto frame = std::make_unique<TVorMesh>();
        frame->AddObject("")->LoadVertices(path);
        out.frame = std::move(frame);
    } catch (...) {
        out.error = std::current_exception();
    }
    out.source = PreparedFrame::Source::Dat;
}

// The part that needs no base mesh: the file's vertices, read the way its turn would read
// them as things stand now.
void ReadFrame(TFramePipeline::Kind kind, const std::string& path, PreparedFrame& out)
{
    if (kind == TFramePipeline::Kind::DatFrames) return PrepareDat(path, out);
    if (!FileExists(path)) return;
    const std::string datPath = DatPathFor(path);
    if (DatIsCurrent(path, datPath))
        PrepareDat(datPath, out);
    else
        PrepareObj(path, out);
}

// The part that needs the base object: the normals over its face lists (when they are built
// and the counts agree; otherwise, and on any error, none, and the calling thread computes
// them, reporting what goes wrong in its order), and an OBJ frame's data file. A data file
// that cannot be written here is written, and its failure reported, at the frame's turn.
void FinishFrame(PreparedFrame& out, TVorMeshObject& base)
{
    if (out.error || !out.frame || out.frame->Objects.empty()) return;
    TVorMeshObject& object = *out.frame->Objects.front();
    const TVorVertexFaces* lists = base.VertexFaces.get();
    if (lists != nullptr && object.Vertices.Count() == base.Vertices.Count() &&
        lists->Count() == base.Vertices.Count()) {
        try {
            object.ComputeNormals(base);
        } catch (...) {
            object.Normals.reset();
        }
    }
    if (out.source != PreparedFrame::Source::Obj) return;
    try {
        out.dataFile = std::make_unique<TStagedVertexFile>(object, DatPathFor(out.readPath));
    } catch (...) {
        out.dataFile.reset();
    }
}

} // namespace

void CompactFrame(TVorMesh& frame)
{
    const TVorMeshObject& read = *frame.Objects.front();
    auto object = std::make_unique<TVorMeshObject>();
    const int32_t n = read.Vertices.Count();
    object->Vertices.SetCountForOverwrite(n);
    if (n > 0)
        std::memcpy(object->Vertices.Data(), read.Vertices.Data(),
                    static_cast<std::size_t>(n) * sizeof(Vec3));
    object->Center = read.Center;
    object->BoundsMin = read.BoundsMin;
    object->BoundsMax = read.BoundsMax;
    object->Name = read.Name;
    frame.Objects.front() = std::move(object);
}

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
    TVorMeshObject* base = nullptr; // under mutex; unchanged once set
    std::vector<std::unique_ptr<Slot>> slots;

    void Finish(Slot& slot)
    {
        if (!abandoned.load()) FinishFrame(slot.prepared, *base);
        std::lock_guard lock(mutex);
        slot.stage = Slot::Stage::Ready;
        --running;
        changed.notify_all();
    }
};

TFramePipeline::TFramePipeline(std::vector<std::string> files, Kind kind)
    : files_(std::move(files)), kind_(kind),
      window_(kFilesInFlightPerThread * TThreadPool::ThreadCount()),
      state_(std::make_shared<State>())
{
    state_->slots.resize(files_.size());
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
    while (submitted_ < files_.size() && submitted_ < end) {
        auto& owned = state_->slots[submitted_];
        owned = std::make_unique<Slot>();
        Slot* slot = owned.get();
        {
            std::lock_guard lock(state_->mutex);
            ++state_->running;
        }
        TThreadPool::Shared().Submit(
            [state = state_, slot, kind = kind_, path = files_[submitted_]] {
                if (!state->abandoned.load()) ReadFrame(kind, path, slot->prepared);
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
