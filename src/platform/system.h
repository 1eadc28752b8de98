#pragma once

#include <cstdint>

namespace vrix::platform {

// Installed physical memory in bytes (0 when it cannot be read).
std::uint64_t physicalMemoryBytes();
// Memory currently available to new allocations in bytes (0 when it cannot be read).
std::uint64_t availableMemoryBytes();
// Monotonic millisecond clock; only differences are meaningful.
std::uint64_t tickMs();

// Numbers in files and messages always use a decimal point: reset LC_NUMERIC to "C" after the
// application object has applied the user's locale.
void useCNumericLocale();

// Keeps the memory that one large operation frees for the next: up to 128 MiB of freed heap stay
// with the process instead of going back to the system after every operation (and coming back
// page fault by page fault), and blocks below 32 MiB come from the heap. Called once at start.
void keepFreedMemoryForReuse();

}  // namespace vrix::platform
