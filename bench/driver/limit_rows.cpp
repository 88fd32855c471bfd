/*
 * Measures the upper limits, rows 1, 2 and 6, by running one of the exchange loops several times
 * against a simulator of its own. measureLimits() picks the loop, address and count for each row
 * asked for, and measure() starts vel-sim, repeats the loop and takes medians. A row ends up with
 * either a value or the reason it is missing.
 */
#include <vector>

#include "exchange_loops.h"
#include "measurements.h"
#include "sim_options.h"
#include "stats.h"

namespace vel::bench {
namespace {

// The loops address this unit, so it has to be the one that unitIds(1) sets up in vel-sim.
constexpr TargetId kUnit{0x1A, 0x07};

using Loop = ExchangeResult (*)(const std::string&, TargetId, std::uint64_t);

// Repeats `loop` against a fresh vel-sim whose one unit is in loader mode.
Outcome<Rate> measure(Loop loop, const char* simAddress, std::uint64_t count, const Settings& settings,
                      const Workspace& workspace)
{
    Outcome<Rate> outcome;
    SimProcess sim(workspace.program("vel-sim"), simBoundTo(simAddress, unitsInLoaderMode(unitIds(1))));
    if (!sim.ready()) {
        outcome.fail("vel-sim did not start");
        return outcome;
    }
    std::vector<double> rates;
    std::vector<double> cpu;
    for (int i = 0; i < settings.repetitions; ++i) {
        const ExchangeResult result = loop(simAddress, kUnit, count);
        // A single missing reply discards the whole row, since the second spent waiting for it
        // would distort the rate.
        if (result.resent > 0) {
            outcome.fail(std::to_string(result.resent) + " replies missing");
            return outcome;
        }
        rates.push_back(result.perSecond());
        cpu.push_back(result.cpuMicrosEach());
    }
    // The two medians are taken separately and may come from different repetitions.
    outcome.value = Rate{median(rates), median(cpu)};
    return outcome;
}

} // namespace

void measureLimits(const Settings& settings, const Workspace& workspace, Measurements& out)
{
    if (settings.measures(1))
        out.direct = measure(runDirect, address::kDirect, settings.exchanges, settings, workspace);
    if (settings.measures(2))
        out.handOff = measure(runHandOff, address::kHandOff, settings.exchanges, settings, workspace);
    if (!settings.measures(6))
        return;
    // Row 6 keeps only the rate; the CPU time per exchange is dropped, and a failure passes its
    // reason on.
    const Outcome<Rate> bursts = measure(runBursts, address::kSimAlone, settings.burstRequests, settings, workspace);
    if (bursts.value)
        out.simAlone.value = bursts.value->perSecond;
    else
        out.simAlone.fail(bursts.missing);
}

} // namespace vel::bench
