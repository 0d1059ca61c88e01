#pragma once
// The project file (.tarvo): the work of a session, to be opened again by the window or
// converted by tarvo-batch. A small JSON document (README "The project file"): the base mesh,
// the welds, the name and scale, the frames and the first frame, the key-frame mode and the key
// frames themselves, the export's format, frames per second, compact choice, weights and name,
// and the preview's settings. Paths are stored relative to the project's folder; each input's size
// and modification time are kept, so a project whose files changed since it was saved can say
// which. Members this version does not know are passed over, so later additions stay readable.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

inline constexpr int32_t kProjectFileVersion = 1;
inline constexpr const char* kProjectFileExtension = ".tarvo";

struct TProjectFile {
    // In memory every path is absolute.
    std::string BaseMesh;
    std::vector<float> Welds; // the weld thresholds, in the order the mesh was welded
    std::string Name = "Figure";
    int32_t Scale = 100;
    std::vector<std::string> Frames; // the frame files, all .obj or all .dat
    int32_t FirstFrame = 0;
    std::optional<std::vector<int32_t>> KeyFrames; // the frames switched on; none: all
    std::string KeyMode = "greedy";                // greedy, fewest, budget, max-deviation
    int32_t Slider = 65;
    int32_t MaxKeys = 10;
    double MaxDeviationPercent = 1.0;
    float Fps = 24.0f;
    std::string Format = "ms"; // ms, glb, gltf, pc2, mdd
    bool Compact = false;
    int32_t CompactBits = 0;    // the compact grid's bits; 0: the export's default
    bool SolvedWeights = false; // each frame's weights solved over the key frames (glTF)
    int32_t MaxActive = 0;      // with solved weights, at most this many per frame; 0: all
    std::string Output;         // the export's file; empty: not exported yet
    bool PreserveColors = true;
    bool MotionBlur = true;
    std::map<std::string, double> View; // the preview's bars and boxes by name

    struct TStamp {
        int64_t Size = -1;
        int64_t Modified = 0; // microseconds since the epoch (exact in a JSON reader's double)
    };
    std::map<std::string, TStamp> Stamps; // by absolute path, as saved
};

class TTarvo_Application;

// A project holding what app itself knows: the welds, name, scale, first frame and the key
// frames (none listed when every frame is one). The files and the choices of the front end
// are the caller's to fill in.
TProjectFile ProjectOfApplication(const TTarvo_Application& app);

// The document's text, with paths relative to folder (absolute paths elsewhere).
std::string ProjectFileText(const TProjectFile& project, const std::string& folder);
// Parses text saved in folder. Throws TVorError: "not a Tarvo project (...)" for a damaged or
// foreign document, "saved by a newer Tarvo (project version N; this one reads 1)".
TProjectFile ParseProjectFile(const std::string& text, const std::string& folder);

// Fills in the stamps of the base mesh and the frames as they are now (missing files: none).
void StampInputs(TProjectFile& project);
// Writes path whole or not at all. Throws TVorError naming path.
void SaveProjectFile(TProjectFile project, const std::string& path);
// Reads path. Throws TVorError "The project PATH ..." naming what is wrong.
TProjectFile ReadProjectFile(const std::string& path);
// The inputs that are missing or differ from their stamps ("walk_3.obj (changed)", "walk_9.obj
// (missing)"), in the project's order; empty when all are as saved.
std::vector<std::string> ChangedInputs(const TProjectFile& project);
