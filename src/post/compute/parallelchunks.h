#pragma once

// Work on a large result shared among the cores, chunk by chunk.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

// Runs work(chunk) for every chunk in [0, chunks) on the calling thread and one helper per
// further core (none for a single chunk), each taking the next chunk left, so that on a busy
// machine the cores that get time do the most. Memory first written by the chunks is cleared by
// the kernel on all those cores at once: on a fresh heap that clearing takes most of the time a
// large result's tables take to fill. work must be safe to run for different chunks at once.
template <typename Work> void forEachChunk(std::int64_t chunks, const Work& work)
{
    std::atomic<std::int64_t> next{0};
    const auto run = [&] {
        for (std::int64_t chunk = next++; chunk < chunks; chunk = next++)
            work(chunk);
    };
    const std::int64_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::int64_t helpers = std::min(chunks, cores) - 1;
    std::vector<std::thread> threads;
    for (std::int64_t i = 0; i < helpers; ++i)
        threads.emplace_back(run);
    run();
    for (std::thread& thread : threads)
        thread.join();
}

// Runs work(begin, end) over [0, count) in ranges of at most `size` items, as forEachChunk.
template <typename Work> void forEachRange(std::int64_t count, std::int64_t size, const Work& work)
{
    forEachChunk((count + size - 1) / size, [&](std::int64_t chunk) {
        work(chunk * size, std::min(count, (chunk + 1) * size));
    });
}
