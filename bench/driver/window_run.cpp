/*
 * Starts bench-window-program, optionally lets the caller act just before programming begins, and
 * gathers the reported figures with the peak memory from the exit.
 */
#include "window_run.h"

#include "child_process.h"
#include "child_report.h"

namespace vel::bench {

std::optional<WindowRun> runWindowProgram(const Workspace& workspace, const std::string& address,
                                          const std::string& firmware, const BeforeProgram& beforeProgram)
{
    std::vector<std::string> arguments{workspace.iniFor(address), firmware};
    // Without a callback the child gets no such option and no request is written to it.
    if (beforeProgram)
        arguments.emplace_back("--start-on-request");
    ChildProcess child(workspace.program("bench-window-program"), arguments);
    if (beforeProgram) {
        const auto port = ChildReport::readOne(child)["port"];
        if (!port)
            return std::nullopt;
        // Returns before the request is written, so whatever it starts is already going when
        // programming begins.
        beforeProgram(static_cast<std::uint16_t>(*port));
        child.writeLine("program");
    }
    const ChildReport report = ChildReport::readAll(child);
    const ChildExit exit = child.wait();
    const auto records = report["records"];
    const auto handedOff = report["handed_off"];
    const auto seconds = report["seconds"];
    const auto cpuSeconds = report["cpu_seconds"];
    // A single absent figure voids the run; whether the record count is right is left to the
    // caller.
    if (!exit.succeeded() || !records || !handedOff || !seconds || !cpuSeconds)
        return std::nullopt;
    return WindowRun{*records, *handedOff, *seconds, *cpuSeconds, exit.peakMiB()};
}

} // namespace vel::bench
