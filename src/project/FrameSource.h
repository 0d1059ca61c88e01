#pragma once
// Where a take's frames come from, decided once for the window, `check` and `convert` alike:
// the kind of the list and, for each frame of it, the name it is stored under. Every loader
// step asks the source for frame i: the frame pipeline's workers, the frame's turn and `check`.
#include "mesh/PointCacheFile.h"
#include "project/FrameFiles.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TVorMeshObject;

// The frame rate an MDD's times are counted at unless the user gives the cache's own.
inline constexpr float kDefaultFramesPerSecond = 24.0f;

struct TFrameSource {
    TFrameSource() = default;
    TFrameSource(TFrameKind kind_, std::vector<std::string> files_)
        : kind(kind_), files(std::move(files_))
    {
    }

    TFrameKind kind = TFrameKind::ObjFiles;
    std::vector<std::string> files; // as given, in the order given; a point cache: its file
    // A point cache: the open file, each sample's frame number, and whether its samples are
    // turned from Z-up to Y-up as they are read (FitPointCache decides it).
    std::shared_ptr<const TPointCacheFile> cache;
    std::vector<int64_t> numbers;
    bool zUp = false;

    std::size_t FrameCount() const;
    // The file frame i is read from and named after.
    const std::string& PathOf(std::size_t i) const;
    // Frame i's number and the texts its names are made of (a sample's: the cache's file name
    // and its frame number in decimal).
    FrameFileName NameOf(std::size_t i) const;
    // The lowest frame number of the frames (negative ones ignored); -1 for none.
    int64_t LowestNumber() const;
    bool operator==(const TFrameSource& other) const
    {
        return kind == other.kind && files == other.files && cache == other.cache &&
               zUp == other.zUp;
    }
};

// Why files cannot be one take's frames, "" when they can: every file ".obj" (any case) is a
// list of OBJ files, every file ".dat" a list of vertex data files, and one file named ".pc2"
// or ".mdd", or whose bytes say it is one (ProbePointCache), a point cache. A mix of .obj and
// .dat is refused ("the frames mix .obj and .dat files; pick one kind"), a point cache beside
// other files ("the point cache PATH holds a whole take; give it as the only frame file"),
// and any other file ("the frame PATH is neither an .obj nor a .dat file nor a point cache
// (.pc2, .mdd)"). An empty list is OBJ files, none of them.
std::string FrameKindProblem(const std::vector<std::string>& files);
// The kind of files when FrameKindProblem finds none.
TFrameKind FrameKindOf(const std::vector<std::string>& files);

// The source of files, by FrameKindProblem's rule; throws TVorError with its reason (its
// first letter capital) when there is one. A point cache is opened and its header checked
// here (TPointCacheFile); a PC2 sample i is frame start + i, an MDD sample's frame its time
// times fps, rounded; two samples on one frame are refused, naming both and their times.
TFrameSource FrameSourceOf(const std::vector<std::string>& files, float fps);

// How a point cache's samples lie against the base mesh: as they are, or turned from Z-up
// (Blender's MDD export writes its own Z-up coordinates, its OBJ and PC2 exports Y-up).
// Compares sample 0 with the base object's vertices: it matches when no vertex lies farther
// than kCacheMatch of the figure's size from its base vertex; as it is first, then turned.
// Throws TVorError: a point count other than the base mesh's (MismatchMessage), or a first
// sample that matches neither way, naming the worst vertex and its distance both ways.
inline constexpr float kCacheMatch = 0.01f;
struct TCacheFit {
    bool zUp = false;
};
TCacheFit FitPointCache(const TPointCacheFile& cache, const TVorMeshObject& base);

// The note a load gives when the cache is read turned.
std::string TurnedCacheNote(const std::string& path);
