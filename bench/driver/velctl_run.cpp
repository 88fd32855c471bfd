/*
 * Runs velctl as a child process and turns its exit into a time, CPU use and peak memory. The
 * steps are ordered: start, pin if asked, drain the output to its end, then wait for the exit.
 */
#include "velctl_run.h"

#include <chrono>

#include "child_process.h"
#include "cpu_pinning.h"

namespace vel::bench {
namespace {

double secondsBetween(ChildClock::time_point from, ChildClock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

std::optional<VelctlRun> program(const Workspace& workspace, const char* address, const std::vector<std::string>& units,
                                 const std::string& file, const std::vector<std::string>& more, std::optional<int> cpu)
{
    // The file follows the command, then one --unit pair for each unit; the caller's further
    // options come last.
    std::vector<std::string> arguments{"--address", address, "program", file};
    for (const std::string& unit : units)
        arguments.insert(arguments.end(), {"--unit", unit});
    arguments.insert(arguments.end(), more.begin(), more.end());
    ChildProcess velctl(workspace.program("velctl"), arguments);
    // Pinning needs the pid, so the process already exists by then.
    if (cpu)
        PinToCpu(velctl.pid(), *cpu);
    // Its output is read (and dropped) so that a full pipe never holds it up.
    while (velctl.readLine()) {
    }
    const ChildExit exit = velctl.wait();
    if (!exit.succeeded())
        return std::nullopt;
    return VelctlRun{secondsBetween(velctl.startedAt(), exit.endedAt), exit.cpuSeconds(), exit.peakMiB()};
}

} // namespace vel::bench
