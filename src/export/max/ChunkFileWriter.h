#pragma once
// The two byte sinks a .3ds file is written into: a file written front to back with the few
// backward seeks that fill in chunk sizes, and memory. lib3ds writes value by value (2 or 4
// bytes a call), so the file writer keeps one large buffer and the common call is one memcpy;
// a size field that lies before the buffer is patched in the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

class TAtomicFile;

enum class TSeekFrom { Start, Current, End };

class TChunkFileWriter {
  public:
    // Writes into file from its current end; file must outlive the writer.
    explicit TChunkFileWriter(TAtomicFile& file);

    // False once a write has failed; Error() then says why. Nothing is written after that.
    bool Failed() const { return failed_; }
    const std::string& Error() const { return error_; }
    // Bytes written so far (the end of the file as seen through the writer).
    uint64_t Size() const { return end_; }

    // size on success, 0 on failure.
    std::size_t Write(const void* data, std::size_t size)
    {
        // Whole large arrays skip the buffer (WriteSlow sends them straight to the file).
        if (pos_ == start_ + length_ && length_ + size <= kBufferSize && size < kDirectSize) {
            char* to = buffer_.get() + length_;
            // Fixed sizes let the compiler inline the copy of one value.
            if (size == 4)
                std::memcpy(to, data, 4);
            else if (size == 2)
                std::memcpy(to, data, 2);
            else
                std::memcpy(to, data, size);
            length_ += size;
            pos_ += size;
            if (pos_ > end_) end_ = pos_;
            return size;
        }
        return WriteSlow(static_cast<const char*>(data), size);
    }
    // 0, or -1 for a position outside the bytes written.
    long Seek(long offset, TSeekFrom from);
    long Tell() const { return static_cast<long>(pos_); }
    // Writes out what is buffered; false when any write failed.
    bool Finish();

  private:
    static constexpr std::size_t kBufferSize = 8u << 20;
    static constexpr std::size_t kDirectSize = 256u << 10;

    std::size_t WriteSlow(const char* bytes, std::size_t size);
    bool WriteAt(uint64_t at, const char* bytes, std::size_t n);
    // Writes the buffer out; the buffer then starts at the current end of the file.
    void FlushBuffer();

    TAtomicFile& file_;
    uint64_t origin_; // the file's size when the writer started
    std::unique_ptr<char[]> buffer_;
    std::size_t length_ = 0; // bytes in buffer_
    uint64_t start_ = 0;     // offset (from origin_) of buffer_[0]
    uint64_t pos_ = 0;
    uint64_t end_ = 0;
    bool failed_ = false;
    std::string error_;
};

// Bytes in memory, for the part of a .3ds file lib3ds still writes itself.
class TMemoryStream {
  public:
    std::vector<char> Bytes;

    std::size_t Write(const void* data, std::size_t size);
    long Seek(long offset, TSeekFrom from);
    long Tell() const { return static_cast<long>(pos_); }
    // True once memory ran out; nothing is written after that.
    bool Failed() const { return failed_; }

  private:
    std::size_t pos_ = 0;
    bool failed_ = false;
};
