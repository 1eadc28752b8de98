#pragma once

// Large buffers are written for the first time page by page, and on virtual machines each first
// write of a small page costs a page fault of several microseconds. Buffers of many pages are
// therefore offered to the system for large pages and mapped in with one call before they are
// filled.

#include <cstddef>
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

}  // namespace vrix::geometry
