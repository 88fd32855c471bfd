#pragma once

#include <sched.h>
#include <sys/types.h>

#include <optional>

namespace vel::bench {

// Two CPUs for a sender and the unit simulator, so that neither waits for
// the other's turn on one: CPUs 0 and 1, on a machine that has both.
struct CpuPair {
    int sender = 0;
    int simulator = 1;
};
std::optional<CpuPair> TwoCpus();

// Process or thread `pid` (0: the calling thread) runs on `cpu` alone from
// now on.
void PinToCpu(pid_t pid, int cpu);

// The calling thread runs on `cpu` while this lives, then on the CPUs it had.
class ThreadOnCpu {
public:
    explicit ThreadOnCpu(std::optional<int> cpu);
    ~ThreadOnCpu();
    ThreadOnCpu(const ThreadOnCpu&) = delete;
    ThreadOnCpu& operator=(const ThreadOnCpu&) = delete;

private:
    bool pinned_ = false;
    cpu_set_t saved_{};
};

// CPU time (user and system) process `pid` has used so far, from /proc.
double ProcessCpuSeconds(pid_t pid);

} // namespace vel::bench
