#pragma once
// The one project object: owns the base mesh and the frames, holds the animation's settings,
// and offers the operations the window's commands call.
#include "mesh/VorMesh.h"
#include "processing/Interpolation.h"
#include "project/FirstFrame.h"
#include "project/TarvoHost.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TFramePipeline;
struct TFrameSource;
struct FrameFileName;
class TSolvedCache;
namespace solved {
class TGram;
struct TWeightTable;
} // namespace solved

// How the frames between key frames play: the blend of the two key frames around each (every
// format), or each frame's weights solved over all key frames (glTF; SolvedFrames.h).
enum class TWeightsMode : uint8_t { Neighbours, Solved };

// Largest frame number a file name may carry; beyond it the frame list would need more memory
// than any machine has for null entries alone, so the file is refused with a message.
inline constexpr int32_t kMaxFrameNumber = 1000000;

// The note after reading a base mesh whose bump maps were renamed from BUM to BMP, as the
// MAXScript export names them.
inline constexpr const char* kBumpMapsRenamedNote =
    "All bump map files have been given the extension BMP. Please rename your BUM file to BMP "
    "so MAX can recognize them";

class TTarvo_Application {
  public:
    explicit TTarvo_Application(TTarvoHost& host);
    ~TTarvo_Application();
    TTarvo_Application(const TTarvo_Application&) = delete;
    TTarvo_Application& operator=(const TTarvo_Application&) = delete;

    // Fields (public, as the window and the exporters read them directly).
    std::unique_ptr<TVorMesh> Model;               // the base mesh, never null
    std::string StartDirectory;                    // absolute working directory at start-up
    std::vector<std::unique_ptr<TVorMesh>> Frames; // position = frame number; null = missing
    std::string AnimationName = "Figure";
    int32_t Scale = 100;
    int32_t CurrentFrame = 0;
    int32_t DetailLevel = 1;
    uint8_t Welded = 0;
    std::vector<float> WeldThresholds; // the welds since the base mesh was loaded, in order
    std::string ProgramDirectory;
    uint8_t BaseMeshLoaded = 0;
    uint8_t PreserveColors = 1;
    uint8_t MotionBlur = 1;
    // The file number that becomes frame 0: frames are counted from it, and a file numbered
    // below it is refused. 0 counts every file at the number its name carries.
    int32_t FirstFrame = 0;
    TWeightsMode Weights = TWeightsMode::Neighbours;
    // With solved weights: at most this many targets weigh in a frame (0: all of them).
    int32_t MaxActive = 0;

    // A frame of the last ConvertObjFrames or LoadDatFrames that a later file of the same
    // call replaced because both carry the same frame number.
    struct ReplacedFrame {
        std::string Path; // the file the replaced frame was stored from
        std::string By;   // the file stored in its place
        int32_t FrameNumber = 0;
    };
    std::vector<ReplacedFrame> ReplacedFrames; // in the order the replacements happened

    TTarvoHost& Host() { return host_; }

    // Guards and accessors.
    void RequireMesh() const;
    void RequireMeshWithNotice();
    TVorMeshObject* BaseObject() const;
    TVorMesh* Frame(int32_t i) const;

    // Base mesh and settings.
    void LoadBaseMesh(const std::string& path);
    void ValidateBaseMesh();
    struct MeshInfo {
        std::string FileName;
        std::string AnimationName;
        int32_t Scale;
    };
    MeshInfo GetMeshInfo() const;
    void SetName(const std::string& text);
    void SetScale(float value);
    void ClearFrames();
    // Returns how many vertices the weld merged into others (corners moved off them).
    int32_t Weld(float threshold);

    // Frame loading: each file is stored at the frame number its name carries, an OBJ file by
    // way of the vertex data file beside it (written when missing). Files are taken in the
    // given order; the first that fails throws TVorError and the frames stored before it
    // stay. An empty list stores nothing. An OBJ file's data file is used only when it is
    // not older than the OBJ file; otherwise the OBJ file is converted again. ReplacedFrames
    // is filled anew by each call of the two list loaders.
    void ConvertObjFrames(const std::vector<std::string>& files);
    void LoadDatFrames(const std::vector<std::string>& files);
    // The one loader both call: the source's frames in its order, by its kind.
    void LoadFrames(const TFrameSource& source);
    // Starts reading the source's vertices on the worker threads, for the next LoadFrames
    // call with the same source; another call discards what was read. Nothing is shown,
    // stored or written before that call, which reports every file's errors in its order, and
    // checks again at each file's turn that the file is still the one read. The base mesh may
    // be loaded meanwhile. Does nothing on one thread.
    void ReadFramesAhead(const TFrameSource& source);
    void ConvertObjFrame(const std::string& path);
    void LoadDatFrame(const std::string& path);
    void NameFrame(const std::string& path, TVorMesh& frame);
    // The same from a frame's name parts (a point cache's sample has no file name of its own).
    void NameFrame(const FrameFileName& parts, const std::string& path, TVorMesh& frame);

    // Key-frame table.
    bool TurnFrameOn(int32_t i);
    bool TurnFrameOff(int32_t i);
    void TurnOnEveryN(int32_t n);
    void NextFrame();
    int32_t ReductionPercent() const;

    // Interpolation on the frame list.
    struct KeyFramePair {
        const TVorMeshObject* A = nullptr;
        const TVorMeshObject* B = nullptr;
        InterpolationFactor Factor;
    };
    KeyFramePair FindKeyFrames(int32_t f, bool keysOnly) const;

    // With Weights Solved, every frame's weights over the key frames as they are now (solved
    // again only when the key frames, the frames or MaxActive changed since the last call);
    // null with the neighbours' blend, or without a base mesh or a frame that can be solved.
    // Safe to call from several threads.
    std::shared_ptr<const solved::TWeightTable> SolvedWeights() const;
    // The Gram matrix of the frames' offsets from the base mesh that SolvedWeights solves
    // with, made again only when the frames changed.
    std::shared_ptr<const solved::TGram> SolvedGram() const;

    // Optimizer.
    void RequireAllFrames() const;
    float LargestInterpolationError(int32_t step) const;
    void Optimize(float tolerance);

    // Export (implemented in src/export/).
    void AssignExportNames();
    bool PrepareExport();
    // False when the user declined the question about an unwelded mesh (nothing written).
    bool ExportTransport(const std::string& path);

  private:
    // Count check, name, store at its number; messages name picked when given.
    void StoreFrame(const std::string& path, std::unique_ptr<TVorMesh> frame,
                    const std::string& picked = {});
    void StoreFrame(const FrameFileName& name, const std::string& path,
                    std::unique_ptr<TVorMesh> frame, const std::string& picked = {});
    // path's frame number counted from FirstFrame; throws TVorError naming path when it is
    // negative, below the first frame or too large.
    TCountedFrame CheckFrameNumber(const std::string& path) const;
    TCountedFrame CheckFrameNumber(const FrameFileName& parts, const std::string& path) const;

    TTarvoHost& host_;
    // While a list loader runs: the positions it stored, for ReplacedFrames.
    bool trackingLoad_ = false;
    std::vector<bool> storedInLoad_;
    std::unique_ptr<TFramePipeline> framesAhead_; // started by ReadFramesAhead
    std::unique_ptr<TSolvedCache> solved_;        // SolvedWeights' last answer
};

// The object of every frame, in frame order, for the measuring of the key-frame searches.
// Every frame holds one object once loaded; a missing frame (a gap in the numbers) gives null,
// so a command that needs them all asks RequireAllFrames first.
std::vector<const TVorMeshObject*> FrameObjects(const TTarvo_Application& app);
// The positions in app.Frames of the frames switched on as key frames, in order.
std::vector<int32_t> KeyFrameIndices(const TTarvo_Application& app);
