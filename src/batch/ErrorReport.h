#pragma once
// The error table of a converted animation as tarvo-batch reports it: JSON fields, a CSV file
// and a plot (SVG or PNG by the file's extension).
#include "project/FrameErrors.h"

#include <optional>
#include <string>
#include <vector>

class TJsonWriter;
class TTarvo_Application;

// The members `"errors": [...], "largest_error": x, "largest_error_frame": n` of the object
// json has open: one entry per row, 0 for key frames, null for missing frames; largest_error
// and its frame are null when no frame lies between key frames.
void PutErrorsJson(TJsonWriter& json, const TFrameErrorTable& table);

// The worst-vertex members beside them: `"worst_vertex": [...]` (one entry per row in OBJ
// units, 0 for key frames, null for missing frames), `"figure_size"` (FigureSize),
// `"largest_worst_vertex"`, its share of the figure's size `"largest_worst_vertex_percent"`
// (null for a figure of size 0) and `"largest_worst_vertex_frame"`: all three null exactly
// where largest_error is, when no frame lies between key frames. worst: FrameWorstVertices.
void PutWorstVertexJson(TJsonWriter& json, const TTarvo_Application& app,
                        const TFrameErrorTable& table, const std::vector<float>& worst);

// The tolerance a key-frame choice held, by its measure: the mean error of Auto Optimize's
// slide bar, or the worst vertex of --max-deviation (then also in % of the figure's size).
struct TReportedTolerance {
    TErrorMeasure Measure = TErrorMeasure::Mean;
    float Value = 0.0f;           // OBJ units
    std::optional<float> Percent; // of the figure's size
};

// `"tolerance": {"measure": "error"|"worst_vertex", "value": x, "percent": p|null}`, or
// `"tolerance": null` when the key frames were not chosen against one.
void PutToleranceJson(TJsonWriter& json, const std::optional<TReportedTolerance>& tolerance);

// "frame,key,error,worst_vertex" and one line per row: key 1 for key frames, the error and
// the worst vertex (worst, from FrameWorstVertices) empty for missing frames. Written whole or
// not at all, or straight into a stream output (StreamOutput.h); throws TVorError naming
// the file on failure.
void WriteErrorsCsv(const std::string& path, const TTarvo_Application& app,
                    const TFrameErrorTable& table, const std::vector<float>& worst);

// The errors as a bar per frame with the key frames marked and, when given, the tolerance as
// a line; a tolerance on the worst vertex plots each frame's worst vertex (worst) instead of
// its mean error, so the bars and the line are one measure. ".svg" writes a vector picture,
// ".png" the same plot rasterized; any other extension throws TVorError before anything is
// written, except for a stream output, which gets the SVG.
void WriteErrorsPlot(const std::string& path, const TFrameErrorTable& table,
                     const std::optional<TReportedTolerance>& tolerance,
                     const std::vector<float>& worst);

// `"weights": "blend"` or, with solved weights, `"weights": "solved", "max_active": N|null,
// "frame_weights": [[...], ...]`: per row of the frame list the weight of each key frame
// (the targets, in the order of key_frames), as the glTF export writes them.
void PutWeightsJson(TJsonWriter& json, const TTarvo_Application& app);
