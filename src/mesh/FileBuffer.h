#pragma once
// Whole-file reading into one page-aligned block, so the readers parse from memory. A buffer
// may be kept and reused across files: fresh memory costs a page fault per page on first
// write, reused memory does not.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class TFileBuffer {
  public:
    // False when the file cannot be opened or is not a regular file (a directory, a device).
    // Throws TVorError when it opens but cannot be read to its end.
    bool ReadFile(const std::string& path);
    std::string_view Text() const { return {data_.get(), size_}; }
    // Frees the block when it is larger than keepBytes.
    void Shrink(std::size_t keepBytes);

  private:
    struct FreeDeleter {
        void operator()(char* p) const;
    };
    std::unique_ptr<char, FreeDeleter> data_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};
