#pragma once
// Memory figures of this process, read from /proc/self/status.
#include <cstdlib>
#include <fstream>
#include <string>

namespace zt::bench {

// The figure after `key` ("VmHWM:", "VmRSS:", ...) in KiB; 0 when not found.
inline long statusKiB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
    return 0;
}

inline long peakResidentKiB() { return statusKiB("VmHWM:"); }
inline long residentKiB() { return statusKiB("VmRSS:"); }

}  // namespace zt::bench
