#pragma once
// The read-ahead of frame loading: frame files read and prepared on the shared pool's
// workers, a bounded number ahead of the one whose turn it is, and handed to the calling
// thread in the given order. The workers only read and compute: nothing they do is shown,
// stored or put under a frame's own file name; the calling thread decides, file by file, whether
// what was prepared is still what it would read now (PreparedFrame::Matches, asked by the
// file's turn in FrameLoading.cpp).
#include "mesh/VorMesh.h"
#include "project/FrameSource.h"

#include <ctime>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// What identifies the content of a file: when any of it differs between the read ahead and
// the file's turn (it was replaced, for instance by the data file an earlier frame wrote, or
// written to), the file is read again.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool valid = false; // false: no regular file at the path
};
FileIdentity IdentityOf(const std::string& path);

// A file read ahead: the frame as the loader would have it just before storing (positions
// compacted to their count), or the error reading it gave; for an OBJ frame also its data
// file, written under a temporary name.
struct PreparedFrame {
    enum class Source { None, Obj, Dat, Cache };
    Source source = Source::None; // None: nothing usable, the calling thread reads the file
    std::string readPath;
    FileIdentity identity; // of readPath, taken before it was read
    std::unique_ptr<TVorMesh> frame;
    std::exception_ptr error;
    std::unique_ptr<TStagedVertexFile> dataFile; // null: written at its turn

    // The one check of file identity: usable for the file at path, read as wanted, only if
    // that file is still the one that was read.
    bool Matches(Source wanted, const std::string& path) const;
};

class TFramePipeline {
  public:
    // Starts reading the source's frames (OBJ frames converted through their data files, or
    // data files). The workers read the vertices at once; data files wait for SetBase, so the
    // pipeline may run while the base mesh is still being loaded.
    explicit TFramePipeline(TFrameSource source);
    // Waits for the workers still running and removes every temporary file not handed out.
    ~TFramePipeline();
    TFramePipeline(const TFramePipeline&) = delete;
    TFramePipeline& operator=(const TFramePipeline&) = delete;

    bool Reads(const TFrameSource& source) const { return source == source_; }
    // The base object; from here on the workers write OBJ frames' data files. The base object
    // must not change until the pipeline is destroyed.
    void SetBase(TVorMeshObject& base);
    // Waits for frame i (taken once each, in increasing order).
    PreparedFrame Take(std::size_t i);

  private:
    struct Slot;
    struct State;
    void SubmitUpTo(std::size_t end);

    TFrameSource source_;
    std::size_t window_;
    std::size_t submitted_ = 0;
    std::shared_ptr<State> state_;
};
