#pragma once

// Hands the pages of freed heap blocks back to the system. Each volume pass builds adjacency
// tables of tens of bytes a cell and drops them when it returns; the allocator keeps those pages
// resident while the next pass maps fresh ones for its own tables, so without this the process's
// peak grows with every pass instead of staying at the largest one.

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vrix::meshing {

inline void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace vrix::meshing
