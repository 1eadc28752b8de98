/*
 * Runs queued write jobs one at a time on a single thread, started by the first job and shared by
 * the whole process. Submitting and waiting meet in one mutex-guarded state: the queue, plus a
 * flag and path for the job in progress. One condition variable wakes the thread for work, the
 * other wakes waiters after a job ends. At destruction the queue is drained before the thread is
 * joined.
 */
#include "platform/backgroundwrites.h"

#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vrix::platform {

namespace {

thread_local bool onWriterThread = false;

class BackgroundWriter {
public:
    ~BackgroundWriter()
    {
        {
            std::unique_lock lock(mutex);
            idle.wait(lock, [this] { return queue.empty() && !running; });
            stopping = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
    }

    void submit(const QString& path, std::function<void()> job)
    {
        {
            const std::lock_guard lock(mutex);
            if (!thread.joinable())
                thread = std::thread([this] { run(); });
            // A replaced job keeps its place: with A and B queued, a newer A still runs before B.
            // A job already running has left the queue, so a newer one for its path is queued
            // behind it.
            bool replaced = false;
            for (Job& queued : queue)
                if (queued.path == path) {
                    queued.work = std::move(job);
                    replaced = true;
                    break;
                }
            if (!replaced)
                queue.push_back(Job{path, std::move(job)});
        }
        wake.notify_all();
    }

    void wait()
    {
        // A job that waited here would wait for itself to finish, and never return.
        if (onWriterThread)
            return;
        std::unique_lock lock(mutex);
        idle.wait(lock, [this] { return queue.empty() && !running; });
    }

    void waitFor(const QString& name)
    {
        if (onWriterThread)
            return;
        // Compares the bare file name, so a/x.stl also waits for b/x.stl.
        const auto writes = [&name](const QString& path) {
            return QFileInfo(path).fileName() == name;
        };
        std::unique_lock lock(mutex);
        idle.wait(lock, [&] {
            return !(running && writes(runningPath)) &&
                   std::none_of(queue.cbegin(), queue.cend(),
                                [&](const Job& job) { return writes(job.path); });
        });
    }

private:
    struct Job {
        QString path;
        std::function<void()> work;
    };

    void run()
    {
        onWriterThread = true;
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            if (queue.empty())
                return;
            Job job = std::move(queue.front());
            queue.pop_front();
            running = true;
            runningPath = job.path;
            // The job runs unlocked so that submit() does not block on it; running stays true, so
            // waiters still count it.
            lock.unlock();
            job.work();
            // Frees what the job captured before waiters are told it is finished.
            job.work = nullptr;
            lock.lock();
            running = false;
            idle.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Job> queue;
    bool running = false;
    QString runningPath;
    bool stopping = false;
    std::thread thread;
};

BackgroundWriter& writer()
{
    static BackgroundWriter instance;
    return instance;
}

}  // namespace

void writeInBackground(const QString& path, std::function<void()> job)
{
    writer().submit(path, std::move(job));
}

void waitForBackgroundWrites()
{
    writer().wait();
}

void waitForBackgroundWritesTo(const QString& path)
{
    // A link is waited for as the file it names.
    const QFileInfo file(path);
    writer().waitFor(file.isSymLink() ? QFileInfo(file.symLinkTarget()).fileName()
                                      : file.fileName());
}

}  // namespace vrix::platform
