#pragma once
// Where a take's frames come from, decided once for the window, `check` and `convert` alike:
// the kind of the list and, for each frame of it, the name it is stored under. Every loader
// step asks the source for frame i: the frame pipeline's workers, the frame's turn and `check`.
#include "project/FrameFiles.h"

#include <cstddef>
#include <string>
#include <vector>

struct TFrameSource {
    TFrameKind kind = TFrameKind::ObjFiles;
    std::vector<std::string> files; // as given, in the order given

    std::size_t FrameCount() const { return files.size(); }
    // The file frame i is read from and named after.
    const std::string& PathOf(std::size_t i) const { return files[i]; }
    // Frame i's number and the texts its names are made of.
    FrameFileName NameOf(std::size_t i) const { return ParseFrameFileName(files[i]); }
    bool operator==(const TFrameSource&) const = default;
};

// Why files cannot be one take's frames, "" when they can: every file ".obj" (any case) is a
// list of OBJ files, every file ".dat" a list of vertex data files; a mix is refused ("the
// frames mix .obj and .dat files; pick one kind"), and so is any other name ("the frame PATH is
// neither an .obj nor a .dat file"). An empty list is OBJ files, none of them.
std::string FrameKindProblem(const std::vector<std::string>& files);

// The source of files, by FrameKindProblem's rule; throws TVorError with its reason (its
// first letter capital) when there is one.
TFrameSource FrameSourceOf(const std::vector<std::string>& files);
