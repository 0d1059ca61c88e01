#pragma once
// Every format writes its numbers as 32-bit floats: coordinates times the scale the format
// applies, and, for the formats with a timeline, frame times. A scale or a rate that would
// push one of them past the float range (an infinity in the file, or a 0 where a reader turns
// it back) is refused before anything is written.
#include "export/ExportFormats.h"

class TTarvo_Application;

// Throws TVorError naming the value and the largest number it would reach when: a coordinate
// of the base mesh or a frame times the scale (the whole-number Scale for the MAXScript export,
// the unit scale for the formats with a timeline) reaches half the float range (so a blend
// between two key frames cannot overflow either); or, for the formats that store frame times,
// the last frame's time (LastFrameNumber over the frames per second) is past the float range.
void RefuseValuesPastFloat32(const TTarvo_Application& app, TExportFormat format,
                             const TModernExportOptions& options);
