// Rows 9 and 10: the window's programming run under conditions of the field,
// a flood of stray datagrams on its port and a unit that answers after a
// millisecond.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "exchange_loops.h"
#include "measurements.h"
#include "sim_options.h"
#include "stats.h"
#include "stray_sender.h"
#include "window_run.h"

namespace vel::bench {
namespace {

using namespace std::chrono_literals;

constexpr int kStraysPerSecond = 10'000;
// The search for the highest stray rate doubles from the row's rate up to this.
constexpr int kHighestStrayRateTried = 640'000;
// No flood outlasts this, whatever becomes of the run.
constexpr auto kLongestFlood = 300s;

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What a unit holds after the run: the file in 24-byte records, the last one
// keeping the tail of the record before it.
std::vector<std::uint8_t> recordsOf(const std::vector<std::uint8_t>& file)
{
    std::vector<std::uint8_t> image;
    std::vector<std::uint8_t> record(wire::kRecordSize);
    for (std::size_t offset = 0; offset < file.size(); offset += record.size()) {
        const std::size_t n = std::min(record.size(), file.size() - offset);
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), n, record.begin());
        image.insert(image.end(), record.begin(), record.end());
    }
    return image;
}

struct FloodedRun {
    double seconds = 0;
    double cpuSeconds = 0;
    double handedOff = 0;
    double straysPerSecond = 0;
};

// One run into a fresh simulated unit while `strays` datagrams a second
// arrive; nothing unless it completed with the unit's image byte-exact.
std::optional<FloodedRun> floodedRun(const Workspace& workspace, const std::string& firmware, int strays)
{
    const auto images = workspace.dir() / "flood-images";
    std::filesystem::remove_all(images);
    std::filesystem::create_directories(images);
    auto sim = std::make_unique<SimProcess>(
        workspace.program("vel-sim"),
        simBoundTo(address::kFlood, {"--unit", "1A07@192.168.1.20", "--image-dir", images.string()}));
    if (!sim->ready())
        return std::nullopt;
    std::unique_ptr<StraySender> flood;
    const auto run = runWindowProgram(workspace, address::kFlood, firmware, [&](std::uint16_t port) {
        if (strays > 0)
            flood = std::make_unique<StraySender>(address::kStrays, port, strays, kLongestFlood);
    });
    if (flood)
        flood->stop();
    // Its images are complete on disk once it has ended.
    sim.reset();
    if (!run || readBytes(images / "1A07.bin") != recordsOf(readBytes(firmware)))
        return std::nullopt;
    return FloodedRun{run->seconds, run->cpuSeconds, run->handedOff, flood ? flood->rate() : 0};
}

// Row 9: the 1 MiB run without and with 10,000 strays a second (a flooded
// run that fails is counted and left out of the median), then the stray rate
// doubled until a run fails.
void measureFlood(const Settings& settings, const Workspace& workspace, Measurements& out)
{
    const std::string firmware = workspace.firmware(settings.fileBytes);
    std::vector<double> quiet;
    std::vector<double> flooded;
    std::vector<double> rates;
    std::vector<double> cpuPerStray;
    for (int i = 0; i < settings.repetitions; ++i) {
        const auto without = floodedRun(workspace, firmware, 0);
        const auto with = floodedRun(workspace, firmware, kStraysPerSecond);
        if (!without) {
            out.flood.fail("the quiet run did not complete");
            return;
        }
        if (!with)
            continue;
        quiet.push_back(without->seconds);
        flooded.push_back(with->seconds);
        rates.push_back(with->straysPerSecond);
        cpuPerStray.push_back((with->cpuSeconds - without->cpuSeconds) * 1e6 / (with->handedOff - without->handedOff));
    }
    if (flooded.empty()) {
        out.flood.fail("no flooded run completed byte-exact");
        return;
    }
    Flood flood{median(quiet),
                median(flooded),
                median(rates),
                median(cpuPerStray),
                median(rates),
                median(flooded),
                static_cast<int>(flooded.size()),
                settings.repetitions};
    const auto completes = [&](int strays) {
        const auto run = floodedRun(workspace, firmware, strays);
        if (run && run->straysPerSecond > flood.highestCompleting) {
            flood.highestCompleting = run->straysPerSecond;
            flood.highestCompletingSeconds = run->seconds;
        }
        return run.has_value();
    };
    // Doubled until a run fails, then two halvings of the interval between.
    int completed = kStraysPerSecond;
    int failed = 0;
    for (int strays = 2 * completed; strays <= kHighestStrayRateTried && failed == 0; strays *= 2)
        (completes(strays) ? completed : failed) = strays;
    for (int step = 0; step < 2 && failed > 0; ++step) {
        const int middle = (completed + failed) / 2;
        (completes(middle) ? completed : failed) = middle;
    }
    out.flood.value = flood;
}

// Row 10: a 64 KiB run into a unit that answers every record after 1 ms, and
// as many plain exchanges with it from one thread (row 1's loop), which shows
// what the simulated unit's delay itself comes to on this machine, and
// through a receive thread's hand-off (row 2's loop), what the window's
// two threads add to that without any of its own code.
void measureLatency(const Settings& settings, const Workspace& workspace, Measurements& out)
{
    std::vector<std::string> options = unitsInLoaderMode(unitIds(1));
    options.insert(options.end(), {"--delay-ms", "1"});
    SimProcess sim(workspace.program("vel-sim"), simBoundTo(address::kLatency, options));
    if (!sim.ready()) {
        out.latency.fail("vel-sim did not start");
        return;
    }
    const auto records = static_cast<double>(Settings::records(settings.delayedFileBytes));
    std::vector<double> seconds;
    std::vector<double> direct;
    std::vector<double> handedOff;
    const TargetId unit{0x1A, 0x07};
    for (int i = 0; i < settings.repetitions; ++i) {
        const auto run = runWindowProgram(workspace, address::kLatency, workspace.firmware(settings.delayedFileBytes));
        const ExchangeResult plain = runDirect(address::kLatency, unit, static_cast<std::uint64_t>(records));
        const ExchangeResult handOff = runHandOff(address::kLatency, unit, static_cast<std::uint64_t>(records));
        if (!run || run->records != records || plain.resent > 0 || handOff.resent > 0) {
            out.latency.fail("the programming run did not complete");
            return;
        }
        seconds.push_back(run->seconds);
        direct.push_back(plain.seconds);
        handedOff.push_back(handOff.seconds);
    }
    out.latency.value = Latency{records, median(seconds), median(direct), median(handedOff)};
}

} // namespace

void measureField(const Settings& settings, const Workspace& workspace, Measurements& out)
{
    if (settings.measures(9))
        measureFlood(settings, workspace, out);
    if (settings.measures(10))
        measureLatency(settings, workspace, out);
}

} // namespace vel::bench
