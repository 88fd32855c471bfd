/*
 * Restricts threads and processes to one CPU through their affinity mask and reads a process's CPU
 * time from /proc. ThreadOnCpu saves the calling thread's mask before it pins, and its destructor
 * has to run on the same thread, as pid 0 means the caller. A process whose stat file cannot be
 * read yields 0 seconds, not an error.
 */
#include "cpu_pinning.h"

#include <sched.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

namespace vel::bench {

std::optional<CpuPair> TwoCpus()
{
    if (std::thread::hardware_concurrency() < 2)
        return std::nullopt;
    return CpuPair{};
}

void PinToCpu(pid_t pid, int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    ::sched_setaffinity(pid, sizeof set, &set);
}

ThreadOnCpu::ThreadOnCpu(std::optional<int> cpu)
{
    if (!cpu)
        return;
    // Without the old mask there would be nothing to restore, so the thread then stays unpinned.
    if (::sched_getaffinity(0, sizeof saved_, &saved_) != 0)
        return;
    PinToCpu(0, *cpu);
    pinned_ = true;
}

ThreadOnCpu::~ThreadOnCpu()
{
    if (!pinned_)
        return;
    ::sched_setaffinity(0, sizeof saved_, &saved_);
}

double ProcessCpuSeconds(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The fields after the command's closing parenthesis; utime and stime
    // are the 12th and 13th of them, in clock ticks.
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    // Skips the parenthesis and the space after it: "42 (sh) S 1" leaves "S 1", so field 1 is the
    // state.
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i >= 12)
            ticks += std::stod(field);
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

} // namespace vel::bench
