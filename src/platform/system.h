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

// The heap the program runs on: the C library's heap on huge pages. A large mesh or result fills
// hundreds of megabytes of fresh tables, and faulting them in 4 KiB at a time took a sixth of a
// mesh's run and more than half of a result's load; 2 MiB pages cut those faults a hundredfold.
// The C library reads that setting (a GLIBC_TUNABLES entry) only when a program starts. The
// program gets it from its launcher (built as src/app/vrix-launcher, installed as bin/vrix), so
// that it and its libraries are loaded once; the benchmarks and vrix-mesh restart onto the same
// heap. Either way the caller's GLIBC_TUNABLES is carried along, and given back below, so that
// the programs the program starts run as they would have.

// Gives the caller's GLIBC_TUNABLES back to the environment when the heap setting was added
// for this start (by the launcher or a restart); false when it was not. Call it first thing in
// main, before any thread starts.
bool giveBackCallerTunables();

// Restarts the program once, in the same process, with the heap setting added to
// GLIBC_TUNABLES, unless it was started with it. Call it first thing in main, before any thread
// starts. It returns without a restart when GLIBC_TUNABLES already names the setting (set by
// hand, "glibc.malloc.hugetlb=0" keeps a run in one program image for a profiler), when the
// system offers no huge pages, or when the restart fails.
void useHugePageHeap(char** argv);

}  // namespace vrix::platform
