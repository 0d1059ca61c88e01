#include "export/ChunkWriter.h"

#include "base/ThreadPool.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

void TChunkBuffer::Grow(std::size_t n)
{
    const std::size_t capacity = std::max({capacity_ * 2, size_ + n, std::size_t{4096}});
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
}

void TChunkBuffer::Append(const void* bytes, std::size_t n)
{
    char* p = Reserve(n);
    if (n > 0) std::memcpy(p, bytes, n);
    Advance(p + n);
}

std::size_t ChunkWindow(std::size_t chunkBytes, std::size_t maxBytes)
{
    const std::size_t threads = TThreadPool::ThreadCount();
    const std::size_t byMemory = maxBytes / std::max<std::size_t>(chunkBytes, 1);
    return std::max<std::size_t>(1, std::min(2 * threads, byMemory));
}

void WriteChunksInOrder(
    TAtomicFile& file, std::size_t count, std::size_t window,
    const std::function<std::string_view(std::size_t, std::size_t, TChunkBuffer&)>& format,
    const std::function<void(std::size_t)>& progress)
{
    if (count == 0) return;
    window = std::max<std::size_t>(1, std::min(window, count));
    std::vector<TChunkBuffer> buffers(window);
    std::vector<std::string_view> bytes(window); // the chunk of each slot
    std::vector<char> ready(window, 0);          // under mutex: the slot's chunk is formatted
    std::mutex mutex;
    std::condition_variable slotFreed;
    std::size_t written = 0;         // under mutex: chunks written so far
    std::size_t failedChunk = count; // under mutex: lowest chunk that failed
    std::exception_ptr failure;      // under mutex: its exception
    const std::thread::id caller = std::this_thread::get_id();

    const auto fail = [&](std::size_t chunk, std::exception_ptr error) {
        // Called with mutex held.
        if (chunk < failedChunk) {
            failedChunk = chunk;
            failure = std::move(error);
        }
        slotFreed.notify_all();
    };

    TThreadPool::Shared().ParallelFor(count, [&](std::size_t chunk) {
        const std::size_t slot = chunk % window;
        {
            // The slot is free once the chunk window places before this one is written.
            std::unique_lock lock(mutex);
            slotFreed.wait(lock, [&] { return chunk < written + window || failedChunk < chunk; });
            if (failedChunk < chunk) return; // it would never be written
        }
        TChunkBuffer& buffer = buffers[slot];
        buffer.Clear();
        try {
            bytes[slot] = format(chunk, slot, buffer);
        } catch (...) {
            std::lock_guard lock(mutex);
            fail(chunk, std::current_exception());
            return;
        }
        std::unique_lock lock(mutex);
        ready[slot] = 1;
        // Whoever finishes the chunk next in line writes it and every finished one after it;
        // holding the lock keeps the writes in order, and other threads keep formatting.
        while (written < count && written < failedChunk && ready[written % window]) {
            const std::size_t next = written % window;
            try {
                file.Write(bytes[next]);
            } catch (...) {
                fail(written, std::current_exception());
                break;
            }
            ready[next] = 0;
            ++written;
            slotFreed.notify_all();
        }
        if (progress && std::this_thread::get_id() == caller && failedChunk == count) {
            const std::size_t done = written;
            lock.unlock();
            progress(done);
        }
    });
    if (failure) std::rethrow_exception(failure);
    if (progress) progress(written);
}
