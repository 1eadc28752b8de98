#pragma once

#include "solver/pendingcall.h"

#include <atomic>
#include <cstddef>
#include <vector>

// Batches of calls handed from one thread (the producer) to another (the consumer) without a
// lock: the producer pushes a whole batch onto an atomic list, the consumer takes the whole list
// in one exchange, and gives the batches back emptied, the same way, for the producer to fill
// again. Neither thread ever waits for the other, and a batch's memory stays with the queue
// instead of being allocated on one thread and freed on the other.
//
// One producer and one consumer: each list has one thread that pushes and one that takes the
// whole list at once, so no push can see a node taken and pushed again behind its back.
class ReportHandover {
public:
    struct Batch {
        std::vector<PendingCall> calls;
        Batch* next = nullptr;
        size_t counted = 0;  // the calls counted in pending() while published
    };

    ReportHandover() = default;
    ReportHandover(const ReportHandover&) = delete;
    ReportHandover& operator=(const ReportHandover&) = delete;
    ~ReportHandover();

    // Producer: an empty batch, one given back when there is one.
    Batch* emptyBatch();
    // Producer: hands a batch over; true when nothing was waiting before it.
    bool publish(Batch* batch);

    // Consumer: every batch handed over since the last take, oldest first, linked by `next`.
    Batch* take();
    bool hasPublished() const { return published_.load(std::memory_order_acquire) != nullptr; }
    // Consumer: gives a taken batch back (its calls are dropped).
    void recycle(Batch* batch);

    // The calls handed over and not given back yet.
    size_t pending() const { return pending_.load(std::memory_order_acquire); }

private:
    static void push(std::atomic<Batch*>& list, Batch* batch);
    static void destroy(Batch* list);

    std::atomic<Batch*> published_{nullptr};
    std::atomic<Batch*> recycled_{nullptr};
    Batch* spare_ = nullptr;  // given back and taken by the producer, not refilled yet
    std::atomic<size_t> pending_{0};
};
