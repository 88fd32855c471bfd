#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/notes.h"
#include "firmware/firmware_image_file.h"
#include "net/network_interfaces.h"
#include "output/unit_table.h"
#include "protocol/status_reply.h"
#include "vocabulary/exit_code.h"

namespace vel::ctl {

// What a unit's programming run did.
struct RunFacts {
    std::size_t records = 0; // acknowledged
    std::size_t total = 0;   // in the file
    std::uint64_t bytes = 0; // of the file, in the records acknowledged
    double seconds = 0;      // from the first record sent to the end
    std::size_t resends = 0;
    std::string sha256{}; // of the file

    double recordsPerSecond() const { return seconds > 0 ? double(records) / seconds : 0.0; }
};

// Why a unit's command failed, as JSON gives it ("reason"); the texts are
// kept stable for programs that read them (see ReasonText).
enum class Reason {
    NotInLoaderMode,
    RecordError,
    Timeout,
    Io,
    SendFailed,
    Busy,
    NotLocated,
    Interrupted,
    AnotherMaster,
    SecondSource,
    Lock, // the unit's lock file cannot be used
    Unexpected,
};

// "not_in_loader_mode", "record_error", ...
std::string_view ReasonText(Reason reason);
// The reason a failure with `exit` has when its producer names none.
Reason ReasonOf(ExitCode exit);

// How one unit's command ended.
struct UnitResult {
    std::string command{}; // "program", "capture", ...
    std::string unit{};    // its key, or the text named when it was not found
    ExitCode exit = ExitCode::Success;
    std::vector<std::string> lines{};   // the log lines, in the window's wording
    std::optional<StatusReply> reply{}; // the answer that ended it
    std::optional<RunFacts> facts{};    // program
    std::optional<bool> reset{};        // program --reset: whether the reset after the run was answered
    std::optional<Reason> reason{};     // of a failure, where its exit code alone does not tell
};

// One unit's progress through its records.
struct UnitProgress {
    std::string_view unit;
    std::size_t records;
    std::size_t total;
    double recordsPerSecond;
};

// What the start event names.
struct RunStart {
    std::string command{};
    std::string address{};                 // empty: a command that sends nothing
    std::vector<std::string> interfaces{}; // as named; empty: the system chooses
    bool allInterfaces = false;
    std::string config{};                    // the INI file read; empty: none
    std::string lockDirectory{};             // where the units are locked; empty: none is taken
    const FirmwareImageFile* file = nullptr; // program's
};

// The format of the JSON events, in each of them as "schema"; it grows by one
// when a field changes meaning or goes away, not when one is added.
inline constexpr int kEventSchema = 1;

// What the commands print: lines for people and pipes on stdout (errors on
// stderr), or with --json one JSON object a line on stdout.
class Output final : public Notes {
public:
    Output(bool json, bool verbose, std::ostream& out, std::ostream& err);

    bool json() const { return json_; }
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
    // The last JSON event of every run: how many units were reported (located
    // or ended), how those that ended did, and the exit code.
    void summary(ExitCode exit);
    // A record sent again: a line on stderr, verbose only.
    void resent(std::string_view unit, std::size_t record);
    // A datagram that answered nothing: a line on stderr, verbose only.
    void unmatched(const StatusReply& reply);
    // A remark on how the command went: "velctl: TEXT" on stderr, verbose only.
    void note(std::string_view text) override;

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
    void emit(const std::string& jsonText);
    template <class Unit> void listUnits(const std::vector<Unit>& units);

    bool json_;
    bool verbose_;
    bool prefixUnits_ = false;
    bool lost_ = false;
    std::ostream& out_;
    std::ostream& err_;
    std::size_t located_ = 0;
    std::size_t ok_ = 0;
    std::size_t failed_ = 0;
    std::size_t interrupted_ = 0;
};

} // namespace vel::ctl
