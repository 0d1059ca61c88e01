#pragma once
// What a frame file's path says about the frame: its number, the text that number is read
// from, and the vertex data file that caches an OBJ frame. Pure text and file-time checks;
// nothing here reads a file's content.
#include <cstdint>
#include <string>

struct FrameFileName {
    std::string bareName;   // the name without its directory
    std::string numberText; // the text the frame name carries after the animation name
    int64_t number = 0;     // saturated far beyond any frame list, so it is refused, not wrapped
};

// The number of a frame file, read from its name without the directory and the extension:
// - text after the last '_' (the whole name when there is none) that starts with a number
//   (blanks and a sign allowed): that leading number, the text kept whole (walk_12 -> 12,
//   Figure_0012 -> 12 "0012", walk_7b -> 7 "7b", 12 -> 12);
// - otherwise the digits at the end of the name (walk12 -> 12, walk.0012 -> 12 "0012");
// - no digits there either: 0, the text kept whole (shot -> 0 "shot").
// A name without an extension has an empty name part here, so it gives 0 and "".
FrameFileName ParseFrameFileName(const std::string& path);

// The vertex data file beside an OBJ file: its name with the extension replaced by ".dat".
// Only the file's own name is looked at, so a dot in a directory name never cuts the path
// and a name without an extension gets ".dat" appended.
std::string DatPathFor(const std::string& objPath);

// The vertex data file at datPath may stand for the OBJ file at objPath: it exists (a
// regular file) and was modified no earlier than the OBJ file's modification and status
// change, or the OBJ file is gone. An older data file is a cache of an earlier take and must
// be converted again (at worst one conversion too many, never a stale frame).
bool DatIsCurrent(const std::string& objPath, const std::string& datPath);
// A data file exists at datPath but is older than the OBJ file at objPath.
bool DatIsStale(const std::string& objPath, const std::string& datPath);

// The kinds of frames a take is loaded from: numbered OBJ files (each read through its vertex
// data file when that is current, converted to one otherwise), vertex data files, or one point
// cache holding every frame. FrameSourceOf (FrameSource.h) decides a list's kind.
enum class TFrameKind { ObjFiles, DatFiles, PointCache };

// What loading one frame file of a list of kind reads: a vertex data file itself; an OBJ file
// its vertex data file when that is current, the OBJ file otherwise (and when the OBJ file is
// no regular file: reading it then says why). The one decision of the frame pipeline, the
// file's turn and `check`.
struct TFrameFile {
    std::string path;  // the file read
    bool dat = false;  // read as a vertex data file
    std::string stale; // an OBJ frame's data file passed over because it is older
};
TFrameFile FrameFileOf(const std::string& path, TFrameKind kind);
