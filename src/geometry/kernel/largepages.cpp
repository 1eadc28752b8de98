#include "geometry/kernel/largepages.h"

#include <cstdint>

#include <sys/mman.h>

namespace vrix::geometry {

namespace {

// Below this the calls cost more than the page faults they save.
constexpr std::size_t kWorthwhile = std::size_t(64) << 10;

}  // namespace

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
