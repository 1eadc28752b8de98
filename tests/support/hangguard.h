#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace vrix::test {

// Watches a named pipe while a test runs code that must never wait on it. A reader that opens
// the pipe would wait for ever for a writer; after a generous wait the watch opens the pipe's
// other end and closes it at once, as often as a reader waits, so that such a reader sees an
// empty file and the test goes on to fail instead of hanging. finish() ends the watch and tells
// whether a reader had to be freed.
class PipeWatch {
public:
    explicit PipeWatch(const QString& path);
    ~PipeWatch();
    PipeWatch(const PipeWatch&) = delete;
    PipeWatch& operator=(const PipeWatch&) = delete;

    bool finish();

private:
    void watch(const QByteArray& path);

    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    bool freed_ = false;
    std::thread thread_;
};

// Runs `work` in a child process and returns what it returned; nothing when the child did not
// finish (it is ended after a generous wait) or died, for one when it reached its memory bound
// (about 1 GB more than the process holds when it starts; none under AddressSanitizer, which
// reserves the address space). For code that might block or read without end. The child shares
// no display connection with the test, so `work` must show no window.
std::optional<QByteArray> runInChildProcess(const std::function<QByteArray()>& work);

}  // namespace vrix::test
