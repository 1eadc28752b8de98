#pragma once

#include <cstddef>
#include <functional>

namespace vrix::platform {

// Does part(0) up to part(count - 1), each once, on this thread and on threads of the global
// pool that join in while parts are left, and returns when every part is done. A part no pool
// thread has taken is done here, so the call never waits for a free thread. The first
// exception a part throws is thrown again here once the others are done.
void runInParts(std::size_t count, const std::function<void(std::size_t)>& part);

// The range of items [first, last) of part `part` of `count` near-equal parts of `items`.
struct PartRange {
    std::size_t first;
    std::size_t last;
};
inline PartRange partRange(std::size_t items, std::size_t count, std::size_t part)
{
    return {items * part / count, items * (part + 1) / count};
}

}  // namespace vrix::platform
