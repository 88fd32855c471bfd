/*
 * Times velctl against a vel-sim process and stores medians, or the reason there are none, in
 * Measurements. measureVelctl is the way in: it checks that velctl can be run, then measures the
 * rows the settings ask for. Each measurement starts its own simulator, which lives until the
 * function returns, and runs velctl as a fresh process for every figure. Results are stored only
 * after the last repetition, so a failed run leaves a reason and not a median of fewer runs.
 */
#include <utility>
#include <vector>

#include "exchange_loops.h"
#include "measurements.h"
#include "scale_rows.h"
#include "sim_options.h"
#include "stats.h"
#include "velctl_run.h"

namespace vel::bench {
namespace {

constexpr const char* kVelctl = "velctl";
constexpr int kDelayedUnits = 8;
constexpr int kManyUnits = 64;

// Row 4: velctl programs the same file as the window, one unit, no delay.
// Row 4t: the same with --trace, run in turn with row 4's runs so that both
// see the same machine.
void measureOneUnit(const Settings& settings, const Workspace& workspace, Measurements& out)
{
    const std::vector<std::string> unit = unitIds(1);
    SimProcess sim(workspace.program("vel-sim"), simBoundTo(address::kVelctl, unitsInLoaderMode(unit)));
    if (!sim.ready()) {
        out.velctl.fail("vel-sim did not start");
        out.velctlTraced.fail(out.velctl.missing);
        return;
    }
    // The file is named by its size and reused once written, so every repetition programs the same
    // bytes.
    const std::string file = workspace.firmware(settings.fileBytes);
    const std::vector<std::string> trace{"--trace", (workspace.dir() / "velctl.pcap").string()};
    const auto records = static_cast<double>(Settings::records(settings.fileBytes));
    // Index 0 holds the plain runs, index 1 the traced ones.
    std::vector<double> rates[2];
    std::vector<double> cpu[2];
    std::vector<double> peak;
    std::vector<double> directRates;
    std::vector<double> directCpu;
    // The direct exchange, the plain run and the traced run alternate within each repetition, so a
    // slow spell of the machine touches all three and not just one row.
    for (int i = 0; i < settings.repetitions; ++i) {
        const ExchangeResult direct =
            runDirect(address::kVelctl, TargetId{0x1A, 0x07}, Settings::records(settings.fileBytes));
        directRates.push_back(direct.perSecond());
        directCpu.push_back(direct.cpuMicrosEach());
        const auto plain = program(workspace, address::kVelctl, unit, file);
        const auto traced = program(workspace, address::kVelctl, unit, file, trace);
        if (!plain || !traced) {
            out.velctl.fail("velctl failed");
            out.velctlTraced.fail(out.velctl.missing);
            return;
        }
        for (const auto& [run, index] : {std::pair{*plain, 0}, std::pair{*traced, 1}}) {
            rates[index].push_back(records / run.seconds);
            // CPU time in microseconds for each record: 0.5 s over 10000 records gives 50.
            cpu[index].push_back(run.cpuSeconds * 1e6 / records);
        }
        peak.push_back(plain->peakMiB);
    }
    out.velctl.value = Rate{median(rates[0]), median(cpu[0])};
    out.velctlTraced.value = Rate{median(rates[1]), median(cpu[1])};
    out.directBesideVelctl.value = Rate{median(directRates), median(directCpu)};

    // Row 4m: the file is read as the run goes, so a large one needs no more memory.
    const std::string large = workspace.firmware(settings.largeFileBytes);
    // One run is enough here: its peak is set against the median peak of the small-file runs
    // above. If it fails, the rates already stored stay valid.
    const auto run = program(workspace, address::kVelctl, unit, large);
    if (!run) {
        out.velctlMemory.fail("velctl failed");
        return;
    }
    out.velctlMemory.value = FileMemory{median(peak), run->peakMiB};
}

// Rows 5 and 5m: `count` units in one velctl run against one unit, every
// reply 1 ms late.
void measureDelayedUnits(const Settings& settings, const Workspace& workspace, const char* address, int count,
                         Outcome<DelayedUnits>& out)
{
    const std::vector<std::string> units = unitIds(count);
    std::vector<std::string> options = unitsInLoaderMode(units);
    // Added to the simulator's options, not velctl's: the replies are what come late.
    options.insert(options.end(), {"--delay-ms", "1"});
    SimProcess sim(workspace.program("vel-sim"), simBoundTo(address, options));
    if (!sim.ready()) {
        out.fail("vel-sim did not start");
        return;
    }
    const std::string file = workspace.firmware(settings.delayedFileBytes);
    std::vector<double> one;
    std::vector<double> all;
    for (int i = 0; i < settings.repetitions; ++i) {
        // The simulator keeps all its units during the single run too, so both times are taken
        // against the same simulator process.
        const auto single = program(workspace, address, {units.front()}, file);
        const auto together = program(workspace, address, units, file);
        if (!single || !together) {
            out.fail("velctl failed");
            return;
        }
        one.push_back(single->seconds);
        all.push_back(together->seconds);
    }
    // Both are seconds for a whole run. If one unit takes 2 s, eight served strictly in turn would
    // take about 16 s; a figure near 2 s shows that the waits overlap.
    out.value = DelayedUnits{median(one), median(all)};
}

} // namespace

void measureVelctl(const Settings& settings, const Workspace& workspace, Measurements& out)
{
    // Checked before any simulator starts; the rows below share one reason.
    if (!workspace.hasProgram(kVelctl)) {
        out.velctl.fail("n/a (velctl not built)");
        out.velctlTraced.fail(out.velctl.missing);
        out.delayedUnits.fail(out.velctl.missing);
        out.manyUnits.fail(out.velctl.missing);
        out.scale.fail(out.velctl.missing);
        out.velctlMemory.fail(out.velctl.missing);
        return;
    }
    if (settings.measures(4))
        measureOneUnit(settings, workspace, out);
    // Number 5 covers the delayed units, the many units and the scale measurement together.
    if (!settings.measures(5))
        return;
    measureDelayedUnits(settings, workspace, address::kVelctlDelayed, kDelayedUnits, out.delayedUnits);
    measureDelayedUnits(settings, workspace, address::kVelctlMany, kManyUnits, out.manyUnits);
    measureScale(settings, workspace, out.scale);
}

} // namespace vel::bench
