// The parallel chunk writer: whatever the threads and the window, the file holds the chunks in
// order; the lowest failing chunk's error is the one reported and nothing after it is written;
// progress is reported on the calling thread only.
#include "base/ThreadPool.h"
#include "base/VorError.h"
#include "export/ChunkWriter.h"
#include "support/SampleFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>

namespace {

// Chunk i: its number and a run of letters of a length that varies, so a chunk out of place
// or cut short shows; every 17th is slow, so later chunks finish first.
std::string ChunkText(std::size_t i)
{
    return std::to_string(i) + ":" + std::string(1 + (i * 7919) % 3000, char('a' + i % 26)) + "\n";
}

std::string_view Format(std::size_t chunk, TChunkBuffer& out)
{
    if (chunk % 17 == 3) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const std::string text = ChunkText(chunk);
    out.Append(text.data(), text.size());
    return {out.Data(), out.Size()};
}

class ChunkWriterTest : public ::testing::TestWithParam<std::tuple<unsigned, std::size_t>> {
  protected:
    void SetUp() override { TThreadPool::SetThreadCount(std::get<0>(GetParam())); }
    void TearDown() override { TThreadPool::SetThreadCount(0); }
    std::size_t Window() const { return std::get<1>(GetParam()); }
};

TEST_P(ChunkWriterTest, ChunksArriveInOrder)
{
    const std::string path = (tarvo_test::TestTempDir() / "chunks.txt").string();
    constexpr std::size_t kCount = 300;
    std::string expected;
    for (std::size_t i = 0; i < kCount; ++i)
        expected += ChunkText(i);
    const std::thread::id caller = std::this_thread::get_id();
    std::size_t lastProgress = 0;
    bool elsewhere = false;
    TAtomicFile file(path);
    WriteChunksInOrder(
        file, kCount, Window(),
        [](std::size_t chunk, std::size_t, TChunkBuffer& out) { return Format(chunk, out); },
        [&](std::size_t written) {
            elsewhere = elsewhere || std::this_thread::get_id() != caller;
            EXPECT_GE(written, lastProgress);
            lastProgress = written;
        });
    file.Commit();
    EXPECT_EQ(tarvo_test::ReadFileBytes(path), expected);
    EXPECT_FALSE(elsewhere) << "progress reported on a worker thread";
    EXPECT_EQ(lastProgress, kCount);
}

// Chunks 40 and 25 fail (40 possibly first in time): 25's error is reported, and the file
// holds exactly the chunks before it.
TEST_P(ChunkWriterTest, TheFirstFailingChunkIsReported)
{
    const std::string path = (tarvo_test::TestTempDir() / "chunks.txt").string();
    std::string before;
    for (std::size_t i = 0; i < 25; ++i)
        before += ChunkText(i);
    TAtomicFile file(path);
    try {
        WriteChunksInOrder(file, 200, Window(),
                           [](std::size_t chunk, std::size_t, TChunkBuffer& out) {
                               if (chunk == 40) throw TVorError("chunk 40");
                               if (chunk == 25) {
                                   std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                   throw TVorError("chunk 25");
                               }
                               return Format(chunk, out);
                           });
        ADD_FAILURE() << "no error";
    } catch (const TVorError& e) {
        EXPECT_EQ(std::string(e.what()), "chunk 25");
    }
    EXPECT_EQ(file.Size(), before.size());
}

INSTANTIATE_TEST_SUITE_P(ThreadsAndWindows, ChunkWriterTest,
                         ::testing::Combine(::testing::Values(1u, 6u),
                                            ::testing::Values(std::size_t{1}, std::size_t{3},
                                                              std::size_t{64})));

} // namespace
