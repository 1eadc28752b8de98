// Starts as the benchmarks do (a restart onto the program's heap) or, with VRIX_PROBE_AS_PROGRAM
// set, as the program does behind its launcher (no restart), then prints, one per line: its
// GLIBC_TUNABLES, whether a fresh 64 MiB heap block may be backed by huge pages ("huge" or
// "small", from /proc/self/smaps), and its arguments, so the platform tests can see what a
// restart or the launcher did and handed on.
#include "platform/system.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

bool hugePagesAllowedAt(const void* address)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t from = 0;
        std::uintptr_t to = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > 8) {
            inside = from <= at && at < to;
            continue;
        }
        if (inside && line.rfind("THPeligible:", 0) == 0)
            return line.find('1') != std::string::npos;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (std::getenv("VRIX_PROBE_AS_PROGRAM") != nullptr)
        vrix::platform::giveBackCallerTunables();
    else
        vrix::platform::useHugePageHeap(argv);
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    std::printf("%s\n", tunables != nullptr ? tunables : "(unset)");
    void* block = std::malloc(std::size_t(64) << 20);
    std::memset(block, 1, 4096);
    std::printf("%s\n", hugePagesAllowedAt(block) ? "huge" : "small");
    std::free(block);
    for (int i = 1; i < argc; ++i)
        std::printf("%s\n", argv[i]);
    return 0;
}
