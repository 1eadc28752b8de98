#pragma once

// An allocator for the large per-cell tables of the volume passes. Each pass builds tables of
// tens of bytes a cell and drops them when it returns, so a large mesh touches hundreds of
// megabytes of fresh pages again and again, and faulting them in page by page costs more than
// filling them. Blocks of a few megabytes and more are mapped on their own and marked for huge
// pages, which the system then faults in 2 MiB at a time; they go back to the system as soon as
// they are freed, so the peak stays that of the largest pass. Smaller blocks come from the
// ordinary heap.

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace vrix::meshing {

// A block of `bytes` mapped on its own: the smallest block kept by a LargeBlockReuse in this
// thread that holds it, or else a fresh one into which the kept pages move as far as they go.
// Throws std::bad_alloc when the system has no room.
void* mapLargeBlock(std::size_t bytes);
// Gives a block from mapLargeBlock back: kept while a LargeBlockReuse lives in this thread,
// unmapped otherwise.
void unmapLargeBlock(void* block, std::size_t bytes) noexcept;

// While one lives in a thread, the large blocks the thread frees are kept for its next requests
// instead of unmapped, and the requests take their pages. For a stretch that drops tables and
// builds others at once: their pages are resident already, and mapping fresh ones costs
// clearing them again. What is still kept when the outermost one ends is unmapped, so the kept
// blocks never outlive the stretch that frees them.
class LargeBlockReuse {
public:
    LargeBlockReuse() noexcept;
    ~LargeBlockReuse();
    LargeBlockReuse(const LargeBlockReuse&) = delete;
    LargeBlockReuse& operator=(const LargeBlockReuse&) = delete;
};

// The bytes kept in this thread for reuse.
std::size_t keptBlockBytes() noexcept;

template <class T> class LargeBlockAllocator {
public:
    using value_type = T;

    LargeBlockAllocator() = default;
    template <class U> LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

    T* allocate(std::size_t n)
    {
        if (n > kLarge / sizeof(T))
            return static_cast<T*>(mapLargeBlock(n * sizeof(T)));
        return std::allocator<T>().allocate(n);
    }

    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n > kLarge / sizeof(T))
            unmapLargeBlock(p, n * sizeof(T));
        else
            std::allocator<T>().deallocate(p, n);
    }

    template <class U> bool operator==(const LargeBlockAllocator<U>&) const noexcept
    {
        return true;
    }

private:
    static constexpr std::size_t kLarge = std::size_t(4) << 20;
};

// A vector whose storage comes from LargeBlockAllocator.
template <class T> using LargeVector = std::vector<T, LargeBlockAllocator<T>>;

// Storage from `Base` whose elements are left unset when a vector grows: a table the build
// fills in full, or one read only where it was written, needs no clearing pass first.
template <template <class> class Base, class T> struct LeaveUnset : Base<T> {
    using value_type = T;
    template <class U> struct rebind {
        using other = LeaveUnset<Base, U>;
    };
    LeaveUnset() = default;
    template <class U> LeaveUnset(const LeaveUnset<Base, U>&) noexcept {}
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// From LargeBlockAllocator.
template <class T> using UnsetAllocator = LeaveUnset<LargeBlockAllocator, T>;
template <class T> using UnsetVector = std::vector<T, UnsetAllocator<T>>;

// From the ordinary heap, for a table that is rebuilt often enough that reusing the heap's
// freed pages matters more than huge pages.
template <class T> using HeapUnsetAllocator = LeaveUnset<std::allocator, T>;
template <class T> using HeapUnsetVector = std::vector<T, HeapUnsetAllocator<T>>;

}  // namespace vrix::meshing
