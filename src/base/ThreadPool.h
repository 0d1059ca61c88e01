#pragma once
// One process-wide pool of worker threads for the heavy project operations (frame loading,
// the optimizer). Threads are made once and kept, so handing out work costs a wake-up, not a
// thread start. Everything with a visible effect stays on the calling thread; the workers
// only compute.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TThreadPool {
  public:
    static TThreadPool& Shared();

    // Threads that parallel work may use, the calling thread included: the value given to
    // SetThreadCount, else the environment variable TARVO_THREADS (a whole number, at least 1),
    // else the machine's hardware threads. 1 means everything runs on the calling thread.
    static unsigned ThreadCount();
    // 0 returns to the default above; benchmarks and tests use it to compare 1 and N threads.
    static void SetThreadCount(unsigned count);

    // Runs task on a worker thread some time later. Tasks must not throw.
    void Submit(std::function<void()> task);

    // Calls block(0) ... block(blocks - 1), spread over up to ThreadCount() threads with the
    // calling thread taking part, and returns when all have returned. Blocks are handed out in
    // order to whichever thread is free. The first exception a block throws is rethrown here
    // once every started block has ended.
    void ParallelFor(std::size_t blocks, const std::function<void(std::size_t)>& block);

    TThreadPool(const TThreadPool&) = delete;
    TThreadPool& operator=(const TThreadPool&) = delete;
    ~TThreadPool();

  private:
    TThreadPool() = default;
    void EnsureWorkers(unsigned count);
    void WorkerLoop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::thread> workers_;
    bool stopping_ = false;
};
