#pragma once

#include <cstddef>

// The arrays of a million-cell grid take tens to hundreds of megabytes that are written once.
// Touching such a block page by page for the first time costs more than writing it, so large
// blocks come from huge pages where the system allows them.
inline constexpr std::size_t kBulkBytes = std::size_t(4) << 20;  // worth a mapping of its own

// A block of at least `bytes`, page aligned; throws std::bad_alloc when there is no memory.
void* allocateBulk(std::size_t bytes);
// Frees a block from allocateBulk (nullptr is ignored). Plain function pointer, so that VTK
// arrays can take it as their free function.
void freeBulk(void* block);
