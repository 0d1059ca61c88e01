// The pool hands a block's exception to the caller of ParallelFor, after every started block
// has ended, and stays usable.
#include "base/ThreadPool.h"

#include "base/VorError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

class ThreadPoolTest : public testing::Test {
  protected:
    void TearDown() override { TThreadPool::SetThreadCount(0); }
};

// Blocks that throw: one on whichever thread takes it, every block taken by a worker, or
// every block; on one thread and on several.
TEST_F(ThreadPoolTest, ABlocksExceptionReachesTheCallerAfterAllBlocksEnded)
{
    enum class Thrower { BlockFive, EveryWorker, Every };
    struct Case {
        const char* name;
        Thrower thrower;
    };
    const Case cases[] = {{"block 5", Thrower::BlockFive},
                          {"every block on a worker", Thrower::EveryWorker},
                          {"every block", Thrower::Every}};
    const auto caller = std::this_thread::get_id();
    for (const unsigned threads : {1u, 2u, 4u, 8u}) {
        TThreadPool::SetThreadCount(threads);
        for (const Case& c : cases) {
            if (c.thrower == Thrower::EveryWorker && threads == 1) continue; // no worker
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
            constexpr std::size_t kBlocks = 64;
            std::atomic<int> running{0};
            std::atomic<bool> workerTook{false};
            std::string message;
            try {
                TThreadPool::Shared().ParallelFor(kBlocks, [&](std::size_t i) {
                    ++running;
                    const bool onWorker = std::this_thread::get_id() != caller;
                    if (onWorker) workerTook = true;
                    // The calling thread waits a while for a worker, so the workers take
                    // blocks too.
                    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                    while (threads > 1 && !workerTook && std::chrono::steady_clock::now() < until)
                        std::this_thread::yield();
                    --running;
                    const bool throws = c.thrower == Thrower::Every ||
                                        (c.thrower == Thrower::BlockFive && i == 5) ||
                                        (c.thrower == Thrower::EveryWorker && onWorker);
                    if (throws) throw TVorError("block " + std::to_string(i));
                });
            } catch (const TVorError& e) {
                message = e.what();
            }
            if (threads > 1) {
                EXPECT_TRUE(workerTook.load());
            }
            EXPECT_EQ(message.rfind("block ", 0), 0u) << "no exception reached the caller";
            if (c.thrower == Thrower::BlockFive) {
                EXPECT_EQ(message, "block 5");
            }
            EXPECT_EQ(running.load(), 0) << "a block still ran after ParallelFor returned";

            // The pool is whole afterwards.
            std::vector<int> done(kBlocks, 0);
            TThreadPool::Shared().ParallelFor(kBlocks, [&](std::size_t i) { done[i] = 1; });
            EXPECT_EQ(done, std::vector<int>(kBlocks, 1));
        }
    }
}

} // namespace
