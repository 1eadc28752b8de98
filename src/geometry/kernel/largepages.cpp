#include "geometry/kernel/largepages.h"

#include <cstdint>

#include <sys/mman.h>

namespace vrix::geometry {

void adviseLargePages(const void* data, std::size_t bytes)
{
    constexpr std::uintptr_t block = std::uintptr_t(2) << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + block - 1) & ~(block - 1);
    const std::uintptr_t last = (start + bytes) & ~(block - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace vrix::geometry
