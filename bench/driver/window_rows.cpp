/*
 * Measures the window program through child processes: programming speed, start and close times,
 * and logging speed. measureWindow runs the chosen rows in order and carries one piece of state
 * between them, the peak memory of the programming runs, which the start-and-close row sets beside
 * that of a bare window. Each row collects one sample per repetition and stores medians at the
 * end; a failed repetition stores a reason and ends that row, while the later rows still run.
 */
#include <chrono>
#include <vector>

#include "child_report.h"
#include "measurements.h"
#include "sim_options.h"
#include "stats.h"
#include "window_run.h"

namespace vel::bench {
namespace {

// The number of lines a full log displays; measureLog rejects a run that ends with any other
// count.
constexpr int kLogCap = 101;

double millisecondsBetween(ChildClock::time_point from, ChildClock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Row 3: the window programs the file into vel-sim's unit, once per
// repetition, each time a new process.  Also gives the process's peak memory.
void measureRun(const Settings& settings, const Workspace& workspace, Measurements& out, std::vector<double>& peaks)
{
    // One simulator serves all repetitions, while the window is started anew for each.
    SimProcess sim(workspace.program("vel-sim"), simBoundTo(address::kWindow, {"--unit", "1A07@192.168.1.20"}));
    if (!sim.ready()) {
        out.window.fail("vel-sim did not start");
        return;
    }
    const auto expected = static_cast<double>(Settings::records(settings.fileBytes));
    std::vector<double> rates;
    std::vector<double> cpu;
    for (int i = 0; i < settings.repetitions; ++i) {
        const auto run = runWindowProgram(workspace, address::kWindow, workspace.firmware(settings.fileBytes));
        // An exact comparison of doubles works because both are whole counts, which a double holds
        // exactly up to 2^53. A run that ended early would otherwise give a rate for only part of
        // the file.
        if (!run || run->records != expected) {
            out.window.fail("the programming run did not complete");
            return;
        }
        rates.push_back(run->records / run->seconds);
        // CPU seconds become microseconds per record: 0.2 s over 4000 records gives 50.
        cpu.push_back(run->cpuSeconds * 1e6 / run->records);
        peaks.push_back(run->peakMiB);
    }
    out.window.value = Rate{median(rates), median(cpu)};
}

// Start-up counts from the start of the process to the reported showing, closing from the request
// to the end of the process.
struct StartAndClose {
    double startupMs = 0;
    double closeMs = 0;
    double peakMiB = 0;
};

// Starts a window program that reports when it has been shown, then asks it
// to close and waits for the process to end.
std::optional<StartAndClose> startAndClose(const std::string& program, const std::vector<std::string>& arguments)
{
    ChildProcess child(program, arguments);
    // Waits for the child's report, so the close request below cannot overtake the showing of the
    // window.
    const auto shownNs = ChildReport::readOne(child)["shown_ns"];
    if (!shownNs)
        return std::nullopt;
    // The child sends a clock reading, not a duration. Subtracting startedAt() from it is
    // meaningful only while both processes read the same clock with the same epoch.
    const ChildClock::time_point shownAt{std::chrono::nanoseconds(static_cast<long long>(*shownNs))};
    // Taken before the request is written, so the time to deliver it counts as part of closing.
    const ChildClock::time_point closeAt = ChildClock::now();
    child.writeLine("close");
    const ChildExit exit = child.wait();
    if (!exit.succeeded())
        return std::nullopt;
    return StartAndClose{millisecondsBetween(child.startedAt(), shownAt), millisecondsBetween(closeAt, exit.endedAt),
                         exit.peakMiB()};
}

// Row 7: the window program and a bare window, started and closed in turn.
void measureStartAndClose(const Settings& settings, const Workspace& workspace, Measurements& out,
                          const std::vector<double>& windowPeaks)
{
    // Index 0 is the window program, index 1 the bare window.
    std::vector<double> startup[2];
    std::vector<double> close[2];
    std::vector<double> barePeaks;
    for (int i = 0; i < settings.repetitions; ++i) {
        const auto window =
            startAndClose(workspace.program("bench-window-startup"), {workspace.iniFor(address::kStartup)});
        const auto bare = startAndClose(workspace.program("bench-bare-window"), {});
        // The three rows compare the two programs, so if either fails none of them gets a value.
        if (!window || !bare) {
            out.startupMs.fail("a window did not start or close");
            out.closeMs.fail(out.startupMs.missing);
            out.peakMiB.fail(out.startupMs.missing);
            return;
        }
        startup[0].push_back(window->startupMs);
        startup[1].push_back(bare->startupMs);
        close[0].push_back(window->closeMs);
        close[1].push_back(bare->closeMs);
        barePeaks.push_back(bare->peakMiB);
    }
    out.startupMs.value = WindowAndBare{median(startup[0]), median(startup[1])};
    out.closeMs.value = WindowAndBare{median(close[0]), median(close[1])};
    // The window's memory comes from the programming runs, not from the starts above. With row 3
    // not chosen, or without one completed run, there is nothing to compare and only this row
    // fails; the times stay.
    if (windowPeaks.empty())
        out.peakMiB.fail("no programming run");
    else
        out.peakMiB.value = WindowAndBare{median(windowPeaks), median(barePeaks)};
}

// Row 8: lines logged per second with the log at its cap and the session
// record on.
void measureLog(const Settings& settings, const Workspace& workspace, Measurements& out)
{
    std::vector<double> repainted;
    std::vector<double> alone;
    std::vector<double> repaintRates;
    std::vector<double> layoutsPerLine;
    for (int i = 0; i < settings.repetitions; ++i) {
        ChildProcess child(workspace.program("bench-log-rate"),
                           {workspace.iniFor(address::kLog), std::to_string(settings.logLines)});
        const ChildReport report = ChildReport::readAll(child);
        const auto repaintedRate = report["repainted_lines_per_second"];
        const auto aloneRate = report["lines_per_second"];
        const auto displayed = report["displayed_lines"];
        const auto repaints = report["repaints_per_second"];
        const auto layouts = report["layouts_per_line"];
        // wait() stands first so that the child is waited for even when a figure is absent from
        // its report.
        if (!child.wait().succeeded() || !repaintedRate || !aloneRate || !displayed || !repaints || !layouts) {
            out.logLinesPerSecond.fail("the log bench failed");
            return;
        }
        // With fewer or more lines on display the log was not at its cap, and its rates would not
        // compare with other runs.
        if (*displayed != kLogCap) {
            out.logLinesPerSecond.fail("the log showed " + std::to_string(static_cast<int>(*displayed)) + " lines");
            return;
        }
        repainted.push_back(*repaintedRate);
        alone.push_back(*aloneRate);
        repaintRates.push_back(*repaints);
        layoutsPerLine.push_back(*layouts);
    }
    out.logLinesPerSecond.value =
        LogRates{median(repainted), median(alone), median(repaintRates), median(layoutsPerLine)};
}

} // namespace

void measureWindow(const Settings& settings, const Workspace& workspace, Measurements& out)
{
    // Filled by row 3 and read by row 7, so row 3 has to run first.
    std::vector<double> windowPeaks;
    if (settings.measures(3))
        measureRun(settings, workspace, out, windowPeaks);
    if (settings.measures(7))
        measureStartAndClose(settings, workspace, out, windowPeaks);
    if (settings.measures(8))
        measureLog(settings, workspace, out);
}

} // namespace vel::bench
