#include "platform/parts.h"

#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace vrix::platform {

namespace {

// What the threads doing the parts share. A pool thread that starts after every part has been
// taken finds none left and never calls the work, which may be gone by then.
struct Parts {
    std::size_t count = 0;
    const std::function<void(std::size_t)>* work = nullptr;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable allDone;
    std::size_t done = 0;
    std::exception_ptr failure;

    void takeParts()
    {
        for (;;) {
            const std::size_t part = next.fetch_add(1);
            if (part >= count)
                return;
            std::exception_ptr error;
            try {
                (*work)(part);
            } catch (...) {
                error = std::current_exception();
            }
            const std::lock_guard lock(mutex);
            if (error && !failure)
                failure = error;
            if (++done == count)
                allDone.notify_all();
        }
    }
};

}  // namespace

void runInParts(std::size_t count, const std::function<void(std::size_t)>& part)
{
    if (count == 0)
        return;
    if (count == 1) {
        part(0);
        return;
    }
    auto parts = std::make_shared<Parts>();
    parts->count = count;
    parts->work = &part;
    for (std::size_t helper = 1; helper < count; ++helper)
        QThreadPool::globalInstance()->start([parts] { parts->takeParts(); });
    parts->takeParts();
    std::unique_lock lock(parts->mutex);
    parts->allDone.wait(lock, [&parts] { return parts->done == parts->count; });
    if (parts->failure)
        std::rethrow_exception(parts->failure);
}

}  // namespace vrix::platform
