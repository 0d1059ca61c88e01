#pragma once
// Whole-file reading into one page-aligned block, so the readers parse from memory. A buffer
// may be kept and reused across files: fresh memory costs a page fault per page on first
// write, reused memory does not.
#include "base/FileDescriptor.h"

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

class TFileBuffer {
  public:
    // False when the file cannot be opened or is not a regular file (a directory, a device,
    // a FIFO: opened non-blocking, never read); OpenProblem() then says why. Throws TVorError
    // when it opens but cannot be read to its end, or holds more than maxBytes (checked before
    // anything is allocated, and again as it is read, should it grow).
    bool ReadFile(const std::string& path,
                  std::size_t maxBytes = std::numeric_limits<std::size_t>::max());
    // ReadFile with the file's parts read at once on the shared thread pool's threads (each
    // thread also first-touches the pages it reads into). Same results and errors as ReadFile.
    bool ReadFileParallel(const std::string& path);
    std::string_view Text() const { return {data_.get(), size_}; }
    // Why the last read that did not open could not (OpenInputFile's reason).
    const std::string& OpenProblem() const { return openProblem_; }
    // Frees the block when it is larger than keepBytes.
    void Shrink(std::size_t keepBytes);

    enum class BlockRead { Done, NotOpened, ReadFailed };
    using BlockParser = std::function<std::size_t(std::string_view text, bool final)>;
    // Reads a file of any size through a block of about blockBytes (kept for the next file,
    // so large files cost no fresh memory). parse gets the text read so far that it has not
    // used and returns how many of its leading bytes it used; the rest is handed again,
    // followed by the next bytes. The last call, once the file's end is read, has final set.
    // NotOpened as ReadFile's false; ReadFailed sets error to ReadFile's message (parse may
    // then have seen a part of the file). Exceptions from parse pass through.
    BlockRead ReadFileInBlocks(const std::string& path, std::size_t blockBytes,
                               const BlockParser& parse, std::string& error);

  private:
    // OpenInputFile, its reason kept in openProblem_.
    TFileDescriptor Open(const std::string& path, std::size_t& size);
    // Makes room for at least bytes, keeping the first size_ bytes.
    void Reserve(std::size_t bytes);

    struct FreeDeleter {
        void operator()(char* p) const;
    };
    std::unique_ptr<char, FreeDeleter> data_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    std::string openProblem_;
};

// A regular file opened for reading parts of it by offset, from any number of threads at once
// (readers that hold only a block of it at a time).
class TFileParts {
  public:
    // Not open when path cannot be opened or is not a regular file, as ReadFile's false.
    explicit TFileParts(const std::string& path);
    ~TFileParts();
    TFileParts(const TFileParts&) = delete;
    TFileParts& operator=(const TFileParts&) = delete;
    bool IsOpen() const;
    // The size when it was opened.
    std::size_t Size() const { return size_; }
    // Reads up to size bytes at offset into to: the number read, fewer only at the file's end.
    // Throws TVorError with ReadFile's message when the file cannot be read.
    std::size_t ReadAt(std::size_t offset, char* to, std::size_t size) const;

  private:
    std::string path_;
    int fd_ = -1;
    std::size_t size_ = 0;
};
