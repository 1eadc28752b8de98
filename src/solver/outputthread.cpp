// The solver's output between the process and the parser: read from the process's pipe and
// parsed on the output thread, and what the parser finds handed back to the object's thread in
// batches, without a lock either thread waits on.
#include "base/logger.h"
#include "solver/solver.h"

#include <QElapsedTimer>
#include <QMetaObject>

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// A block holds the parser, and any slot of the object's thread that needs it meanwhile, for a
// few milliseconds at most.
constexpr qsizetype kBlockBytes = 256 * 1024;
// What one turn of the output thread reads from the pipe at most before it parses again.
constexpr qsizetype kReadShareBytes = 1 << 20;
// Reports waiting for the object's thread. Beyond it the parser waits (the pipe is still read),
// so that a window slower than the parser holds a bounded backlog of reports. (One block gives
// a few thousand at most.)
constexpr size_t kMaxReports = 20000;
// Reports are sent in slices of the object's thread of about this long.
constexpr qint64 kDeliverySliceMs = 8;

thread_local bool outputThread = false;

// Output read and not parsed yet, in chunks that are filled by reads of the pipe and taken a
// block at a time from the front: neither end moves what lies between them, however long the
// backlog grows while the parser waits for the window.
class Backlog {
public:
    bool empty() const { return size_ == 0; }
    qsizetype size() const { return size_; }
    void clear()
    {
        chunks_.clear();
        front_ = size_ = 0;
    }
    // One read of the pipe: what read() returns.
    ssize_t readFrom(int fd)
    {
        if (chunks_.empty() || chunks_.back().size() + kReadBytes > kChunkBytes) {
            chunks_.push_back(std::exchange(spare_, {}));
            chunks_.back().reserve(kChunkBytes);
        }
        QByteArray& chunk = chunks_.back();
        const qsizetype at = chunk.size();
        chunk.resize(at + kReadBytes);
        const ssize_t n = ::read(fd, chunk.data() + at, size_t(kReadBytes));
        chunk.resize(at + std::max<qsizetype>(n, 0));
        size_ += std::max<qsizetype>(n, 0);
        return n;
    }
    // Up to `most` bytes from the front.
    QByteArray take(qsizetype most)
    {
        const QByteArray& chunk = chunks_.front();
        const qsizetype size = std::min(most, chunk.size() - front_);
        QByteArray block = chunk.mid(front_, size);
        front_ += size;
        size_ -= size;
        if (front_ == chunk.size()) {
            // Kept for the next chunk, its memory already there.
            spare_ = std::move(chunks_.front());
            spare_.resize(0);
            chunks_.pop_front();
            front_ = 0;
        }
        return block;
    }

private:
    static constexpr qsizetype kChunkBytes = 1 << 20;
    static constexpr qsizetype kReadBytes = 128 * 1024;
    std::deque<QByteArray> chunks_;
    QByteArray spare_;
    qsizetype front_ = 0;  // parsed in the first chunk
    qsizetype size_ = 0;
};

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

}  // namespace

bool Solver::onOutputThread()
{
    return outputThread;
}

template <typename Mutex>
std::unique_lock<Mutex> Solver::hold(Mutex& mutex) const
{
    std::unique_lock lock(mutex, std::try_to_lock);
    if (lock.owns_lock())
        return lock;
    QElapsedTimer waited;
    waited.start();
    lock.lock();
    if (!onOutputThread()) {
        lockWaitCount_.fetch_add(1, std::memory_order_relaxed);
        lockWaitNanoseconds_.fetch_add(waited.nsecsElapsed(), std::memory_order_relaxed);
    }
    return lock;
}
template std::unique_lock<std::recursive_mutex> Solver::hold(std::recursive_mutex&) const;
template std::unique_lock<std::mutex> Solver::hold(std::mutex&) const;

Solver::LockWaits Solver::lockWaits() const
{
    return {lockWaitCount_.load(std::memory_order_relaxed),
            lockWaitNanoseconds_.load(std::memory_order_relaxed)};
}

Solver::~Solver()
{
    outputQuit_ = true;
    if (outputThread_.joinable()) {
        wakeOutputThread();
        outputThread_.join();
    }
    for (int fd : newSources_)
        ::close(fd);
    closeFd(wakeFd_);
    dropReports();
    if (filling_)
        handover_.recycle(filling_);
}

void Solver::readOutputFrom(int fd)
{
    {
        const auto lock = hold(outputMutex_);
        newSources_.push_back(fd);
        outputBusy_ = true;
        requestsWaiting_ = true;
    }
    wakeOutputThread();
}

void Solver::processFinished(int exitCode, QProcess::ExitStatus status)
{
    processRunning_ = false;
    {
        const auto lock = hold(outputMutex_);
        processEnded_ = OutputEnd{exitCode, status};
        outputBusy_ = true;
        requestsWaiting_ = true;
    }
    wakeOutputThread();
}

// The thread starts with the first output it has to read.
void Solver::wakeOutputThread()
{
    if (!outputThread_.joinable()) {
        wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        outputThread_ = std::thread(&Solver::outputLoop, this);
    }
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

bool Solver::roomForReports() const
{
    return reportsUnbounded_.load() || handover_.pending() < kMaxReports;
}

void Solver::outputLoop()
{
    outputThread = true;
    filling_ = handover_.emptyBatch();
    int fd = -1;  // the pipe being read
    Backlog backlog;
    std::optional<OutputEnd> ended;  // the process has ended: what is in the pipe is its last
    bool busy = true;  // as far as this thread knows, outputBusy_ is set
    // A pipe's process has not been reported ended yet: the thread is not done with its run
    // even when the pipe has closed.
    bool awaitingEnd = false;
    for (;;) {
        if (outputQuit_)
            break;
        if (requestsWaiting_.exchange(false)) {
            std::lock_guard lock(outputMutex_);
            if (discardsDone_ != discardsAsked_) {
                // The run's output goes, with the reports it gave and its end.
                closeFd(fd);
                backlog.clear();
                ended.reset();
                awaitingEnd = false;
                processEnded_.reset();
                runEnd_.reset();
                filling_->calls.clear();
                discardsDone_ = discardsAsked_;
                outputIdle_.notify_all();
            }
            for (int source : std::exchange(newSources_, {})) {
                closeFd(fd);
                fd = source;
                awaitingEnd = true;
            }
            if (processEnded_) {
                ended = std::exchange(processEnded_, std::nullopt);
                awaitingEnd = false;
            }
            busy = true;
        }
        if (busy && fd < 0 && backlog.empty() && !ended && !awaitingEnd) {
            // Everything asked is done, unless more was asked meanwhile.
            std::lock_guard lock(outputMutex_);
            if (!requestsWaiting_) {
                outputBusy_ = false;
                busy = false;
                outputIdle_.notify_all();
            }
            continue;
        }
        // What the pipe holds now, without waiting for more: a share at a time while the parser
        // can go on, all of it while the parser waits for room or once the process has ended.
        // A paced run's pipe is read only once everything read before is parsed and there is
        // room for what it gives: the solver waits on its full pipe meanwhile.
        const bool room = roomForReports();
        const bool paced = pacedOutput_.load(std::memory_order_relaxed) && !ended;
        bool progress = false;
        while (fd >= 0 && (paced ? room && backlog.empty()
                                 : ended || !room || backlog.size() < kReadShareBytes)) {
            const ssize_t n = backlog.readFrom(fd);
            if (n > 0) {
                progress = true;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // The end of the output (or of what the ended process left in the pipe).
            if (n == 0 || errno != EAGAIN || ended)
                closeFd(fd);
            break;
        }
        if (!backlog.empty()) {
            if (room) {
                consumeOutput(backlog.take(kBlockBytes));
                publishReports();
                continue;
            }
            // Woken when the object's thread has taken enough of the reports.
            wantsRoom_ = true;
            if (roomForReports())
                continue;
        } else if (paced && !room) {
            wantsRoom_ = true;
            if (roomForReports())
                continue;
        } else if (ended && fd < 0) {
            // The end is reported after everything the output before it gave; the thread has
            // nothing left to do then, unless more was asked meanwhile.
            {
                std::lock_guard lock(outputMutex_);
                runEnd_ = std::exchange(ended, std::nullopt);
                if (!requestsWaiting_) {
                    outputBusy_ = false;
                    busy = false;
                    outputIdle_.notify_all();
                }
            }
            queueReport(PendingCall([this] { finishParsedRun(); }));
            publishReports();
            continue;
        }
        if (progress)
            continue;
        publishReports();
        // Nothing to do until output comes, the object's thread asks for something, or the
        // reports leave room. A paced run's output waiting for room is not watched: it is read
        // once there is room.
        pollfd waits[2] = {{wakeFd_, POLLIN, 0}, {fd, POLLIN, 0}};
        const bool watchOutput = fd >= 0 && !(paced && !room);
        if (::poll(waits, watchOutput ? 2 : 1, -1) > 0 && (waits[0].revents & POLLIN)) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(wakeFd_, &count, sizeof count);
        }
    }
    closeFd(fd);
}

void Solver::publishReports()
{
    if (filling_->calls.empty())
        return;
    handover_.publish(filling_);
    filling_ = handover_.emptyBatch();
    if (!reportsScheduled_.exchange(true))
        QMetaObject::invokeMethod(
            this, [this] { deliverReports(); }, Qt::QueuedConnection);
}

bool Solver::finishParsedRun()
{
    auto lock = hold(outputMutex_);
    const std::optional<OutputEnd> ended = std::exchange(runEnd_, std::nullopt);
    lock.unlock();
    if (ended)
        finishRun(ended->exitCode, ended->status);
    return ended.has_value();
}

void Solver::setReportsUnbounded(bool unbounded)
{
    reportsUnbounded_ = unbounded;
    if (unbounded && outputThread_.joinable())
        wakeOutputThread();
}

void Solver::dropReports()
{
    for (ReportHandover::Batch* batch = handover_.take(); batch;) {
        ReportHandover::Batch* next = batch->next;
        handover_.recycle(batch);
        batch = next;
    }
    while (sending_) {
        ReportHandover::Batch* next = sending_->next;
        handover_.recycle(sending_);
        sending_ = next;
    }
    sent_ = 0;
    ++reportGeneration_;
}

void Solver::discardOutput()
{
    if (outputThread_.joinable()) {
        auto lock = hold(outputMutex_);
        for (int fd : std::exchange(newSources_, {}))
            ::close(fd);
        const unsigned asked = ++discardsAsked_;
        requestsWaiting_ = true;
        lock.unlock();
        wakeOutputThread();
        lock.lock();
        // The block being parsed ends first; nothing of the run comes after it.
        outputIdle_.wait(lock, [&] { return discardsDone_ == asked; });
    }
    dropReports();
}

void Solver::settleOutput()
{
    if (outputThread_.joinable()) {
        setReportsUnbounded(true);
        auto lock = hold(outputMutex_);
        outputIdle_.wait(lock, [this] { return !outputBusy_; });
        lock.unlock();
        setReportsUnbounded(false);
    }
    if (!finishParsedRun())
        deliverReports(true);
}

void Solver::logInOrder(int level, const QString& code, const QString& message)
{
    if (!onOutputThread()) {
        Logger::instance().log(level, code, message);
        return;
    }
    queueReport(
        PendingCall([level, code, message] { Logger::instance().log(level, code, message); }));
}

void Solver::queueReport(PendingCall call)
{
    filling_->calls.push_back(std::move(call));
}

void Solver::deliverReports(bool all)
{
    if (!all)
        reportsScheduled_ = false;
    // A receiver that lets events run (a message box) leaves the reports to the call that is
    // sending them, so that they stay in order.
    if (delivering_)
        return;
    delivering_ = true;
    QElapsedTimer slice;
    slice.start();
    // A receiver that drops the reports (a reset, a new run) ends the sending at once.
    const unsigned generation = reportGeneration_;
    while (reportGeneration_ == generation) {
        if (!sending_ || sent_ == sending_->calls.size()) {
            if (sending_) {
                // Sent: the batch goes back for the output thread to fill again.
                ReportHandover::Batch* done = sending_;
                sending_ = done->next;
                sent_ = 0;
                handover_.recycle(done);
                if (wantsRoom_ && handover_.pending() < kMaxReports / 2 && wantsRoom_.exchange(false))
                    wakeOutputThread();
                continue;
            }
            sending_ = handover_.take();
            if (!sending_)
                break;
            continue;
        }
        PendingCall call = std::move(sending_->calls[sent_++]);
        call();
        if (!all && slice.elapsed() >= kDeliverySliceMs)
            break;
    }
    delivering_ = false;
    const bool more = sending_ || handover_.hasPublished();
    if (more && !reportsScheduled_.exchange(true))
        QMetaObject::invokeMethod(
            this, [this] { deliverReports(); }, Qt::QueuedConnection);
}
