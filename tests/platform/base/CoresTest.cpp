#include <gtest/gtest.h>
#include <sched.h>

#include <thread>
#include <vector>

#include "platform/base/Cores.h"

namespace zt {
namespace {

// Under a CPU set of one, two or all the cores this runs on (what taskset
// gives a process), the count is that set's size, not the machine's.
TEST(UsableCores, FollowTheCpuSetNotTheMachine) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
    EXPECT_EQ(usableCores(), cpus.size());
    for (std::size_t size : {std::size_t{1}, std::size_t{2}, cpus.size()}) {
        if (size > cpus.size()) continue;
        SCOPED_TRACE(size);
        // A thread of its own: the CPU set is set per thread and inherited.
        unsigned counted = 0;
        bool restricted = false;
        std::thread([&] {
            cpu_set_t fewer;
            CPU_ZERO(&fewer);
            for (std::size_t i = 0; i < size; ++i) CPU_SET(cpus[i], &fewer);
            restricted = ::sched_setaffinity(0, sizeof fewer, &fewer) == 0;
            counted = usableCores();
        }).join();
        ASSERT_TRUE(restricted);
        EXPECT_EQ(counted, size);
    }
}

}  // namespace
}  // namespace zt
