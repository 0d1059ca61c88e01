#pragma once
// One piece of work run on the shared thread pool while the calling thread does another,
// joined before anything it uses goes away.
#include "base/ThreadPool.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

class TBackgroundTask {
  public:
    // Starts work on a pool thread. work may throw; Wait rethrows it.
    explicit TBackgroundTask(std::function<void()> work) : state_(std::make_shared<State>())
    {
        TThreadPool::Shared().Submit([state = state_, work = std::move(work)] {
            std::exception_ptr error;
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(state->mutex);
            state->error = error;
            state->done = true;
            state->finished.notify_all();
        });
    }
    // Waits for the work to end (an exception of its own is dropped: the caller is already
    // leaving with one, or did not ask).
    ~TBackgroundTask() { Join(); }
    TBackgroundTask(const TBackgroundTask&) = delete;
    TBackgroundTask& operator=(const TBackgroundTask&) = delete;

    // Waits for the work to end and rethrows what it threw.
    void Wait()
    {
        Join();
        if (state_->error) std::rethrow_exception(std::exchange(state_->error, nullptr));
    }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        std::exception_ptr error;
    };
    void Join()
    {
        std::unique_lock lock(state_->mutex);
        state_->finished.wait(lock, [this] { return state_->done; });
    }

    std::shared_ptr<State> state_;
};
