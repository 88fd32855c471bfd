/*
 * Measures one vel-sim process serving a thousand units under three loads per repetition: velctl
 * with the first unit, velctl with all units, and the plain batched loop. The same simulator and
 * address serve every repetition, and its CPU time is read before and after the two large loads.
 * Medians are stored only after the last repetition, so a failure on the way leaves a reason and
 * no partial result.
 */
#include "scale_rows.h"

#include <vector>

#include "cpu_pinning.h"
#include "exchange_loops.h"
#include "sim_options.h"
#include "stats.h"
#include "velctl_run.h"

namespace vel::bench {
namespace {

constexpr int kScaleUnits = 1000;

std::vector<TargetId> targetIds(int count)
{
    // Must equal the first ID in unitIds(), or the loop would address units the simulator was not
    // given.
    constexpr int kFirstId = 0x1A07;
    std::vector<TargetId> ids;
    // Splits the ID into high and low byte: i = 249 gives 0x1B00, stored as 0x1B, 0x00.
    for (int i = 0; i < count; ++i)
        ids.push_back({static_cast<std::uint8_t>((kFirstId + i) >> 8), static_cast<std::uint8_t>(kFirstId + i)});
    return ids;
}

} // namespace

void measureScale(const Settings& settings, const Workspace& workspace, Outcome<Scale>& out)
{
    const std::vector<std::string> units = unitIds(kScaleUnits);
    std::vector<std::string> options = unitsInLoaderMode(units);
    options.insert(options.end(), {"--delay-ms", "1"});
    SimProcess sim(workspace.program("vel-sim"), simBoundTo(address::kScale, options));
    if (!sim.ready()) {
        out.fail("vel-sim did not start");
        return;
    }
    // Without a pair of CPUs nothing is pinned, and the result records that.
    const std::optional<CpuPair> cpus = TwoCpus();
    if (cpus)
        PinToCpu(sim.pid(), cpus->simulator);
    const std::optional<int> senderCpu = cpus ? std::optional(cpus->sender) : std::nullopt;
    const std::string file = workspace.firmware(settings.delayedFileBytes);
    const auto records = Settings::records(settings.delayedFileBytes);
    // One exchange per record and unit: 2,731 records make 2,731,000.
    const double exchanges = static_cast<double>(records) * kScaleUnits;
    // The simulator keeps running between loads, so its cost is the growth of its CPU time across
    // the call.
    const auto simCpuDuring = [&](auto&& run) {
        const double before = ProcessCpuSeconds(sim.pid());
        run();
        return ProcessCpuSeconds(sim.pid()) - before;
    };

    std::vector<double> one, all, onePeak, allPeak, velctlCpu, simCpu, loop, loopCpu, loopSimCpu;
    for (int i = 0; i < settings.repetitions; ++i) {
        const auto single = program(workspace, address::kScale, {units.front()}, file, {}, senderCpu);
        std::optional<VelctlRun> together;
        const double simSeconds =
            simCpuDuring([&] { together = program(workspace, address::kScale, units, file, {}, senderCpu); });
        if (!single || !together) {
            out.fail("velctl failed");
            return;
        }
        ExchangeResult rounds;
        const double loopSimSeconds = simCpuDuring([&] {
            // Scoped to the lambda, so it covers the loop alone.
            const ThreadOnCpu pinned(senderCpu);
            rounds = runRounds(address::kScale, targetIds(kScaleUnits), records);
        });
        one.push_back(single->seconds);
        all.push_back(together->seconds);
        onePeak.push_back(single->peakMiB);
        allPeak.push_back(together->peakMiB);
        // Seconds to microseconds per exchange: 2.731 s over 2,731,000 exchanges is 1 µs.
        velctlCpu.push_back(together->cpuSeconds * 1e6 / exchanges);
        simCpu.push_back(simSeconds * 1e6 / exchanges);
        loop.push_back(rounds.seconds);
        loopCpu.push_back(rounds.cpuMicrosEach());
        loopSimCpu.push_back(loopSimSeconds * 1e6 / exchanges);
    }
    out.value = Scale{.units = kScaleUnits,
                      .oneUnitSeconds = median(one),
                      .allUnitsSeconds = median(all),
                      .oneUnitPeakMiB = median(onePeak),
                      .allUnitsPeakMiB = median(allPeak),
                      .velctlCpuMicrosEach = median(velctlCpu),
                      .simCpuMicrosEach = median(simCpu),
                      .loopSeconds = median(loop),
                      .loopCpuMicrosEach = median(loopCpu),
                      .loopSimCpuMicrosEach = median(loopSimCpu),
                      .pinned = cpus.has_value()};
}

} // namespace vel::bench
