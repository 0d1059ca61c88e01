#pragma once
// Large files formatted in parallel and written in order: the file is cut into chunks, each
// chunk is formatted into a buffer of its own on the shared thread pool, and the buffers are
// written one after the other in chunk order while later chunks are still being formatted.
#include "base/AtomicFile.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

// The bytes of one chunk: a buffer that grows as needed and is written through a raw pointer,
// so formatting a line costs neither an allocation nor a length update per character. Its
// memory is kept when cleared, for the next chunk of the same slot.
class TChunkBuffer {
  public:
    // Where the next bytes go, with room for at least n of them.
    char* Reserve(std::size_t n)
    {
        if (capacity_ - size_ < n) Grow(n);
        return data_.get() + size_;
    }
    // Marks everything up to end (a pointer from the last Reserve, moved on) as written.
    void Advance(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
    void Append(const void* bytes, std::size_t n);
    void Clear() { size_ = 0; }
    const char* Data() const { return data_.get(); }
    std::size_t Size() const { return size_; }

  private:
    void Grow(std::size_t n);

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Calls format(chunk, slot, buffer) for every chunk from 0 to count - 1, spread over the
// shared pool's threads, and appends the bytes each returns to file in chunk order. format
// returns the bytes of buffer (which arrives empty) or of memory of its own kept for slot
// (below window), untouched until the slot's next chunk: a chunk already laid out as the file
// needs it is written without a copy. At most window chunks are formatted or waiting at a
// time, which bounds the memory to window buffers. progress(written) is called on the calling
// thread now and then with the number of chunks written so far (it may be empty). Nothing is
// written after a chunk that failed: the exception of the lowest chunk that failed to format
// or to be written is rethrown here, once every started chunk has ended. count 0 writes
// nothing.
void WriteChunksInOrder(TAtomicFile& file, std::size_t count, std::size_t window,
                        const std::function<std::string_view(std::size_t chunk, std::size_t slot,
                                                             TChunkBuffer& buffer)>& format,
                        const std::function<void(std::size_t written)>& progress = {});

// The window that lets every thread of the shared pool work, twice over, without holding more
// than about maxBytes in buffers of chunkBytes each; at least 1.
std::size_t ChunkWindow(std::size_t chunkBytes, std::size_t maxBytes);
