#pragma once
// The error table of a converted animation as tarvo-batch reports it: JSON fields, a CSV file
// and a plot (SVG or PNG by the file's extension).
#include "project/FrameErrors.h"

#include <optional>
#include <string>

class TJsonWriter;
class TTarvo_Application;

// The members `"errors": [...], "largest_error": x, "largest_error_frame": n` of the object
// json has open: one entry per row, 0 for key frames, null for missing frames; largest_error
// and its frame are null when no frame lies between key frames.
void PutErrorsJson(TJsonWriter& json, const TFrameErrorTable& table);

// "frame,key,error" and one line per row: key 1 for key frames, the error empty for missing
// frames. Written whole or not at all; throws TVorError naming the file on failure.
void WriteErrorsCsv(const std::string& path, const TTarvo_Application& app,
                    const TFrameErrorTable& table);

// The errors as a bar per frame with the key frames marked and, when given, the tolerance as
// a line. ".svg" writes a vector picture, ".png" the same plot rasterized; any other extension
// throws TVorError before anything is written.
void WriteErrorsPlot(const std::string& path, const TFrameErrorTable& table,
                     std::optional<float> tolerance);
