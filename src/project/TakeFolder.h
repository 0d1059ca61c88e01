#pragma once
// A whole take named by one path: a folder that holds one numbered OBJ take, or any one frame
// of a take. A take is the OBJ files of one folder whose names carry a frame number and give
// one stem (DefaultOutputStem: walk_0.obj, walk_0012.obj and walk_999.obj are all "walk").
// Only names are read; .dat files and OBJ files without a number are not frames of a take.
#include <string>
#include <vector>

struct TTakeFiles {
    std::string base;                // the file of the lowest number
    std::vector<std::string> frames; // every file of the take, by number (then by name)
};

// The one take in folder. Throws TVorError naming the folder when it cannot be listed, holds
// no numbered OBJ file, or holds more than one take (each stem with its count of files, and
// how to pick one).
TTakeFiles TakeInFolder(const std::string& folder);

// The take a frame file belongs to: the numbered OBJ files beside it with its stem. A file
// whose name carries no number is a take of that file alone.
TTakeFiles TakeOfFrame(const std::string& frame);

// The mesh a point cache deforms, found beside it: STEM.obj, else the lowest numbered OBJ file
// of the take STEM (the cache's own stem: body.mdd, body1.obj); "" when there is neither.
std::string MeshBesideCache(const std::string& cache);

// The arguments of a command that takes BASE.obj FRAME...: a folder given alone as base is its
// one take (base and frames replaced by TakeInFolder's); frames after a folder are refused.
void ExpandTakeFolder(std::string& base, std::vector<std::string>& frames);

// True when path names a folder.
bool IsFolder(const std::string& path);
