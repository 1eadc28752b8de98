#pragma once

// Work handed to a pool whose result someone will wait for: whoever comes to it first does it,
// the pool's thread or the thread that wants the result. A waiter whose pool has not started
// the work yet (every core busy) does it at once instead of waiting for a thread to be free.

#include <atomic>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <utility>

namespace vrix::platform {

template <typename T> class ClaimedWork {
public:
    explicit ClaimedWork(std::function<T()> work)
        : work_(std::move(work))
        , result_(promise_.get_future().share())
    {
    }

    // Does the work unless another thread has claimed it; for the pool's thread.
    void run()
    {
        if (claimed_.exchange(true))
            return;
        try {
            promise_.set_value(work_());
        } catch (...) {
            promise_.set_exception(std::current_exception());
        }
        work_ = nullptr;
    }

    // The result, done here if no thread has claimed the work yet; an exception the work threw
    // is thrown again.
    const T& get()
    {
        run();
        return result_.get();
    }

private:
    std::atomic<bool> claimed_{false};
    std::function<T()> work_;
    std::promise<T> promise_;
    std::shared_future<T> result_;
};

}  // namespace vrix::platform
