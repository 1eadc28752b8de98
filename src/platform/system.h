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

// Puts the C library's heap on huge pages. A large mesh fills hundreds of megabytes of fresh
// tables pass after pass, and faulting them in 4 KiB at a time took a sixth of its run; 2 MiB
// pages cut those faults a hundredfold. The C library reads that setting only when a program
// starts, so this restarts the program once, in the same process, with the setting added to
// GLIBC_TUNABLES; the restarted program gets the caller's GLIBC_TUNABLES back, so the programs it
// starts run as they would have. Call it first thing in main, before any thread starts. It
// returns without a restart when GLIBC_TUNABLES already names the setting (set by hand,
// "glibc.malloc.hugetlb=0" keeps a run in one program image for a profiler), when the system
// offers no huge pages, or when the restart fails.
void useHugePageHeap(char** argv);

}  // namespace vrix::platform
