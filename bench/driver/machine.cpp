/*
 * Describes the machine for the report: processor count, CPU model, kernel release and the CPUs
 * this process may use. The model comes from /proc/cpuinfo and the CPU list from the affinity
 * mask, and either becomes "unknown" if it cannot be found.
 */
#include "machine.h"

#include <sched.h>
#include <sys/utsname.h>

#include <fstream>
#include <thread>

namespace vel::bench {
namespace {

std::string cpuModel()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        // The first match wins, so the first listed processor names the model.
        if (line.rfind("model name", 0) == 0) {
            const auto colon = line.find(':');
            // "model name : X 1" gives "X 1".
            return colon == std::string::npos ? line : line.substr(line.find_first_not_of(' ', colon + 1));
        }
    }
    return "unknown";
}

// The affinity mask as a list, e.g. "0" or "0,1".
std::string allowedCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return "unknown";
    std::string list;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &set))
            continue;
        if (!list.empty())
            list += ',';
        list += std::to_string(cpu);
    }
    return list;
}

} // namespace

Machine describeMachine()
{
    // Zeroed, so that the release is an empty string if uname fails.
    utsname names{};
    ::uname(&names);
    return {std::thread::hardware_concurrency(), cpuModel(), names.release, allowedCpus()};
}

} // namespace vel::bench
