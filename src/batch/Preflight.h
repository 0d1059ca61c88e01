#pragma once
// Checks tarvo-batch makes before any work, so that a run that cannot end well fails at once
// and says why, instead of after every frame was read.
#include <string>
#include <vector>

struct TWorkPlan {
    std::string base;                 // the base mesh OBJ file
    std::vector<std::string> frames;  // the frame files as given
    std::vector<std::string> written; // files the work writes beside the frames (.dat twins)
    std::vector<std::string> outputs; // the files the export writes; empty for a dry run
    std::vector<std::string> reads;   // further files the work reads (the template library)
};

struct TPreflight {
    // False when the base mesh cannot be opened; its line is then the first of problems.
    bool baseOpens = true;
    // One line per problem, all of them at once, without the program's prefix, in the order
    // of the work: base mesh, frames, further reads, the folders of the data files written
    // (one line per folder), outputs that no file can be written at ("Cannot write the file
    // ...", as the export says it), output folders (one line per folder), outputs that are
    // inputs.
    std::vector<std::string> problems;
};

// Reads nothing but the files' metadata (the base mesh and the frames are opened non-blocking
// and closed; a FIFO, a device or a folder is refused with what it is).
TPreflight CheckBeforeWork(const TWorkPlan& plan);

// "PATH: REASON" when an output is one of the inputs (or the same file under another name) or
// two outputs are one file (a report named like an export's file), "" otherwise. inputs holds the
// files the work reads or writes as inputs.
std::string OutputCollision(const std::vector<std::string>& outputs,
                            const std::vector<std::string>& inputs);

// The paths of outputs that exist now (the files an export will replace), in the same order.
std::vector<std::string> ExistingFiles(const std::vector<std::string>& paths);
