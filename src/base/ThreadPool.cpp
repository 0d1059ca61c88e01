#include "base/ThreadPool.h"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

namespace {

std::atomic<unsigned> g_threadCount{0}; // 0: the default

unsigned DefaultThreadCount()
{
    if (const char* text = std::getenv("TARVO_THREADS")) {
        unsigned value = 0;
        const char* end = text + std::strlen(text);
        const auto [stop, error] = std::from_chars(text, end, value);
        if (error == std::errc() && stop == end && value >= 1) return value;
    }
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware >= 1 ? hardware : 1;
}

} // namespace

TThreadPool& TThreadPool::Shared()
{
    static TThreadPool pool;
    return pool;
}

unsigned TThreadPool::ThreadCount()
{
    const unsigned set = g_threadCount.load(std::memory_order_relaxed);
    if (set != 0) return set;
    static const unsigned fallback = DefaultThreadCount();
    return fallback;
}

void TThreadPool::SetThreadCount(unsigned count)
{
    g_threadCount.store(count, std::memory_order_relaxed);
}

TThreadPool::~TThreadPool()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

void TThreadPool::EnsureWorkers(unsigned count)
{
    // Called with mutex_ held. Workers are only ever added: a smaller count later just leaves
    // some of them idle.
    while (workers_.size() < count)
        workers_.emplace_back([this] { WorkerLoop(); });
}

void TThreadPool::WorkerLoop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) return; // stopping, nothing left
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        task = nullptr; // captured state released outside the lock
        lock.lock();
    }
}

void TThreadPool::Submit(std::function<void()> task)
{
    {
        std::lock_guard lock(mutex_);
        const unsigned threads = ThreadCount();
        EnsureWorkers(threads > 1 ? threads - 1 : 1);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void TThreadPool::ParallelFor(std::size_t blocks, const std::function<void(std::size_t)>& block)
{
    if (blocks == 0) return;
    const unsigned threads = ThreadCount();
    if (threads <= 1 || blocks == 1) {
        for (std::size_t i = 0; i < blocks; ++i)
            block(i);
        return;
    }

    // Shared with the helpers, which may start after everything is done: they then find no
    // block left and never touch block, which lives on the caller's stack.
    struct State {
        const std::function<void(std::size_t)>* block = nullptr;
        std::size_t blocks = 0;
        std::atomic<std::size_t> next{0};
        std::mutex mutex;
        std::condition_variable finished;
        std::size_t done = 0; // under mutex
        std::exception_ptr error;
    };
    const auto state = std::make_shared<State>();
    state->block = &block;
    state->blocks = blocks;

    const auto run = [](State& s) {
        for (;;) {
            const std::size_t i = s.next.fetch_add(1, std::memory_order_relaxed);
            if (i >= s.blocks) return;
            std::exception_ptr error;
            try {
                (*s.block)(i);
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(s.mutex);
            if (error && !s.error) s.error = std::move(error);
            // Released under the lock: the caller may rethrow and free the exception as soon
            // as the last block is counted, so no helper may touch it afterwards.
            error = nullptr;
            if (++s.done == s.blocks) s.finished.notify_all();
        }
    };

    const std::size_t helpers = std::min<std::size_t>(threads - 1, blocks - 1);
    {
        std::lock_guard lock(mutex_);
        EnsureWorkers(threads - 1);
        for (std::size_t h = 0; h < helpers; ++h)
            tasks_.emplace_back([state, run] { run(*state); });
    }
    if (helpers == 1)
        wake_.notify_one();
    else
        wake_.notify_all();

    run(*state);
    std::exception_ptr error;
    {
        std::unique_lock lock(state->mutex);
        state->finished.wait(lock, [&] { return state->done == state->blocks; });
        error = std::move(state->error); // the state may outlive this call in a helper
    }
    if (error) std::rethrow_exception(error);
}
