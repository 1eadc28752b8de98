#pragma once

// Work on a large result shared among the cores, chunk by chunk, on the program's thread pool.
// Memory first written by the chunks is cleared by the kernel on all those cores at once: on a
// fresh heap that clearing takes most of the time a large result's tables take to fill.

#include "platform/parts.h"

#include <algorithm>
#include <cstdint>

// Runs work(chunk) for every chunk in [0, chunks), each once, on the calling thread and the pool
// threads that join in; work must be safe to run for different chunks at once.
template <typename Work> void forEachChunk(std::int64_t chunks, const Work& work)
{
    vrix::platform::runInParts(std::size_t(std::max<std::int64_t>(chunks, 0)),
                               [&](std::size_t chunk) { work(std::int64_t(chunk)); });
}

// Runs work(begin, end) over [0, count) in ranges of at most `size` items, as forEachChunk.
template <typename Work> void forEachRange(std::int64_t count, std::int64_t size, const Work& work)
{
    forEachChunk((count + size - 1) / size, [&](std::int64_t chunk) {
        work(chunk * size, std::min(count, (chunk + 1) * size));
    });
}
