#include "support/hangguard.h"

#include <QFile>

#include <chrono>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vrix::test {
namespace {
// Long enough for any reader that does not wait on the pipe, on a loaded machine.
constexpr auto kGenerousWait = std::chrono::seconds(30);
constexpr auto kPoll = std::chrono::milliseconds(100);

qint64 addressSpaceInUse()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readLine().split(' ').value(0).toLongLong() * ::sysconf(_SC_PAGESIZE);
}
}  // namespace

PipeWatch::PipeWatch(const QString& path)
    : thread_([this, native = QFile::encodeName(path)] { watch(native); })
{
}

PipeWatch::~PipeWatch()
{
    finish();
}

void PipeWatch::watch(const QByteArray& path)
{
    std::unique_lock lock(mutex_);
    if (finished_.wait_for(lock, kGenerousWait, [this] { return done_; }))
        return;
    while (!done_) {
        // Opening the writing end without blocking succeeds only while a reader waits.
        const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            freed_ = true;
            ::close(fd);
        }
        finished_.wait_for(lock, kPoll, [this] { return done_; });
    }
}

bool PipeWatch::finish()
{
    {
        const std::lock_guard lock(mutex_);
        done_ = true;
    }
    finished_.notify_all();
    if (thread_.joinable())
        thread_.join();
    return freed_;
}

std::optional<QByteArray> runInChildProcess(const std::function<QByteArray()>& work)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return std::nullopt;
    const qint64 inUse = addressSpaceInUse();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        ::close(channel[0]);
#ifndef __SANITIZE_ADDRESS__
        if (inUse > 0) {
            const rlim_t bound = rlim_t(inUse) + (rlim_t(1) << 30);
            const rlimit limit{bound, bound};
            ::setrlimit(RLIMIT_AS, &limit);
        }
#endif
        // Nothing may leave the child but its answer: an exception would go on into the
        // test framework's copy in the child.
        QByteArray result;
        try {
            result = work();
        } catch (...) {
            ::_exit(4);
        }
        qsizetype sent = 0;
        while (sent < result.size()) {
            const ssize_t n =
                ::write(channel[1], result.constData() + sent, size_t(result.size() - sent));
            if (n <= 0)
                ::_exit(3);
            sent += n;
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    // The child's answer is read while it runs, so that a long one never blocks it.
    ::fcntl(channel[0], F_SETFL, ::fcntl(channel[0], F_GETFL) | O_NONBLOCK);
    QByteArray result;
    const auto readAvailable = [&] {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0)
            result.append(buffer, qsizetype(n));
    };
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kGenerousWait;
    pid_t ended = 0;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        readAvailable();
        std::this_thread::sleep_for(kPoll);
    }
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ::close(channel[0]);
        return std::nullopt;
    }
    readAvailable();
    ::close(channel[0]);
    if (ended != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return result;
}

}  // namespace vrix::test
