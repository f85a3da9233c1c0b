#include "platform/base/Cores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace zt {

unsigned usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    // A set larger than cpu_set_t holds: the machine's count is the best known.
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace zt
