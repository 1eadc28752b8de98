#include "meshing/native/largeblocks.h"

#include <algorithm>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vrix::meshing {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

std::size_t mappedSize(std::size_t bytes)
{
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

struct KeptBlock {
    char* start;
    std::size_t size;  // mapped bytes, whole huge pages
};

// The blocks kept by this thread's LargeBlockReuse scopes. A stretch frees a handful of large
// tables, so a short list searched in full is enough.
struct KeptBlocks {
    int depth = 0;
    std::vector<KeptBlock> blocks;
    std::size_t bytes = 0;
};

thread_local KeptBlocks kept;

void unmap(void* start, std::size_t size) noexcept
{
#if defined(__linux__)
    munmap(start, size);
#else
    (void)size;
    ::operator delete(start);
#endif
}

}  // namespace

void* mapLargeBlock(std::size_t bytes)
{
    const std::size_t size = mappedSize(bytes);
    auto best = kept.blocks.end();
    for (auto it = kept.blocks.begin(); it != kept.blocks.end(); ++it)
        if (it->size >= size && (best == kept.blocks.end() || it->size < best->size))
            best = it;
    if (best != kept.blocks.end()) {
        char* const start = best->start;
        // The rest of a larger block stays kept for the requests after.
        if (best->size > size) {
            best->start += size;
            best->size -= size;
        } else {
            *best = kept.blocks.back();
            kept.blocks.pop_back();
        }
        kept.bytes -= size;
        return start;
    }
#if defined(__linux__)
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    madvise(p, size, MADV_HUGEPAGE);  // advice only: may be refused
    // No kept block holds the request alone: the kept pages move into it, front to back, from
    // the blocks in the order they were kept, as far as they go. A move hands over the pages
    // without copying them; where it fails, those pages stay kept and the place is filled fresh.
    std::size_t filled = 0;
    for (KeptBlock& block : kept.blocks) {
        const std::size_t take = std::min(block.size, size - filled);
        if (take == 0)
            break;
        if (mremap(block.start, take, take, MREMAP_MAYMOVE | MREMAP_FIXED,
                   static_cast<char*>(p) + filled) == MAP_FAILED)
            continue;
        block.start += take;
        block.size -= take;
        kept.bytes -= take;
        filled += take;
    }
    std::erase_if(kept.blocks, [](const KeptBlock& block) { return block.size == 0; });
    return p;
#else
    return ::operator new(size);
#endif
}

void unmapLargeBlock(void* block, std::size_t bytes) noexcept
{
    const std::size_t size = mappedSize(bytes);
#if defined(__linux__)
    if (kept.depth > 0) {
        try {
            kept.blocks.push_back({static_cast<char*>(block), size});
            kept.bytes += size;
            return;
        } catch (const std::bad_alloc&) {
        }
    }
#endif
    unmap(block, size);
}

LargeBlockReuse::LargeBlockReuse() noexcept
{
    ++kept.depth;
}

LargeBlockReuse::~LargeBlockReuse()
{
    if (--kept.depth > 0)
        return;
    for (const KeptBlock& block : kept.blocks)
        unmap(block.start, block.size);
    kept.blocks.clear();
    kept.bytes = 0;
}

std::size_t keptBlockBytes() noexcept
{
    return kept.bytes;
}

}  // namespace vrix::meshing
