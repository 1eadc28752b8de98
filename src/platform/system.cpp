/*
 * Asks the system for memory sizes and time, and sets process-wide state: the numeric locale, the
 * allocator's thresholds and the heap tunable. The tunable is read only at program start, so
 * useHugePageHeap changes the environment and executes the same binary again. A marker variable
 * survives that step; giveBackCallerTunables uses it to restore the environment and to tell that
 * the restart has happened.
 */
#include "platform/system.h"

#include <malloc.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

namespace vrix::platform {

std::uint64_t physicalMemoryBytes()
{
    struct sysinfo info {};
    if (sysinfo(&info) != 0)
        return 0;
    return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
}

std::uint64_t availableMemoryBytes()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t value = 0;
    std::string unit;
    while (meminfo >> key >> value >> unit) {
        // The value is in KiB: 2048 becomes 2097152 bytes. Without this entry, the free memory
        // reported by sysinfo stands in.
        if (key == "MemAvailable:")
            return value * 1024;
    }
    struct sysinfo info {};
    if (sysinfo(&info) != 0)
        return 0;
    return static_cast<std::uint64_t>(info.freeram) * info.mem_unit;
}

std::uint64_t tickMs()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void useCNumericLocale()
{
    std::setlocale(LC_NUMERIC, "C");
}

void keepFreedMemoryForReuse()
{
#ifdef __GLIBC__
    // Setting these thresholds also switches off glibc's own adjustment of them at run time.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
}

namespace {

// Carries the caller's GLIBC_TUNABLES across the start ("-" when it had none, else "+" and
// the value).
constexpr char kCallerTunables[] = "VRIX_CALLER_TUNABLES";

}  // namespace

bool giveBackCallerTunables()
{
    const char* before = std::getenv(kCallerTunables);
    if (before == nullptr)
        return false;
    // A lone "+" stands for a variable that was set but empty, which "-" keeps apart from one that
    // was not set.
    if (before[0] == '+')
        setenv("GLIBC_TUNABLES", before + 1, 1);
    else
        unsetenv("GLIBC_TUNABLES");
    unsetenv(kCallerTunables);
    return true;
}

void useHugePageHeap(char** argv)
{
#if defined(__linux__) && defined(__GLIBC__)
    static constexpr std::string_view kSetting = VRIX_HEAP_TUNABLE;
    const std::string name(kSetting.substr(0, kSetting.find('=')));
    // A marker found here means this is the restarted program; returning keeps it from restarting
    // without end.
    if (giveBackCallerTunables())
        return;
    if (argv == nullptr || argv[0] == nullptr)
        return;
    const char* current = std::getenv("GLIBC_TUNABLES");
    if (current != nullptr && std::strstr(current, name.c_str()) != nullptr)
        return;
    // "never" (or no such file) means no huge pages for anyone: a restart would gain nothing.
    std::ifstream policy("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    if (!std::getline(policy, modes) || modes.find("[never]") != std::string::npos)
        return;

    // Both strings are built before setenv changes the environment that current points into. A
    // caller's "a=1" gives the marker "+a=1" and the new value "a=1:" followed by the setting.
    const std::string before = current != nullptr ? std::string("+") + current : "-";
    std::string tunables = current != nullptr ? current : "";
    if (!tunables.empty())
        tunables += ':';
    tunables += kSetting;
    if (setenv(kCallerTunables, before.c_str(), 1) != 0)
        return;
    if (setenv("GLIBC_TUNABLES", tunables.c_str(), 1) == 0)
        execv("/proc/self/exe", argv);
    // Still here: the restart failed, so the program goes on as it was started.
    giveBackCallerTunables();
#else
    (void)argv;
#endif
}

}  // namespace vrix::platform
