#pragma once

// Peak resident memory of a benchmark run, from the process's own status.

#include <fstream>
#include <string>

namespace vrix::bench {

// Resets the process's peak resident size, so that each benchmark reports its own.
inline void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

inline double peakMemoryMB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

}  // namespace vrix::bench
