/*
 * Moves batches through two atomic lists, published_ towards the consumer and recycled_ back to
 * the producer, with spare_ as the producer's private stock. Both lists share one push, whose
 * release store pairs with the acquire exchange that empties a list. A batch belongs to one side
 * at a time, so its fields need no atomics.
 */
#include "solver/reporthandover.h"

ReportHandover::~ReportHandover()
{
    destroy(published_.exchange(nullptr));
    destroy(recycled_.exchange(nullptr));
    destroy(spare_);
}

void ReportHandover::destroy(Batch* list)
{
    while (list) {
        Batch* next = list->next;
        delete list;
        list = next;
    }
}

void ReportHandover::push(std::atomic<Batch*>& list, Batch* batch)
{
    batch->next = list.load(std::memory_order_relaxed);
    while (!list.compare_exchange_weak(batch->next, batch, std::memory_order_release,
                                       std::memory_order_relaxed)) {
    }
}

ReportHandover::Batch* ReportHandover::emptyBatch()
{
    if (!spare_)
        spare_ = recycled_.exchange(nullptr, std::memory_order_acquire);
    if (!spare_)
        return new Batch;
    Batch* batch = spare_;
    spare_ = batch->next;
    batch->next = nullptr;
    return batch;
}

bool ReportHandover::publish(Batch* batch)
{
    batch->counted = batch->calls.size();
    // Counted before the batch becomes visible: a consumer that recycled it first would take
    // pending_ below zero.
    pending_.fetch_add(batch->counted, std::memory_order_release);
    batch->next = published_.load(std::memory_order_relaxed);
    const bool first = batch->next == nullptr;
    if (first && published_.compare_exchange_strong(batch->next, batch, std::memory_order_release,
                                                    std::memory_order_relaxed))
        return true;
    push(published_, batch);
    return false;
}

ReportHandover::Batch* ReportHandover::take()
{
    // Pushed newest first: turned round.
    Batch* list = published_.exchange(nullptr, std::memory_order_acquire);
    Batch* ordered = nullptr;
    // Batches 1, 2, 3 arrive as 3, 2, 1 and leave as 1, 2, 3.
    while (list) {
        Batch* next = list->next;
        list->next = ordered;
        ordered = list;
        list = next;
    }
    return ordered;
}

void ReportHandover::recycle(Batch* batch)
{
    // Everything is reset before the push, after which the producer may already be filling the
    // batch.
    batch->calls.clear();
    pending_.fetch_sub(batch->counted, std::memory_order_release);
    batch->counted = 0;
    push(recycled_, batch);
}
