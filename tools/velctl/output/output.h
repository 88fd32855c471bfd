#pragma once

#include <cstddef>
#include <iosfwd>
#include <string_view>
#include <vector>

#include "exchange/notes.h"
#include "output/output_writer.h"

namespace vel::ctl {

// What the commands print, through the writer main chose (TextWriter, or
// JsonWriter with --json): Output counts the units reported for the
// summary, and notices once when stdout can no longer take the results;
// remarks for -v go to stderr whichever the writer.
class Output final : public Notes {
public:
    Output(OutputWriter& writer, bool verbose, std::ostream& out, std::ostream& err);

    bool json() const { return writer_.json(); }
    bool verbose() const { return verbose_; }
    // Lines of several units' runs start with the unit's key.
    void prefixUnits(bool on) { prefixUnits_ = on; }

    // Where the command's requests go and the INI file that said so: the
    // first JSON event, or the first lines on a terminal (with -v on stderr
    // otherwise).  An empty address is a command that sends nothing: its JSON
    // event names no address, and no line is written.  A program's file
    // whose last record is filled out is a warning line on stderr, or a field
    // of the event.
    void start(const RunStart& start, bool terminal);
    // A line of a unit's run as it happens; JSON results carry their own.
    void line(std::string_view unit, std::string_view text);
    void result(const UnitResult& result);
    // The command ends before a unit's run, or on a fault: its exit code,
    // message, reason and unit.
    void error(const Failure& failure);
    // Located units: a JSON object each, or UnitTable's lines.
    void units(const std::vector<StatusReply>& units);
    void units(const std::vector<InterfaceUnit>& units);
    // This host's interfaces: a JSON object each, or a table.
    void networkInterfaces(const std::vector<NetworkInterface>& interfaces);
    // JSON progress events.
    void progress(const UnitProgress& progress);
    // The program command's closing table (text only).
    void programSummary(const std::vector<SummaryRow>& rows);
    // The last JSON event of every run: how many units were reported (located
    // or ended), how those that ended did, and the exit code.
    void summary(ExitCode exit);
    // A record sent again: a line on stderr, verbose only.
    void resent(std::string_view unit, std::size_t record);
    // A datagram that answered nothing: a line on stderr, verbose only.
    void unmatched(const StatusReply& reply);
    // A remark on how the command went: "velctl: TEXT" on stderr, verbose only.
    void note(std::string_view text) override;

    // Where a progress bar is drawn, between the lines.
    std::ostream& out() { return out_; }

    // The results can no longer reach stdout (a reader gone, a full disk, a
    // stdout closed at the start): said once on stderr, `why` naming the
    // cause; the runs go on.  Writes that fail call it themselves.
    void lose(std::string_view why);
    // Flushes stdout; false when any result was lost on the way.
    bool finish();

private:
    // Notices a write to stdout that failed.
    void watchOut();

    OutputWriter& writer_;
    bool verbose_;
    bool prefixUnits_ = false;
    bool lost_ = false;
    std::ostream& out_;
    std::ostream& err_;
    Tally tally_;
};

} // namespace vel::ctl
