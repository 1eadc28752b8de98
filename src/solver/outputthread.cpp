// The solver's output between the process and the parser: read on the object's thread, parsed
// on the output thread, and what the parser finds sent back in batches.
#include "base/logger.h"
#include "solver/solver.h"

#include <QElapsedTimer>
#include <QMetaObject>

namespace {

// A block holds the parser, and any slot of the object's thread that needs it meanwhile, for a
// few milliseconds at most.
constexpr qsizetype kBlockBytes = 256 * 1024;
// Output read ahead of the parser. Beyond it the reading waits for the parser to catch up; the
// process object keeps what arrives meanwhile.
constexpr qint64 kMaxQueuedBytes = 8 << 20;
// What one call of the object's thread moves from the process to the queue at most.
constexpr qint64 kReadShareBytes = 1 << 20;
// Reports waiting for the object's thread. Beyond it the parser waits, so that a window slower
// than the parser holds a bounded backlog. (One block gives a few thousand at most.)
constexpr size_t kMaxReports = 20000;
// Reports are sent in slices of the object's thread of about this long.
constexpr qint64 kDeliverySliceMs = 8;

thread_local bool outputThread = false;

}  // namespace

bool Solver::onOutputThread()
{
    return outputThread;
}

Solver::~Solver()
{
    {
        std::lock_guard lock(outputMutex_);
        outputQuit_ = true;
        outputQueue_.clear();
    }
    outputWork_.notify_all();
    setReportsUnbounded(true);
    if (outputThread_.joinable())
        outputThread_.join();
}

void Solver::readOutput()
{
    if (!process_)
        return;
    std::unique_lock lock(outputMutex_);
    qint64 room = kMaxQueuedBytes - queuedBytes_;
    if (room <= 0) {
        // The output thread asks for more once it has parsed half of what waits.
        readPaused_ = true;
        return;
    }
    lock.unlock();
    // A bounded share per call, taken in blocks as they are queued; the rest is read by a call
    // queued behind the events waiting.
    qint64 share = kReadShareBytes;
    while (room > 0 && share > 0 && process_->bytesAvailable() > 0) {
        const QByteArray block = process_->read(std::min({room, share, qint64(kBlockBytes)}));
        room -= block.size();
        share -= block.size();
        queueOutput(block);
    }
    if (process_ && process_->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &Solver::readOutput, Qt::QueuedConnection);
}

void Solver::processFinished(int exitCode, QProcess::ExitStatus status)
{
    processRunning_ = false;
    // What the process wrote last is parsed before its end is reported.
    if (process_)
        queueOutput(process_->readAll());
    OutputBlock end;
    end.end = true;
    end.exitCode = exitCode;
    end.status = status;
    std::unique_lock lock(outputMutex_);
    outputQueue_.push_back(std::move(end));
    readPaused_ = false;
    lock.unlock();
    wakeOutputThread();
}

void Solver::queueOutput(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    std::unique_lock lock(outputMutex_);
    for (qsizetype at = 0; at < bytes.size(); at += kBlockBytes) {
        OutputBlock block;
        block.bytes = bytes.mid(at, kBlockBytes);  // the whole text is shared, not copied
        queuedBytes_ += block.bytes.size();
        outputQueue_.push_back(std::move(block));
    }
    lock.unlock();
    wakeOutputThread();
}

// The thread starts with the first output it has to parse.
void Solver::wakeOutputThread()
{
    if (!outputThread_.joinable())
        outputThread_ = std::thread(&Solver::outputLoop, this);
    outputWork_.notify_one();
}

void Solver::outputLoop()
{
    outputThread = true;
    std::unique_lock lock(outputMutex_);
    for (;;) {
        outputWork_.wait(lock, [this] { return outputQuit_ || !outputQueue_.empty(); });
        if (outputQuit_)
            return;
        OutputBlock block = std::move(outputQueue_.front());
        outputQueue_.pop_front();
        outputBusy_ = true;
        lock.unlock();
        if (!block.end) {
            consumeOutput(block.bytes);
            // Room for the next block's reports first.
            std::unique_lock waiting(reportMutex_);
            const unsigned generation = reportGeneration_;
            reportsTaken_.wait(waiting, [&] {
                return reports_.size() < kMaxReports || reportsUnbounded_ ||
                       reportGeneration_ != generation;
            });
        }
        lock.lock();
        queuedBytes_ -= block.bytes.size();
        const bool end = block.end;
        if (end)
            runEnd_ = std::move(block);
        const bool resume = readPaused_ && queuedBytes_ <= kMaxQueuedBytes / 2;
        if (resume)
            readPaused_ = false;
        outputBusy_ = false;
        outputIdle_.notify_all();
        lock.unlock();
        // The end is reported after everything the output before it gave.
        if (end)
            queueReport(PendingCall([this] { finishParsedRun(); }));
        if (resume)
            QMetaObject::invokeMethod(this, &Solver::readOutput, Qt::QueuedConnection);
        lock.lock();
    }
}

bool Solver::finishParsedRun()
{
    std::unique_lock lock(outputMutex_);
    const std::optional<OutputBlock> ended = std::exchange(runEnd_, std::nullopt);
    lock.unlock();
    if (ended)
        finishRun(ended->exitCode, ended->status);
    return ended.has_value();
}

void Solver::setReportsUnbounded(bool unbounded)
{
    std::unique_lock lock(reportMutex_);
    reportsUnbounded_ = unbounded;
    lock.unlock();
    reportsTaken_.notify_all();
}

void Solver::discardOutput()
{
    auto dropReports = [this] {
        std::lock_guard lock(reportMutex_);
        reports_.clear();
        delivery_.clear();
        delivered_ = 0;
        ++reportGeneration_;
    };
    std::unique_lock lock(outputMutex_);
    for (const OutputBlock& block : outputQueue_)
        queuedBytes_ -= block.bytes.size();
    outputQueue_.clear();
    readPaused_ = false;
    lock.unlock();
    dropReports();
    setReportsUnbounded(true);
    lock.lock();
    outputIdle_.wait(lock, [this] { return !outputBusy_; });
    // The block that was being parsed may have ended the run or left reports.
    runEnd_.reset();
    lock.unlock();
    setReportsUnbounded(false);
    dropReports();
}

void Solver::settleOutput()
{
    setReportsUnbounded(true);
    std::unique_lock lock(outputMutex_);
    outputIdle_.wait(lock, [this] { return !outputBusy_ && outputQueue_.empty(); });
    lock.unlock();
    setReportsUnbounded(false);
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
    std::lock_guard lock(reportMutex_);
    reports_.push_back(std::move(call));
    if (!reportsScheduled_) {
        reportsScheduled_ = true;
        QMetaObject::invokeMethod(
            this, [this] { deliverReports(); }, Qt::QueuedConnection);
    }
}

void Solver::deliverReports(bool all)
{
    std::unique_lock lock(reportMutex_);
    if (!all)
        reportsScheduled_ = false;
    // A receiver that lets events run (a message box) leaves the reports to the call that is
    // sending them, so that they stay in order.
    if (delivering_ || (reports_.empty() && delivered_ == delivery_.size()))
        return;
    delivering_ = true;
    QElapsedTimer slice;
    slice.start();
    // Only this thread changes the generation: a receiver that drops the reports (a reset, a
    // new run) ends the sending at once.
    const unsigned generation = reportGeneration_;
    bool sliceOver = false;
    while (!sliceOver && reportGeneration_ == generation) {
        if (delivered_ == delivery_.size()) {
            if (reports_.empty())
                break;
            // The whole queue at once; the emptied batch goes back for the queue to reuse.
            delivery_.clear();
            delivered_ = 0;
            std::swap(delivery_, reports_);
            lock.unlock();
            reportsTaken_.notify_all();
        } else {
            lock.unlock();
        }
        while (delivered_ < delivery_.size() && reportGeneration_ == generation) {
            PendingCall call = std::move(delivery_[delivered_++]);
            call();
            if (!all && slice.elapsed() >= kDeliverySliceMs) {
                sliceOver = true;
                break;
            }
        }
        lock.lock();
    }
    delivering_ = false;
    const bool more = !reports_.empty() || delivered_ < delivery_.size();
    if (more && !reportsScheduled_) {
        reportsScheduled_ = true;
        QMetaObject::invokeMethod(
            this, [this] { deliverReports(); }, Qt::QueuedConnection);
    }
}
