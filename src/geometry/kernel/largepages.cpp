#include "geometry/kernel/largepages.h"

#include <cstdint>
#include <new>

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

}  // namespace

void* mapLargeBlock(std::size_t bytes)
{
    const std::size_t length = blockLength(bytes);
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
    munmap(block, blockLength(bytes));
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
