#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exit_code.h"
#include "net/network_interfaces.h"
#include "protocol/status_reply.h"
#include "unit_table.h"

namespace vel::ctl {

// How one unit's command ended.
struct UnitResult {
    std::string command{};              // "program", "capture", ...
    std::string unit{};                 // its key, or the text named when it was not found
    ExitCode exit = ExitCode::Success;
    std::vector<std::string> lines{};   // the log lines, in the window's wording
    std::optional<StatusReply> reply{}; // the answer that ended it
    std::optional<std::size_t> records{}; // program: records acknowledged
    std::optional<std::size_t> total{};   // program: records in the file
};

// One unit's progress through its records.
struct UnitProgress {
    std::string_view unit;
    std::size_t records;
    std::size_t total;
    double recordsPerSecond;
};

// What the commands print: lines for people and pipes on stdout (errors on
// stderr), or with --json one JSON object a line on stdout.
class Output {
public:
    Output(bool json, bool verbose, std::ostream& out, std::ostream& err);

    bool json() const { return json_; }
    bool verbose() const { return verbose_; }
    // Lines of several units' runs start with the unit's key.
    void prefixUnits(bool on) { prefixUnits_ = on; }

    // A line of a unit's run as it happens; JSON results carry their own.
    void line(std::string_view unit, std::string_view text);
    void result(const UnitResult& result);
    void error(ExitCode exit, std::string_view message);
    // One located unit, as JSON; the text table is UnitTable's.
    void unit(const StatusReply& reply);
    // One located unit with the interface it answered on, as JSON.
    void unit(const InterfaceUnit& unit);
    // Located units: a JSON object each, or UnitTable's lines.
    void units(const std::vector<StatusReply>& units);
    void units(const std::vector<InterfaceUnit>& units);
    // One of this host's interfaces, as JSON.
    void networkInterface(const NetworkInterface& entry);
    // JSON progress events.
    void progress(const UnitProgress& progress);
    // A datagram that answered nothing: a line on stderr, verbose only.
    void unmatched(const StatusReply& reply);

    std::ostream& out() { return out_; }

private:
    void emit(const std::string& jsonText);
    template <class Unit>
    void listUnits(const std::vector<Unit>& units);

    bool json_;
    bool verbose_;
    bool prefixUnits_ = false;
    std::ostream& out_;
    std::ostream& err_;
};

} // namespace vel::ctl
