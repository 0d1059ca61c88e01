// Frame sequence loading: OBJ frames converted to vertex data files on the way, and vertex
// data files loaded directly; each frame is stored at the number its source gives it.
#include "project/TTarvo_Application.h"

#include "base/ThreadPool.h"
#include "project/FirstFrame.h"
#include "project/FrameFiles.h"
#include "project/FrameNames.h"
#include "project/FramePipeline.h"
#include "project/FrameRead.h"
#include "project/FrameSource.h"

#include "base/InputFile.h"
#include "base/VorError.h"
#include "base/VorPath.h"
#include "mesh/VorText.h"
#include "project/TarvoHost.h"

#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <vector>

#include <unistd.h>

namespace {

void RequireInput(const std::string& path)
{
    if (const std::string error = InputFileError(path); !error.empty()) throw TVorError(error);
}

// The base object's vertex count, asked only when a file's turn needs it.
using BaseCount = std::function<int32_t()>;

// A frame read at its turn, with the path it is named after: the data file's when that was
// loaded in place of the OBJ file.
struct LoadedFrame {
    std::string path;
    std::unique_ptr<TVorMesh> frame;
    bool converted = false; // its data file was written now (not read as it was)
};

// The steps of one file at its turn, on the calling thread. What a worker prepared is taken
// when it is still what these steps would read now; every check whose answer may have
// changed since (the file exists, its data file is current) is asked again here. An empty
// PreparedFrame makes them read the file themselves.
LoadedFrame LoadDatFrameAtTurn(const std::string& path, PreparedFrame prepared,
                               const BaseCount& baseCount, const std::string& picked = {})
{
    RequireInput(path);
    if (prepared.Matches(PreparedFrame::Source::Dat, path)) {
        if (prepared.error) std::rethrow_exception(prepared.error);
        return {path, std::move(prepared.frame)};
    }
    // A count other than the base mesh's is refused before the vertices are allocated.
    const int32_t expected = baseCount();
    TFrameVertices read = ReadFrameVertices(FrameFileOf(path, TFrameKind::DatFiles),
                                            [&](int32_t count) { return count == expected; });
    if (!read.frame)
        throw TVertexCountMismatch(
            MismatchMessage(picked.empty() ? path : picked, read.count, expected));
    return {path, std::move(read.frame)};
}

// What the conversion of a list did besides its frames, for the notes after it.
struct ConversionNotes {
    std::string unwritableFolder;         // a folder that took no data files: its frames kept none
    std::vector<std::string> reconverted; // per damaged data file read again from its OBJ file
};

bool FolderTakesFiles(const std::string& file)
{
    std::string folder, name;
    SplitPath(file, folder, name);
    return ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0;
}

// The OBJ file read (or taken from the worker that read it) and its data file written.
LoadedFrame ConvertFromObjAtTurn(const std::string& path, PreparedFrame prepared,
                                 ConversionNotes& notes)
{
    std::unique_ptr<TVorMesh> frame;

    const bool ready = prepared.Matches(PreparedFrame::Source::Obj, path);
    if (ready) {
        if (prepared.error) std::rethrow_exception(prepared.error);
        frame = std::move(prepared.frame); // compacted already
    } else {
        frame = ReadFrameVertices(TFrameFile{path, false, {}}).frame;
    }
    // Written before the count is compared: a refused frame still leaves its data file.
    const std::string dat = DatPathFor(path);
    try {
        if (ready && prepared.dataFile)
            prepared.dataFile->Commit();
        else
            frame->Objects.front()->SaveVertices(dat);
    } catch (const TVorError&) {
        // A folder that takes no new files (read-only, another user's) still has its frames
        // read; any other failure (a full disk) is reported.
        if (FolderTakesFiles(dat)) throw;
        if (notes.unwritableFolder.empty()) {
            std::string folder, name;
            SplitPath(dat, folder, name);
            if (folder.size() > 1) folder.pop_back(); // its separator
            notes.unwritableFolder = folder.empty() ? "." : folder;
        }
        return {path, std::move(frame), false};
    }
    return {path, std::move(frame), true};
}

// A point cache's sample i at its turn: no data file, nothing to convert.
LoadedFrame LoadCacheFrameAtTurn(const TFrameSource& source, std::size_t i, PreparedFrame prepared)
{
    const std::string& path = source.PathOf(i);
    if (prepared.Matches(PreparedFrame::Source::Cache, path)) {
        if (prepared.error) std::rethrow_exception(prepared.error);
        return {path, std::move(prepared.frame)};
    }
    return {path, ReadCacheFrame(source, i)};
}

LoadedFrame ConvertObjFrameAtTurn(const std::string& path, PreparedFrame prepared,
                                  const BaseCount& baseCount, ConversionNotes& notes)
{
    RequireInput(path);
    // The data file caches its OBJ file: an older one is from an earlier take.
    const TFrameFile source = FrameFileOf(path, TFrameKind::ObjFiles);
    if (source.dat) {
        try {
            return LoadDatFrameAtTurn(source.path, std::move(prepared), baseCount, path);
        } catch (const TVertexCountMismatch&) {
            throw;
        } catch (const TVorError& error) {
            // Only a cache of the OBJ file: that is read again.
            notes.reconverted.push_back("The data file " + source.path + " cannot be used (" +
                                        error.what() + "); the frame is converted again from " +
                                        path);
            prepared = PreparedFrame{};
        }
    }
    return ConvertFromObjAtTurn(path, std::move(prepared), notes);
}

// A data file picked itself: read, or, when it cannot be used and its OBJ file is beside it,
// that converted again.
LoadedFrame LoadDatOrObjAtTurn(const std::string& path, PreparedFrame prepared,
                               const BaseCount& baseCount, ConversionNotes& notes)
{
    try {
        return LoadDatFrameAtTurn(path, std::move(prepared), baseCount);
    } catch (const TVertexCountMismatch&) {
        throw;
    } catch (const TVorError& error) {
        const std::string stem = PathWithoutExtension(path);
        std::string obj;
        for (const char* extension : {".obj", ".OBJ"})
            if (IdentityOf(stem + extension).valid) {
                obj = stem + extension;
                break;
            }
        if (obj.empty() || !FileExists(path)) throw;
        notes.reconverted.push_back("The data file " + path + " cannot be used (" + error.what() +
                                    "); the frame is converted again from " + obj);
        return ConvertFromObjAtTurn(obj, PreparedFrame{}, notes);
    }
}

void SayConversionNotes(TTarvoHost& host, const ConversionNotes& notes)
{
    for (const std::string& text : notes.reconverted)
        host.Warn(text);
    if (!notes.unwritableFolder.empty())
        host.Warn("The folder " + notes.unwritableFolder +
                  " takes no new files: its frames were read from their OBJ files without "
                  "keeping data files (.dat)");
}

// Runs load(notes) and says the notes it gathered, also when it fails: the frames read before
// the failure were read as the notes say.
template <class Load> void LoadSayingNotes(TTarvoHost& host, Load&& load)
{
    ConversionNotes notes;
    try {
        load(notes);
    } catch (...) {
        SayConversionNotes(host, notes);
        throw;
    }
    SayConversionNotes(host, notes);
}

BaseCount BaseCountOf(const TTarvo_Application& app)
{
    return [&app] { return app.BaseObject()->Vertices.Count(); };
}

// Takes the source's frames in order, one progress step each, each prepared on the workers
// when there is more than one thread and frame (by the pipeline ReadFramesAhead started, when
// it reads the same source), and hands each to atTurn.
void LoadInOrder(TTarvoHost& host, TVorMeshObject& base, std::unique_ptr<TFramePipeline> ahead,
                 const TFrameSource& source,
                 const std::function<void(std::size_t, PreparedFrame)>& atTurn)
{
    std::unique_ptr<TFramePipeline> pipeline = std::move(ahead);
    if (pipeline && !pipeline->Reads(source)) pipeline.reset();
    const std::size_t count = source.FrameCount();
    if (!pipeline && TThreadPool::ThreadCount() > 1 && count > 1)
        pipeline = std::make_unique<TFramePipeline>(source);
    if (pipeline) pipeline->SetBase(base);

    TProgressGuard progress(host, static_cast<int>(count));
    for (std::size_t i = 0; i < count; ++i) {
        progress.Show(static_cast<int>(i));
        try {
            atTurn(i, pipeline ? pipeline->Take(i) : PreparedFrame{});
        } catch (const std::bad_alloc&) {
            throw OutOfMemoryError("loading the frame " + source.PathOf(i));
        }
    }
    pipeline.reset();
}

} // namespace

void TTarvo_Application::ReadFramesAhead(const TFrameSource& source)
{
    framesAhead_.reset();
    // A point cache's turn is decided against the base mesh, so its samples wait for it.
    if (TThreadPool::ThreadCount() < 2 || source.FrameCount() < 2 || source.cache) return;
    framesAhead_ = std::make_unique<TFramePipeline>(source);
}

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

void TTarvo_Application::LoadFrames(const TFrameSource& source)
{
    ReplacedFrames.clear();
    RequireMeshWithNotice();
    const LoadTracking tracking(trackingLoad_, storedInLoad_);
    if (source.cache) {
        framesAhead_.reset();
        TFrameSource fitted = source;
        fitted.zUp = FitPointCache(*source.cache, *BaseObject()).zUp;
        LoadInOrder(host_, *BaseObject(), nullptr, fitted,
                    [&](std::size_t i, PreparedFrame prepared) {
                        LoadedFrame loaded = LoadCacheFrameAtTurn(fitted, i, std::move(prepared));
                        StoreFrame(fitted.NameOf(i), loaded.path, std::move(loaded.frame));
                    });
        if (fitted.zUp) host_.NoteMessage("Note...", TurnedCacheNote(source.PathOf(0)));
        return;
    }
    if (source.kind == TFrameKind::DatFiles) {
        LoadSayingNotes(host_, [&](ConversionNotes& notes) {
            LoadInOrder(host_, *BaseObject(), std::move(framesAhead_), source,
                        [&](std::size_t i, PreparedFrame prepared) {
                            LoadedFrame loaded = LoadDatOrObjAtTurn(
                                source.PathOf(i), std::move(prepared), BaseCountOf(*this), notes);
                            StoreFrame(loaded.path, std::move(loaded.frame));
                        });
        });
        return;
    }
    bool converted = false;
    LoadSayingNotes(host_, [&](ConversionNotes& notes) {
        LoadInOrder(host_, *BaseObject(), std::move(framesAhead_), source,
                    [&](std::size_t i, PreparedFrame prepared) {
                        LoadedFrame loaded = ConvertObjFrameAtTurn(
                            source.PathOf(i), std::move(prepared), BaseCountOf(*this), notes);
                        converted = converted || loaded.converted;
                        StoreFrame(loaded.path, std::move(loaded.frame), source.PathOf(i));
                    });
    });
    // Frames that all came from their current data files were not converted now.
    if (!converted) return;
    host_.NoteMessage("Note...",
                      "The OBJ files that you selected have been converted to small DAT files. "
                      "You may discard the OBJ files, leaving only one (for your base mesh) when "
                      "you see fit.");
}

void TTarvo_Application::ConvertObjFrames(const std::vector<std::string>& files)
{
    LoadFrames({TFrameKind::ObjFiles, files});
}

void TTarvo_Application::LoadDatFrames(const std::vector<std::string>& files)
{
    LoadFrames({TFrameKind::DatFiles, files});
}

void TTarvo_Application::ConvertObjFrame(const std::string& path)
{
    ConversionNotes notes;
    LoadedFrame loaded = ConvertObjFrameAtTurn(path, PreparedFrame{}, BaseCountOf(*this), notes);
    SayConversionNotes(host_, notes);
    StoreFrame(loaded.path, std::move(loaded.frame), path);
}

void TTarvo_Application::LoadDatFrame(const std::string& path)
{
    ConversionNotes notes;
    LoadedFrame loaded = LoadDatOrObjAtTurn(path, PreparedFrame{}, BaseCountOf(*this), notes);
    SayConversionNotes(host_, notes);
    StoreFrame(loaded.path, std::move(loaded.frame));
}

void TTarvo_Application::StoreFrame(const std::string& path, std::unique_ptr<TVorMesh> frame,
                                    const std::string& picked)
{
    StoreFrame(ParseFrameFileName(path), path, std::move(frame), picked);
}

// The common end of every loader: compare the vertex count, name the frame and store it at its
// number. Its normals wait until something draws or writes them (EnsureDrawnNormals, the glTF
// export): a dry run, the key-frame searches and the other exports never use them. Messages
// name the file picked (an OBJ file read from its data file is still the OBJ file chosen).
void TTarvo_Application::StoreFrame(const FrameFileName& name, const std::string& path,
                                    std::unique_ptr<TVorMesh> frame, const std::string& picked)
{
    const std::string& named = picked.empty() ? path : picked;
    TVorMeshObject& base = *BaseObject();
    TVorMeshObject& object = *frame->Objects.front();
    if (object.Vertices.Count() != base.Vertices.Count())
        throw TVorError(MismatchMessage(named, object.Vertices.Count(), base.Vertices.Count()));
    if (!base.VertexFaces) base.BuildVertexFaces(); // the frames' normals are summed over them
    object.FreeVertexFaces();
    // The number's refusal names the file picked; the name itself is the file read.
    if (&named != &path) CheckFrameNumber(named);
    NameFrame(name, path, *frame);
    frame->SourcePath = named;
    const auto position = static_cast<std::size_t>(frame->FrameNumber);
    if (Frames.size() < position + 1) Frames.resize(position + 1);
    if (trackingLoad_) {
        if (storedInLoad_.size() < position + 1) storedInLoad_.resize(position + 1);
        if (storedInLoad_[position] && Frames[position])
            ReplacedFrames.push_back({Frames[position]->SourcePath, named, frame->FrameNumber});
        storedInLoad_[position] = true;
    }
    Frames[position] = std::move(frame);
}

void TTarvo_Application::NameFrame(const std::string& path, TVorMesh& frame)
{
    NameFrame(ParseFrameFileName(path), path, frame);
}

void TTarvo_Application::NameFrame(const FrameFileName& parts, const std::string& path,
                                   TVorMesh& frame)
{
    if (frame.Objects.empty()) throw TVorError("There are no Mesh Objects in " + path);
    const TCountedFrame counted = CheckFrameNumber(parts, path);
    frame.FileName = FitField(parts.bareName);
    frame.FrameNumber = static_cast<int32_t>(counted.frame);
    frame.FrameName = FrameObjectName(AnimationName, parts.numberText);
    frame.Objects.front()->Name = frame.FrameName;
}

TCountedFrame TTarvo_Application::CheckFrameNumber(const std::string& path) const
{
    return CheckFrameNumber(ParseFrameFileName(path), path);
}

TCountedFrame TTarvo_Application::CheckFrameNumber(const FrameFileName& parts,
                                                   const std::string& path) const
{
    const TCountedFrame counted = CountFromFirstFrame(parts.number, FirstFrame);
    const std::string number = "The frame number " + parts.numberText + " of the file " + path;
    switch (counted.count) {
    case TFrameCount::Negative:
        throw TVorError(number + " is negative; frame numbers start at 0");
    case TFrameCount::BelowFirst:
        throw TVorError(number + " is below the first frame " + std::to_string(FirstFrame));
    case TFrameCount::TooLarge:
        throw TVorError(number + " is too large; frame numbers go up to " +
                        std::to_string(int64_t{kMaxFrameNumber} + FirstFrame));
    case TFrameCount::Counted:
        break;
    }
    return counted;
}
