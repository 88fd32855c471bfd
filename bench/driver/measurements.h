#pragma once

#include <optional>
#include <string>

#include "settings.h"
#include "workspace.h"

namespace vel::bench {

// Loopback addresses of the bench's peers, one per row, clear of those the
// tests use.
namespace address {
inline constexpr const char* kDirect = "127.0.0.81";
inline constexpr const char* kHandOff = "127.0.0.82";
inline constexpr const char* kWindow = "127.0.0.83";
inline constexpr const char* kVelctl = "127.0.0.84";
inline constexpr const char* kVelctlDelayed = "127.0.0.85";
inline constexpr const char* kSimAlone = "127.0.0.86";
inline constexpr const char* kStartup = "127.0.0.87";
inline constexpr const char* kLog = "127.0.0.88";
inline constexpr const char* kVelctlMany = "127.0.0.89";
inline constexpr const char* kFlood = "127.0.14.81";
inline constexpr const char* kStrays = "127.0.14.82";
inline constexpr const char* kLatency = "127.0.14.83";
inline constexpr const char* kScale = "127.0.14.86";
} // namespace address

// Medians of a request/reply row.
struct Rate {
    double perSecond = 0;
    double cpuMicrosEach = 0;
};

// A measured value, or why there is none.
template <typename Value> struct Outcome {
    std::optional<Value> value;
    std::string missing = "not measured (--rows)";

    void fail(std::string why)
    {
        value.reset();
        missing = std::move(why);
    }
};

struct WindowAndBare {
    double window = 0;
    double bare = 0;
};

struct LogRates {
    double repaintedAfterEveryBlock = 0;
    double logLineAlone = 0;
    double repaintsPerSecond = 0;
    double layoutsPerEntry = 0;
};

// Run times of the window's 1 MiB run without and with 10,000 strays a
// second, and the highest stray rate (as sent) at which a run still
// completed byte-exact.
struct Flood {
    double quietSeconds = 0;
    double floodedSeconds = 0;
    double straysPerSecond = 0;
    // The window's CPU time per stray it was handed.
    double cpuMicrosPerStray = 0;
    double highestCompleting = 0;
    double highestCompletingSeconds = 0;
    int floodedCompleted = 0;
    int floodedTried = 0;
};

struct Latency {
    double records = 0;
    double seconds = 0;
    double directSeconds = 0;
    double handOffSeconds = 0;
};

// Several units in one velctl run against one unit alone.
struct DelayedUnits {
    double oneUnitSeconds = 0;
    double allUnitsSeconds = 0;
};

// A thousand units in one velctl run against one unit, and the plainest
// batched loop against the same simulator.
struct Scale {
    int units = 0;
    double oneUnitSeconds = 0;
    double allUnitsSeconds = 0;
    double oneUnitPeakMiB = 0;
    double allUnitsPeakMiB = 0;
    // CPU time per exchange (request sent, reply taken) in the run of all units.
    double velctlCpuMicrosEach = 0;
    double simCpuMicrosEach = 0;
    // The plain loop's time for as many records to every unit, and its CPU
    // time per exchange.
    double loopSeconds = 0;
    double loopCpuMicrosEach = 0;
    double loopSimCpuMicrosEach = 0;
    bool pinned = false;
};

// velctl's peak resident memory programming a small and a large file.
struct FileMemory {
    double smallMiB = 0;
    double largeMiB = 0;
};

// Everything one bench run measures, each a median over the repetitions.
struct Measurements {
    Outcome<Rate> direct;
    Outcome<Rate> handOff;
    Outcome<Rate> window;
    Outcome<Rate> velctl;
    Outcome<Rate> velctlTraced;
    // Row 1's loop run against row 4's vel-sim just before each velctl run:
    // the bound under the same load, which a shared machine changes from
    // minute to minute.
    Outcome<Rate> directBesideVelctl;
    Outcome<DelayedUnits> delayedUnits;
    Outcome<DelayedUnits> manyUnits;
    Outcome<Scale> scale;
    Outcome<FileMemory> velctlMemory;
    Outcome<double> simAlone;
    Outcome<WindowAndBare> startupMs;
    Outcome<WindowAndBare> closeMs;
    Outcome<WindowAndBare> peakMiB;
    Outcome<LogRates> logLinesPerSecond;
    Outcome<Flood> flood;
    Outcome<Latency> latency;
};

// Rows 1, 2 and 6: the stop-and-wait limits and vel-sim on its own.
void measureLimits(const Settings& settings, const Workspace& workspace, Measurements& out);
// Rows 3, 7 and 8: the window program's run, start-up, close, memory, log.
void measureWindow(const Settings& settings, const Workspace& workspace, Measurements& out);
// Rows 9 and 10: the window's run under a flood of strays and against a unit
// that answers after a millisecond.
void measureField(const Settings& settings, const Workspace& workspace, Measurements& out);
// Rows 4, 4t, 4m, 5, 5m, 5k, 5l, 5c and 5s: the command-line tool, when it has been built.
void measureVelctl(const Settings& settings, const Workspace& workspace, Measurements& out);

} // namespace vel::bench
