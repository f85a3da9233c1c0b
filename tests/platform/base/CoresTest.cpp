#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

std::vector<int> cpusOf(pid_t pid) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(pid, sizeof set, &set) != 0) return {};
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    return cpus;
}

// A turn holds the thread and its partner on the thread's core, and gives
// the thread back exactly the set it had, a restricted one too; a partner
// that is gone leaves the thread where it was.
TEST(SharedCoreTurn, HoldsBothOnOneCoreAndGivesTheThreadItsSetBack) {
    const std::vector<int> all = cpusOf(0);
    ASSERT_FALSE(all.empty());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    std::vector<std::vector<int>> sets{all};
    if (all.size() > 2) sets.push_back({all[1], all[2]});
    for (const auto& before : sets) {
        SCOPED_TRACE(before.size());
        std::thread([&] {
            cpu_set_t fewer;
            CPU_ZERO(&fewer);
            for (int cpu : before) CPU_SET(cpu, &fewer);
            ASSERT_EQ(::sched_setaffinity(0, sizeof fewer, &fewer), 0);
            {
                const SharedCoreTurn turn(child);
                ASSERT_TRUE(turn.shared());
                const std::vector<int> thread = cpusOf(0);
                ASSERT_EQ(thread.size(), 1u);
                EXPECT_NE(std::find(before.begin(), before.end(), thread[0]), before.end());
                EXPECT_EQ(cpusOf(child), thread);
            }
            EXPECT_EQ(cpusOf(0), before);
        }).join();
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    std::thread([&] {
        const SharedCoreTurn turn(child);
        EXPECT_FALSE(turn.shared());
        EXPECT_EQ(cpusOf(0), all);
    }).join();
}

}  // namespace
}  // namespace zt
