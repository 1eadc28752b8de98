#include "mesh/stage/bulkmemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace {

// The mapping's length sits in a page of its own before the data, which keeps the data page
// aligned and lets freeBulk work from the data pointer alone.
std::size_t headerBytes()
{
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

}  // namespace

void* allocateBulk(std::size_t bytes)
{
    const std::size_t total = bytes + headerBytes();
    void* mapping = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        throw std::bad_alloc();
    madvise(mapping, total, MADV_HUGEPAGE);
    *static_cast<std::size_t*>(mapping) = total;
    return static_cast<char*>(mapping) + headerBytes();
}

void freeBulk(void* block)
{
    if (!block)
        return;
    char* mapping = static_cast<char*>(block) - headerBytes();
    munmap(mapping, *reinterpret_cast<std::size_t*>(mapping));
}
