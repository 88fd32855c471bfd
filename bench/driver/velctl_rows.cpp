#include <chrono>
#include <optional>
#include <vector>

#include "measurements.h"
#include "sim_process.h"
#include "stats.h"

namespace vel::bench {
namespace {

constexpr const char* kVelctl = "velctl";
constexpr int kDelayedUnits = 8;

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// `program UNIT FILE` for one unit, `program FILE --unit A --unit B ...` for
// several, which velctl programs side by side.
std::vector<std::string> programArguments(const char* address, const std::vector<std::string>& units,
                                          const std::string& file)
{
    std::vector<std::string> arguments{"--address", address, "program"};
    if (units.size() == 1) {
        arguments.insert(arguments.end(), {units.front(), file});
        return arguments;
    }
    arguments.push_back(file);
    for (const std::string& unit : units)
        arguments.insert(arguments.end(), {"--unit", unit});
    return arguments;
}

struct VelctlRun {
    double seconds = 0;
    double cpuSeconds = 0;
};

// One velctl process programming `file` into `units`, timed from its start to
// its end; nothing when it failed.
std::optional<VelctlRun> program(const Workspace& workspace, const char* address,
                                 const std::vector<std::string>& units, const std::string& file)
{
    ChildProcess velctl(workspace.program(kVelctl), programArguments(address, units, file));
    // Its output is read (and dropped) so that a full pipe never holds it up.
    while (velctl.readLine()) {
    }
    const ChildExit exit = velctl.wait();
    if (!exit.succeeded())
        return std::nullopt;
    return VelctlRun{secondsBetween(velctl.startedAt(), exit.endedAt), exit.cpuSeconds()};
}

// Row 4: velctl programs the same file as the window, one unit, no delay.
void measureOneUnit(const Settings& settings, const Workspace& workspace, Measurements& out)
{
    const std::vector<std::string> unit = unitIds(1);
    SimProcess sim(workspace.program("vel-sim"), address::kVelctl, unitsInLoaderMode(unit));
    if (!sim.ready()) {
        out.velctl.fail("vel-sim did not start");
        return;
    }
    const std::string file = workspace.firmware(settings.fileBytes);
    const auto records = static_cast<double>(Settings::records(settings.fileBytes));
    std::vector<double> rates;
    std::vector<double> cpu;
    for (int i = 0; i < settings.repetitions; ++i) {
        const auto run = program(workspace, address::kVelctl, unit, file);
        if (!run) {
            out.velctl.fail("velctl failed");
            return;
        }
        rates.push_back(records / run->seconds);
        cpu.push_back(run->cpuSeconds * 1e6 / records);
    }
    out.velctl.value = Rate{median(rates), median(cpu)};
}

// Row 5: eight units in one velctl run against one unit, every reply 1 ms
// late.
void measureDelayedUnits(const Settings& settings, const Workspace& workspace, Measurements& out)
{
    const std::vector<std::string> units = unitIds(kDelayedUnits);
    std::vector<std::string> options = unitsInLoaderMode(units);
    options.insert(options.end(), {"--delay-ms", "1"});
    SimProcess sim(workspace.program("vel-sim"), address::kVelctlDelayed, options);
    if (!sim.ready()) {
        out.delayedUnits.fail("vel-sim did not start");
        return;
    }
    const std::string file = workspace.firmware(settings.delayedFileBytes);
    std::vector<double> one;
    std::vector<double> eight;
    for (int i = 0; i < settings.repetitions; ++i) {
        const auto single = program(workspace, address::kVelctlDelayed, {units.front()}, file);
        const auto all = program(workspace, address::kVelctlDelayed, units, file);
        if (!single || !all) {
            out.delayedUnits.fail("velctl failed");
            return;
        }
        one.push_back(single->seconds);
        eight.push_back(all->seconds);
    }
    out.delayedUnits.value = DelayedUnits{median(one), median(eight)};
}

} // namespace

void measureVelctl(const Settings& settings, const Workspace& workspace, Measurements& out)
{
    if (!workspace.hasProgram(kVelctl)) {
        out.velctl.fail("n/a (velctl not built)");
        out.delayedUnits.fail(out.velctl.missing);
        return;
    }
    measureOneUnit(settings, workspace, out);
    measureDelayedUnits(settings, workspace, out);
}

} // namespace vel::bench
