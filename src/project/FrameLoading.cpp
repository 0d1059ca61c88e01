// Frame sequence loading: OBJ frames converted to vertex data files on the way, and vertex
// data files loaded directly; each frame is stored at the number its file name carries.
#include "project/TTarvo_Application.h"

#include "project/FrameFiles.h"
#include "project/ThreadPool.h"

#include "mesh/FileBuffer.h"
#include "mesh/ObjReader.h"
#include "mesh/VorError.h"
#include "mesh/VorPath.h"
#include "mesh/VorText.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include <sys/stat.h>

namespace {

constexpr const char* kMismatch = "The selected morph(s) do not match the base mesh";

void RequireFile(const std::string& path)
{
    if (!FileExists(path)) throw TVorError("The file " + path + " does not exist");
}

// A frame keeps only its positions and normals: the vertex list is copied into a block of
// exactly its size, whatever spare room the reader grew it with.
std::unique_ptr<TVorMeshObject> CompactFrameObject(const TVorMeshObject& read)
{
    auto object = std::make_unique<TVorMeshObject>();
    const int32_t n = read.Vertices.Count();
    object->Vertices.SetCount(n);
    if (n > 0)
        std::memcpy(object->Vertices.Data(), read.Vertices.Data(),
                    static_cast<std::size_t>(n) * sizeof(Vec3));
    object->Center = read.Center;
    object->BoundsMin = read.BoundsMin;
    object->BoundsMax = read.BoundsMax;
    object->Name = read.Name;
    return object;
}

// Files that may be read ahead of the one whose turn it is, per thread: enough to keep every
// worker busy while the calling thread stores, bounded so memory stays bounded.
constexpr std::size_t kFilesInFlightPerThread = 2;

// What identifies the content of a file that was read ahead: if any of it differs when the
// file's turn comes (it was replaced, for instance by the data file an earlier frame wrote),
// the file is read again.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool valid = false;
};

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

bool SameIdentity(const FileIdentity& a, const FileIdentity& b)
{
    return a.valid && b.valid && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
           a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
}

// A file read ahead on a worker: the frame as the loader would have it just before storing,
// or the error reading it gave. Nothing here has been shown, written or stored.
struct PreparedFrame {
    enum class Source { None, Obj, Dat };
    Source source = Source::None; // None: nothing usable, the calling thread reads the file
    std::string readPath;
    FileIdentity identity;
    std::unique_ptr<TVorMesh> frame;
    std::exception_ptr error;

    // Usable for the file at path only if that file is still the one that was read.
    bool Matches(Source wanted, const std::string& path) const
    {
        return source == wanted && readPath == path && SameIdentity(identity, IdentityOf(path));
    }
};

// The OBJ text holds a line starting with "v ": the reader will then find a vertex, so it
// never writes its "no vertices" diagnostic for this file ahead of its turn.
bool HasVertexLine(std::string_view text)
{
    return text.starts_with("v ") || text.find("\nv ") != std::string_view::npos;
}

// Files read by the workers keep their buffers (reused memory is fast), up to this size.
constexpr std::size_t kKeepReadBuffer = 32u << 20;

void PrepareObj(const std::string& path, PreparedFrame& out)
{
    out.readPath = path;
    out.identity = IdentityOf(path);
    if (!out.identity.valid) return;
    thread_local TFileBuffer buffer;
    try {
        if (!buffer.ReadFile(path)) {
            out.error = std::make_exception_ptr(TVorError("The file " + path + " cannot be read"));
        } else if (!HasVertexLine(buffer.Text())) {
            buffer.Shrink(kKeepReadBuffer);
            return; // read at its turn, where the reader's report belongs
        } else {
            auto frame = std::make_unique<TVorMesh>();
            frame->FileName = path;
            ReadObjText(*frame, buffer.Text(), true);
            out.frame = std::move(frame);
        }
    } catch (...) {
        out.error = std::current_exception();
    }
    buffer.Shrink(kKeepReadBuffer);
    if (!SameIdentity(out.identity, IdentityOf(path))) return; // changed while read
    if (out.frame && !out.frame->Objects.empty())
        out.frame->Objects.front() = CompactFrameObject(*out.frame->Objects.front());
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
    if (!SameIdentity(out.identity, IdentityOf(path))) return;
    out.source = PreparedFrame::Source::Dat;
}

// Reads the picked files ahead on the pool's workers, in order, a bounded number at a time.
// Take(i) waits for file i. Files not yet taken when the reader ends are abandoned: those not
// started are skipped, and the destructor waits for those running, so no worker outlives the
// base object it reads.
class ReadAhead {
  public:
    using Prepare = std::function<void(const std::string&, PreparedFrame&)>;

    ReadAhead(const std::vector<std::string>& files, Prepare prepare)
        : files_(files), prepare_(std::move(prepare)),
          window_(kFilesInFlightPerThread * TThreadPool::ThreadCount())
    {
    }
    ~ReadAhead()
    {
        state_->abandoned.store(true);
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [&] { return state_->running == 0; });
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    PreparedFrame Take(std::size_t i)
    {
        while (submitted_ < files_.size() && submitted_ < i + window_)
            SubmitNext();
        Slot& slot = *slots_[i];
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [&] { return slot.ready; });
        PreparedFrame prepared = std::move(slot.prepared);
        slots_[i].reset();
        return prepared;
    }

  private:
    struct Slot {
        PreparedFrame prepared;
        bool ready = false; // under State::mutex
    };
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int running = 0; // submitted and not finished, under mutex
        std::atomic<bool> abandoned{false};
    };

    void SubmitNext()
    {
        auto slot = std::make_shared<Slot>();
        slots_.push_back(slot);
        {
            std::lock_guard lock(state_->mutex);
            ++state_->running;
        }
        TThreadPool::Shared().Submit(
            [state = state_, slot, path = files_[submitted_], prepare = prepare_] {
                if (!state->abandoned.load()) prepare(path, slot->prepared);
                std::lock_guard lock(state->mutex);
                slot->ready = true;
                --state->running;
                state->changed.notify_all();
            });
        ++submitted_;
    }

    const std::vector<std::string>& files_;
    Prepare prepare_;
    std::size_t window_;
    std::size_t submitted_ = 0;
    std::vector<std::shared_ptr<Slot>> slots_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// What the workers may read of the base object: its face lists if they are built already
// (then nothing on the calling thread changes them while the files load).
struct NormalsSource {
    TVorMeshObject* base;
    const TVorVertexFaces* lists;
    int32_t count;
};

NormalsSource NormalsSourceOf(TVorMeshObject& base)
{
    return {&base, base.VertexFaces.get(), base.Vertices.Count()};
}

// Normals over the base object's faces when they can be had without touching the base
// object; otherwise (and on any error) none, and the calling thread computes them itself,
// reporting what goes wrong in its order.
void PrepareNormals(PreparedFrame& out, const NormalsSource& normals)
{
    if (!out.frame || out.frame->Objects.empty()) return;
    TVorMeshObject& object = *out.frame->Objects.front();
    if (normals.lists == nullptr || object.Vertices.Count() != normals.count ||
        normals.lists->Count() != normals.count)
        return;
    try {
        object.ComputeNormals(*normals.base);
    } catch (...) {
        object.Normals.reset();
    }
}

// A frame read at its turn, with the path it is named after: the data file's when that was
// loaded in place of the OBJ file.
struct LoadedFrame {
    std::string path;
    std::unique_ptr<TVorMesh> frame;
};

// The sequential steps of one file at its turn, on the calling thread, taking what the
// worker read when it is still what these steps would read now; every check whose answer may
// have changed since (the file exists, its data file exists) is asked again here. An empty
// PreparedFrame makes them read the file themselves.
LoadedFrame LoadPreparedDatFrame(const std::string& path, PreparedFrame prepared)
{
    RequireFile(path);
    if (prepared.Matches(PreparedFrame::Source::Dat, path)) {
        if (prepared.error) std::rethrow_exception(prepared.error);
        return {path, std::move(prepared.frame)};
    }
    auto frame = std::make_unique<TVorMesh>();
    frame->AddObject("")->LoadVertices(path);
    return {path, std::move(frame)};
}

LoadedFrame ConvertPreparedObjFrame(const std::string& path, PreparedFrame prepared)
{
    RequireFile(path);
    const std::string datPath = DatPathFor(path);
    // The data file caches its OBJ file: an older one is from an earlier take.
    if (DatIsCurrent(path, datPath)) return LoadPreparedDatFrame(datPath, std::move(prepared));
    std::unique_ptr<TVorMesh> frame;
    const bool ready = prepared.Matches(PreparedFrame::Source::Obj, path);
    if (ready) {
        if (prepared.error) std::rethrow_exception(prepared.error);
        frame = std::move(prepared.frame); // compacted already
    } else {
        frame = std::make_unique<TVorMesh>();
    }
    if ((!ready && !frame->LoadObj(path, true)) || frame->Objects.empty())
        throw TVorError("The file " + path + " cannot be read");
    // Written before the count is compared: a refused frame still leaves its data file.
    frame->Objects.front()->SaveVertices(datPath);
    if (!ready) frame->Objects.front() = CompactFrameObject(*frame->Objects.front());
    return {path, std::move(frame)};
}

// Takes the files in order, one progress step each. With more than one thread and file,
// prepare reads each file ahead on the pool and finish gets what it read; otherwise finish
// gets an empty PreparedFrame and reads the file itself.
void LoadInOrder(TTarvoHost& host, const std::vector<std::string>& files,
                 const ReadAhead::Prepare& prepare,
                 const std::function<void(const std::string&, PreparedFrame)>& finish)
{
    host.SetProgressRange(0, static_cast<int>(files.size()));
    {
        std::optional<ReadAhead> ahead;
        if (TThreadPool::ThreadCount() > 1 && files.size() > 1) ahead.emplace(files, prepare);
        for (std::size_t i = 0; i < files.size(); ++i) {
            host.SetProgressPosition(static_cast<int>(i));
            host.RepaintNow();
            finish(files[i], ahead ? ahead->Take(i) : PreparedFrame{});
        }
    }
    host.SetProgressPosition(0);
}

} // namespace

namespace {

// Marks the span of one list load, so that StoreFrame reports the numbers stored twice.
class LoadTracking {
  public:
    LoadTracking(bool& tracking, std::vector<bool>& stored) : tracking_(tracking), stored_(stored)
    {
        tracking_ = true;
        stored_.clear();
    }
    ~LoadTracking()
    {
        tracking_ = false;
        stored_.clear();
        stored_.shrink_to_fit();
    }
    LoadTracking(const LoadTracking&) = delete;
    LoadTracking& operator=(const LoadTracking&) = delete;

  private:
    bool& tracking_;
    std::vector<bool>& stored_;
};

} // namespace

void TTarvo_Application::ConvertObjFrames(const std::vector<std::string>& files)
{
    ReplacedFrames.clear();
    RequireMeshWithNotice();
    const LoadTracking tracking(trackingLoad_, storedInLoad_);
    const NormalsSource normals = NormalsSourceOf(*BaseObject());
    LoadInOrder(
        host_, files,
        [normals](const std::string& path, PreparedFrame& out) {
            if (!FileExists(path)) return;
            const std::string datPath = DatPathFor(path);
            if (DatIsCurrent(path, datPath))
                PrepareDat(datPath, out);
            else
                PrepareObj(path, out);
            PrepareNormals(out, normals);
        },
        [this](const std::string& path, PreparedFrame prepared) {
            LoadedFrame loaded = ConvertPreparedObjFrame(path, std::move(prepared));
            StoreFrame(loaded.path, std::move(loaded.frame));
        });
    host_.NoteMessage("Note...",
                      "The OBJ files that you selected have been converted to small DAT files. "
                      "You may discard the OBJ files, leaving only one (for your base mesh) when "
                      "you see fit.");
}

void TTarvo_Application::LoadDatFrames(const std::vector<std::string>& files)
{
    ReplacedFrames.clear();
    RequireMeshWithNotice();
    const LoadTracking tracking(trackingLoad_, storedInLoad_);
    const NormalsSource normals = NormalsSourceOf(*BaseObject());
    LoadInOrder(
        host_, files,
        [normals](const std::string& path, PreparedFrame& out) {
            PrepareDat(path, out);
            PrepareNormals(out, normals);
        },
        [this](const std::string& path, PreparedFrame prepared) {
            LoadedFrame loaded = LoadPreparedDatFrame(path, std::move(prepared));
            StoreFrame(loaded.path, std::move(loaded.frame));
        });
}

void TTarvo_Application::ConvertObjFrame(const std::string& path)
{
    LoadedFrame loaded = ConvertPreparedObjFrame(path, PreparedFrame{});
    StoreFrame(loaded.path, std::move(loaded.frame));
}

void TTarvo_Application::LoadDatFrame(const std::string& path)
{
    LoadedFrame loaded = LoadPreparedDatFrame(path, PreparedFrame{});
    StoreFrame(loaded.path, std::move(loaded.frame));
}

// The common end of both loaders: compare the vertex count, compute the normals over the base
// object's faces, name the frame and store it at its number.
void TTarvo_Application::StoreFrame(const std::string& path, std::unique_ptr<TVorMesh> frame)
{
    TVorMeshObject& base = *BaseObject();
    TVorMeshObject& object = *frame->Objects.front();
    if (object.Vertices.Count() != base.Vertices.Count()) throw TVorError(kMismatch);
    if (!base.VertexFaces) base.BuildVertexFaces(); // the frame must not build its own
    // Frames read ahead come with their normals, computed from the same face lists.
    if (!object.Normals || object.Normals->Count() != object.Vertices.Count())
        object.ComputeNormals(base);
    object.FreeVertexFaces();
    NameFrame(path, *frame);
    frame->SourcePath = path;
    const auto position = static_cast<std::size_t>(frame->FrameNumber);
    if (Frames.size() < position + 1) Frames.resize(position + 1);
    if (trackingLoad_) {
        if (storedInLoad_.size() < position + 1) storedInLoad_.resize(position + 1);
        if (storedInLoad_[position] && Frames[position])
            ReplacedFrames.push_back({Frames[position]->SourcePath, path, frame->FrameNumber});
        storedInLoad_[position] = true;
    }
    Frames[position] = std::move(frame);
}

void TTarvo_Application::NameFrame(const std::string& path, TVorMesh& frame)
{
    if (frame.Objects.empty()) throw TVorError("There are no Mesh Objects in " + path);
    const FrameFileName parts = ParseFrameFileName(path);
    if (parts.number < 0)
        throw TVorError("The frame number " + parts.numberText + " of the file " + path +
                        " is negative; frame numbers start at 0");
    if (parts.number < FirstFrame)
        throw TVorError("The frame number " + parts.numberText + " of the file " + path +
                        " is below the first frame " + std::to_string(FirstFrame));
    const int64_t counted = parts.number - FirstFrame;
    if (counted > kMaxFrameNumber)
        throw TVorError("The frame number " + parts.numberText + " of the file " + path +
                        " is too large; frame numbers go up to " +
                        std::to_string(int64_t{kMaxFrameNumber} + FirstFrame));
    frame.FileName = FitField(parts.bareName);
    frame.FrameNumber = static_cast<int32_t>(counted);
    frame.FrameName = FitField(AnimationName + "_" + parts.numberText);
    frame.Objects.front()->Name = frame.FrameName;
}
