#include "platform/base/Cores.h"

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

SharedCoreTurn::SharedCoreTurn(pid_t partner) {
    CPU_ZERO(&own_);
    const int cpu = ::sched_getcpu();
    if (partner <= 0 || cpu < 0 || cpu >= CPU_SETSIZE || ::sched_getaffinity(0, sizeof own_, &own_) != 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (::sched_setaffinity(partner, sizeof one, &one) != 0) return;
    shared_ = ::sched_setaffinity(0, sizeof one, &one) == 0;
    // A partner held to a core its peer is not on only waits longer.
    if (!shared_) ::sched_setaffinity(partner, sizeof own_, &own_);
}

SharedCoreTurn::~SharedCoreTurn() {
    if (shared_) ::sched_setaffinity(0, sizeof own_, &own_);
}

}  // namespace zt
