#pragma once

// Large buffers are written for the first time page by page, and on virtual machines each first
// write of a small page costs a page fault of several microseconds. Buffers of many pages are
// therefore offered to the system for large pages and mapped in with one call before they are
// filled.

#include <cstddef>
#include <memory>
#include <vector>

namespace vrix::geometry {

// Asks for large pages under the whole 2 MiB blocks of the range; a no-op where the system
// offers none. The memory's contents and ownership are not affected.
void adviseLargePages(const void* data, std::size_t bytes);

// Maps the whole pages of the range in at once, as a first write to each of them would, without
// changing their contents; a no-op where the system cannot.
void mapInAtOnce(const void* data, std::size_t bytes);

// Room for up to count elements of which only a part may be written: offered for large pages.
template <typename T> void reserveUpTo(std::vector<T>& list, std::size_t count)
{
    list.reserve(count);
    adviseLargePages(list.data(), list.capacity() * sizeof(T));
}

// Room for count elements that are about to be written: offered for large pages and mapped in.
template <typename T> void reserveToFill(std::vector<T>& list, std::size_t count)
{
    list.reserve(count);
    adviseLargePages(list.data(), list.capacity() * sizeof(T));
    mapInAtOnce(list.data(), list.capacity() * sizeof(T));
}

// count copies of value, in memory prepared as by reserveToFill.
template <typename T> std::vector<T> filledList(std::size_t count, const T& value = T())
{
    std::vector<T> list;
    reserveToFill(list, count);
    list.assign(count, value);
    return list;
}

// A block of at least the given size, aligned to 2 MiB and offered for large pages, outside the
// heap: a large working list then costs one fault per 2 MiB on its first write, however the
// process's heap is set up (a heap that hands its free memory back after every operation would
// otherwise have every list faulted in page by page again). Blocks given back are kept, up to
// 128 MiB in all, and handed out again before new ones are mapped, so that the next operation
// finds its lists' memory already in place. Contents are unspecified. Throws std::bad_alloc.
void* mapLargeBlock(std::size_t bytes);
void unmapLargeBlock(void* block, std::size_t bytes);

// Lists of 1 MiB or more in blocks of mapLargeBlock, smaller ones on the heap.
template <typename T> class LargePageAllocator {
public:
    using value_type = T;
    static constexpr std::size_t kLarge = std::size_t(1) << 20;

    LargePageAllocator() = default;
    template <typename U> LargePageAllocator(const LargePageAllocator<U>&) noexcept {}

    T* allocate(std::size_t n)
    {
        if (n * sizeof(T) < kLarge)
            return std::allocator<T>().allocate(n);
        return static_cast<T*>(mapLargeBlock(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n * sizeof(T) < kLarge)
            std::allocator<T>().deallocate(p, n);
        else
            unmapLargeBlock(p, n * sizeof(T));
    }
    friend bool operator==(const LargePageAllocator&, const LargePageAllocator&) { return true; }
};

template <typename T> using LargeList = std::vector<T, LargePageAllocator<T>>;

// count copies of value in a LargeList.
template <typename T> LargeList<T> largeList(std::size_t count, const T& value = T())
{
    return LargeList<T>(count, value);
}

// For lists filed by parts at once: fill[part][i] holds how many entries part `part` files under
// item i. Sets start[i] to where item i's entries begin (start has count + 1 entries, the last the
// total) and each fill[part][i] to where that part's entries for item i go, after the earlier
// parts', so that every item's entries keep the parts' order.
template <typename T>
void placeFiledCounts(std::vector<LargeList<T>>& fill, LargeList<T>& start, std::size_t count)
{
    start.resize(count + 1);
    start[0] = 0;
    for (std::size_t i = 0; i < count; ++i) {
        T at = start[i];
        for (LargeList<T>& counts : fill) {
            const T here = counts[i];
            counts[i] = at;
            at += here;
        }
        start[i + 1] = at;
    }
}

}  // namespace vrix::geometry
