#pragma once
// What the key-frame reduction loses, frame by frame: the optimizer's interpolation error of
// every loaded frame against the blend of the key frames around it, and the per-vertex
// distances behind it. The numbers are the optimizer's own (InterpolationErrors), computed on
// the shared thread pool, the same on one thread and on many.
#include "mesh/VorVector.h"

#include <cstdint>
#include <vector>

class TTarvo_Application;
class TVorMeshObject;
namespace solved {
struct TWeightTable;
}

// How a frame's entry is to be read.
enum class TFrameErrorState : uint8_t {
    Missing, // no frame at this row, or one that cannot be compared (no vertices, other count)
    Key,     // a key frame: drawn as loaded, error 0
    Between, // drawn as the blend of the key frames around it
};

// What a frame's entry measures: the optimizer's mean interpolation error, or the worst-vertex
// deviation (WorstVertexDeviation: the largest straight-line distance of one vertex).
enum class TErrorMeasure : uint8_t { Mean, WorstVertex };

// What the largest value of a measure is called where it is shown beside its frame.
inline const char* LargestValueCaption(TErrorMeasure measure)
{
    return measure == TErrorMeasure::Mean ? "Largest error" : "Worst vertex";
}

// The error table of one project. Compute measures every frame; Update after key frames were
// switched measures again only the frames whose neighbouring key frames (or own switch)
// changed; with solved weights (app.SolvedWeights()) every frame is drawn with its weights
// and Update measures all of them again. Frames that were replaced or edited in place (weld, new
// frames) need Compute. Neither throws for frames that cannot be compared: they read as Missing.
class TFrameErrorTable {
  public:
    void Compute(const TTarvo_Application& app);
    // Returns how many frames were measured again (all of them when the frame list changed
    // its length or a frame was replaced).
    int32_t Update(const TTarvo_Application& app);
    // Forgets everything: the next Update measures every frame.
    void Clear();
    // The measure of the entries (Mean until set); a change forgets what was measured.
    void SetMeasure(TErrorMeasure measure);
    TErrorMeasure Measure() const { return measure_; }

    // One entry per row of the frame list.
    int32_t Count() const { return static_cast<int32_t>(errors_.size()); }
    TFrameErrorState State(int32_t f) const;
    // The frame's error; 0 for key frames and for Missing rows (check State).
    float Error(int32_t f) const;
    const std::vector<float>& Errors() const { return errors_; }

    // The largest error and its frame (the first with it); -1 when no frame lies between keys.
    float Largest() const { return largest_; }
    int32_t LargestFrame() const { return largestFrame_; }
    // The largest per-vertex distance over the whole animation (0 when there is none).
    float LargestDistance() const { return largestDistance_; }

  private:
    struct Entry {
        int32_t Previous = -2; // key frame before (-1: the base mesh), -2: never measured
        int32_t Next = -2;     // key frame after (-1: none, the previous one held)
        const TVorMeshObject* Self = nullptr;
        TFrameErrorState State = TFrameErrorState::Missing;
        float LargestDistance = 0.0f;
    };
    void Summarize();
    int32_t UpdateSolved(const TTarvo_Application& app, const solved::TWeightTable& table);

    std::vector<float> errors_;
    std::vector<Entry> entries_;
    float largest_ = 0.0f;
    int32_t largestFrame_ = -1;
    float largestDistance_ = 0.0f;
    TErrorMeasure measure_ = TErrorMeasure::Mean;
};

// |dx| + |dy| + |dz| between the loaded and the drawn position of every vertex of frame f (the
// terms whose mean is the frame's error), in vertex order; with the worst-vertex measure the
// straight-line distance instead. Empty for a missing frame or one that cannot be compared;
// all zero for a key frame. With solved weights, from the frame drawn with its weights.
void FrameVertexDistances(const TTarvo_Application& app, int32_t f, std::vector<float>& out,
                          TErrorMeasure measure = TErrorMeasure::Mean);
