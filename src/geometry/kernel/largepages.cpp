#include "geometry/kernel/largepages.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#include <sys/mman.h>

namespace vrix::geometry {

namespace {

// Below this the calls cost more than the page faults they save.
constexpr std::size_t kWorthwhile = std::size_t(64) << 10;

constexpr std::size_t kHuge = std::size_t(2) << 20;

std::size_t blockLength(std::size_t bytes)
{
    return (bytes + kHuge - 1) & ~(kHuge - 1);
}

// Blocks given back are kept for the next lists, up to this many bytes: mapping memory in
// afresh costs a fault for every page (and the clearing of every large page), which one
// operation after another would otherwise pay again for the same working lists.
constexpr std::size_t kKeptBytes = std::size_t(128) << 20;

class KeptBlocks {
public:
    // A kept block of the length, cut from the smallest kept block that holds it; null when
    // none does.
    void* take(std::size_t length)
    {
        const std::lock_guard lock(mutex_);
        std::size_t best = blocks_.size();
        for (std::size_t i = 0; i < blocks_.size(); ++i) {
            if (blocks_[i].length >= length &&
                (best == blocks_.size() || blocks_[i].length < blocks_[best].length))
                best = i;
        }
        if (best == blocks_.size())
            return nullptr;
        Block& block = blocks_[best];
        void* taken = reinterpret_cast<void*>(block.start);
        bytes_ -= length;
        if (block.length == length) {
            blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(best));
        } else {
            // The rest stays kept: its start is still on a block boundary.
            block.start += length;
            block.length -= length;
        }
        return taken;
    }

    // Keeps the block, giving the oldest kept ones back to the system while the total would
    // pass the limit; a block larger than the limit goes back at once.
    void keep(void* start, std::size_t length)
    {
        if (length > kKeptBytes) {
            munmap(start, length);
            return;
        }
        const std::lock_guard lock(mutex_);
        while (bytes_ + length > kKeptBytes) {
            munmap(reinterpret_cast<void*>(blocks_.front().start), blocks_.front().length);
            bytes_ -= blocks_.front().length;
            blocks_.erase(blocks_.begin());
        }
        blocks_.push_back({reinterpret_cast<std::uintptr_t>(start), length});
        bytes_ += length;
    }

private:
    struct Block {
        std::uintptr_t start;
        std::size_t length;
    };
    std::mutex mutex_;
    std::vector<Block> blocks_;
    std::size_t bytes_ = 0;
};

// Never destroyed: lists may be given back while static objects are torn down.
KeptBlocks& keptBlocks()
{
    static auto* kept = new KeptBlocks;
    return *kept;
}

}  // namespace

void* mapLargeBlock(std::size_t bytes)
{
    const std::size_t length = blockLength(bytes);
    if (void* kept = keptBlocks().take(length))
        return kept;
    // Mapped with a block's worth to spare, then trimmed to the aligned part.
    void* raw =
        mmap(nullptr, length + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHuge - 1) & ~(kHuge - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    const std::uintptr_t end = aligned + length;
    if (start + length + kHuge > end)
        munmap(reinterpret_cast<void*>(end), start + length + kHuge - end);
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void unmapLargeBlock(void* block, std::size_t bytes)
{
    keptBlocks().keep(block, blockLength(bytes));
}

void adviseLargePages(const void* data, std::size_t bytes)
{
    constexpr std::uintptr_t block = std::uintptr_t(2) << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + block - 1) & ~(block - 1);
    const std::uintptr_t last = (start + bytes) & ~(block - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void mapInAtOnce(const void* data, std::size_t bytes)
{
    if (bytes < kWorthwhile)
        return;
    constexpr std::uintptr_t page = 4096;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t last = (start + bytes) & ~(page - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}

}  // namespace vrix::geometry
