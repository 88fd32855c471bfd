#pragma once

#include <string_view>
#include <vector>

#include "net/network_interfaces.h"
#include "output/run_report.h"
#include "output/unit_table.h"

namespace vel::ctl {

// How a command's output is written: lines for people and pipes
// (TextWriter) or one JSON object a line (JsonWriter), chosen once in main.
// A writer only formats and writes; Output counts the units and watches
// stdout, whichever writer it has.
class OutputWriter {
public:
    virtual ~OutputWriter() = default;

    // Whether it writes JSON events, so that no progress bar is drawn among them.
    virtual bool json() const = 0;
    // Where the requests go, the INI file that said so, a program's file.
    virtual void start(const RunStart& start, bool terminal) = 0;
    // A line of a unit's run as it happens, after the unit's key when
    // `prefixUnit`; JSON results carry their own.
    virtual void line(std::string_view unit, std::string_view text, bool prefixUnit) = 0;
    virtual void result(const UnitResult& result, bool prefixUnit) = 0;
    // The command ended before a unit's run, or on a fault.
    virtual void error(const Failure& failure) = 0;
    virtual void units(const std::vector<StatusReply>& units) = 0;
    virtual void units(const std::vector<InterfaceUnit>& units) = 0;
    virtual void networkInterfaces(const std::vector<NetworkInterface>& interfaces) = 0;
    virtual void progress(const UnitProgress& progress) = 0;
    // The program command's closing table, one row a unit.
    virtual void programSummary(const std::vector<SummaryRow>& rows) = 0;
    // The last of every run: what `tally` counted, and the exit code.
    virtual void summary(const Tally& tally, ExitCode exit) = 0;
};

} // namespace vel::ctl
