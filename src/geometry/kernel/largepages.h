#pragma once

// Large buffers are written for the first time page by page, and on virtual machines each first
// write of a small page costs a page fault of several microseconds. Buffers of many megabytes
// are therefore offered to the system for large pages before they are filled.

#include <cstddef>
#include <vector>

namespace vrix::geometry {

// Asks for large pages under the whole 2 MiB blocks of the range; a no-op where the system
// offers none. The memory's contents and ownership are not affected.
void adviseLargePages(const void* data, std::size_t bytes);

// Reserves room for count elements and offers it for large pages before anything is written.
template <typename T> void reserveLarge(std::vector<T>& list, std::size_t count)
{
    list.reserve(count);
    adviseLargePages(list.data(), list.capacity() * sizeof(T));
}

}  // namespace vrix::geometry
