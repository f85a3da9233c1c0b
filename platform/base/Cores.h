#pragma once
// How many decodes and workers can really run at once, and where.

#include <sched.h>
#include <sys/types.h>

namespace zt {

// The cores this process may run on: its CPU set (as taskset or a container
// restricts it), not every core of the machine. At least 1.
unsigned usableCores();

// For the guard's life, the calling thread and the process `partner` run only
// on the core the thread is on; then the thread gets its own CPU set back (the
// partner keeps that core until the next turn moves it). Meant for a thread
// and a child that take turns, one always waiting for the other: waking the
// other on another core each turn costs more than a short turn's work. When
// either cannot be moved, neither is.
class SharedCoreTurn {
public:
    explicit SharedCoreTurn(pid_t partner);
    ~SharedCoreTurn();
    SharedCoreTurn(const SharedCoreTurn&) = delete;
    SharedCoreTurn& operator=(const SharedCoreTurn&) = delete;

    bool shared() const { return shared_; }

private:
    cpu_set_t own_;
    bool shared_ = false;
};

}  // namespace zt
