#pragma once

// Hands the pages of freed heap blocks back to the system. Each volume pass builds adjacency
// tables of tens of bytes a cell and drops them when it returns; the allocator keeps those pages
// resident while the next pass maps fresh ones for its own tables, so without this the process's
// peak grows with every pass instead of staying at the largest one. Returning pages costs system
// calls now and page faults when they are used again, so it is skipped when little is free. The
// bound is far below what a pass frees: near it, whether tens of megabytes stayed resident
// through the next pass depended on how earlier stages had left the heap.

#include <cstddef>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vrix::meshing {

inline void releaseFreedMemory()
{
#if defined(__GLIBC__)
    if (mallinfo2().fordblks >= (std::size_t(8) << 20))
        malloc_trim(0);
#endif
}

}  // namespace vrix::meshing
