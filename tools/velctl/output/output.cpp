/*
 * Turns what the commands report into output: one JSON object a line on stdout when json_ is set,
 * otherwise plain lines on stdout with warnings and errors on stderr. The JSON methods start from
 * event(), add their fields in order and go through jsonLine to emit, which writes, flushes and
 * checks the stream. result and the unit methods also raise the counters that summary adds up, so
 * summary has to come after them. A failed write to stdout sets lost_, which is told once and
 * turns the answer of finish to false, while the runs carry on.
 */
#include "output/output.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ostream>

#include "output/event_time.h"
#include "output/status_text.h"
#include "protocol/hex.h"
#include "protocol/reply_decision.h"
#include "protocol/wire.h"
#include "version/version.h"

namespace vel::ctl {
namespace {

using Json = nlohmann::ordered_json;

// Shared by located units and by results that hold a reply. Json keeps insertion order, so the
// place of the call decides where these keys stand in the event.
void describeUnit(Json& object, const StatusReply& reply)
{
    object["ip"] = reply.ipText();
    object["status"] = StatusWordText(reply.status());
    object["flags"] = FlagTexts(reply.status());
}

// `value` to `decimals` places.  Dividing by a power of ten gives the double
// nearest the short decimal, so that 0.026 is written "0.026", where
// multiplying by 0.001 would give 0.026000000000000002.
double roundedTo(double value, int decimals)
{
    // With value 41.666 and one decimal: 416.66 rounds to 417, which gives 41.7. Zero decimals
    // make the scale 1 and leave a whole number that is still a double, so JSON shows it as
    // 3542.0.
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// An event's first fields, which every event has: its name, the format and
// when it happened.
Json event(std::string_view name)
{
    // A list of pairs that each begin with a string becomes a JSON object. The time is taken when
    // the event is built, before its other fields are added.
    return Json{{"event", name}, {"schema", kEventSchema}, {"time", EventTime(std::chrono::system_clock::now())}};
}

// What fills out the last record, as the start event names it.
std::string_view fillSource(const RecordFill& fill)
{
    return fill.source == RecordFill::Source::PreviousTail ? "previous record's tail" : "zeros";
}

// The bytes on the wire are whole records times the record size, so they exceed the file's own
// size by the fill. The count is widened to 64 bits before it is multiplied.
std::string fillWarning(const FirmwareImageFile& file, const RecordFill& fill)
{
    return file.path() + " is " + std::to_string(file.bytes()) + " bytes, not a multiple of " +
           std::to_string(wire::kRecordSize) + ": its last record is filled out with " + std::to_string(fill.bytes) +
           (fill.source == RecordFill::Source::PreviousTail ? " bytes of the previous record's tail ("
                                                            : " zero bytes (") +
           std::to_string(std::uint64_t{file.records()} * wire::kRecordSize) + " bytes go on the wire)";
}

// One object as a line of JSON text.  Texts from the command line (a unit,
// an address, a file name) may hold any bytes: what is not UTF-8 becomes
// U+FFFD, so every line is valid JSON whatever the arguments.
std::string jsonLine(const Json& object) { return object.dump(-1, ' ', false, Json::error_handler_t::replace); }

} // namespace

// The switch has no default, so a compiler can warn when a new Reason lacks a text. Unexpected
// shares the final return with values outside the enum.
std::string_view ReasonText(Reason reason)
{
    switch (reason) {
    case Reason::NotInLoaderMode: return "not_in_loader_mode";
    case Reason::RecordError: return "record_error";
    case Reason::Timeout: return "timeout";
    case Reason::Io: return "io";
    case Reason::SendFailed: return "send_failed";
    case Reason::Busy: return "busy";
    case Reason::NotLocated: return "not_located";
    case Reason::Interrupted: return "interrupted";
    case Reason::AnotherMaster: return "another_master";
    case Reason::SecondSource: return "second_source";
    case Reason::Lock: return "lock";
    case Reason::Unexpected: break;
    }
    return "unexpected";
}

// Exit codes are coarser than reasons: NotInLoaderMode, RecordError, SendFailed, AnotherMaster and
// Lock do not come out of here. A producer that means one of them must set UnitResult::reason, or
// the event gives the broader reason found here.
Reason ReasonOf(ExitCode exit)
{
    switch (exit) {
    case ExitCode::NoSuchUnit: return Reason::NotLocated;
    case ExitCode::Timeout: return Reason::Timeout;
    case ExitCode::Io: return Reason::Io;
    case ExitCode::UnitBusy: return Reason::Busy;
    case ExitCode::HungUp:
    case ExitCode::Interrupted:
    case ExitCode::Terminated: return Reason::Interrupted;
    case ExitCode::Interference: return Reason::SecondSource;
    default: break;
    }
    return Reason::Unexpected;
}

// Both streams are held by reference and must outlive this object.
Output::Output(bool json, bool verbose, std::ostream& out, std::ostream& err)
    : json_(json), verbose_(verbose), out_(out), err_(err)
{
}

// The first cause wins: lost_ is not set back, so later failures add no second message and finish
// still sees the loss.
void Output::lose(std::string_view why)
{
    if (lost_)
        return;
    lost_ = true;
    err_ << "velctl: the results cannot be written to stdout: " << why << "; the runs go on to their end\n"
         << std::flush;
}

// A stream's error state stays set until it is cleared, so one failed write would be seen again at
// each later check; lost_ stops that. errno supplies the cause, and a general text stands in when
// it is zero.
void Output::watchOut()
{
    if (!out_ && !lost_)
        lose(errno != 0 ? std::strerror(errno) : "write error");
}

// The flush comes first because text still in the buffer may fail only now, and lost_ must take
// that in before it is returned.
bool Output::finish()
{
    out_.flush();
    watchOut();
    return !lost_;
}

// Flushing each event lets a reader on a pipe see it at once, and brings a write error to light
// here rather than some events later.
void Output::emit(const std::string& jsonText)
{
    out_ << jsonText << '\n' << std::flush;
    watchOut();
}

// The JSON branch writes one event and returns, so the fill is either a field or a warning, not
// both.
void Output::start(const RunStart& start, bool terminal)
{
    const FirmwareImageFile* file = start.file;
    if (json_) {
        Json object = event("start");
        object["command"] = start.command;
        object["version"] = VersionText();
        if (!start.address.empty()) {
            object["address"] = start.address;
            object["port"] = wire::kPort;
            object["interfaces"] = start.interfaces;
            object["all_interfaces"] = start.allInterfaces;
            // null says that no INI file was read; a missing key says that the command sends
            // nothing.
            object["config"] = start.config.empty() ? Json(nullptr) : Json(start.config);
        }
        if (!start.lockDirectory.empty())
            object["lock_folder"] = start.lockDirectory;
        if (file) {
            object["file"] = Json{{"path", file->path()},
                                  {"bytes", file->bytes()},
                                  {"records", file->records()},
                                  {"sha256", file->sha256()}};
            // The field is there only when the last record needed filling.
            if (const auto fill = file->lastRecordFill())
                object["last_record_fill"] = Json{{"bytes", fill->bytes}, {"from", fillSource(*fill)}};
        }
        emit(jsonLine(object));
        return;
    }
    // When stdout is not a terminal these lines go to stderr, and only with verbose_, so that
    // piped results stay free of them.
    if (!start.address.empty() && (terminal || verbose_)) {
        std::ostream& to = terminal ? out_ : err_;
        to << "velctl: requests go to " << start.address << ":" << wire::kPort << '\n'
           << "velctl: configuration: " << (start.config.empty() ? "none" : start.config) << '\n';
        if (!start.lockDirectory.empty())
            to << "velctl: unit locks in " << start.lockDirectory << '\n';
        to << std::flush;
    }
    // The null check covers commands without a file. This warning depends on neither verbose_ nor
    // the terminal.
    if (const auto fill = file ? file->lastRecordFill() : std::nullopt)
        err_ << "velctl: warning: " << fillWarning(*file, *fill) << '\n' << std::flush;
    watchOut();
}

void Output::line(std::string_view unit, std::string_view text)
{
    if (json_)
        return;
    if (prefixUnits_)
        out_ << unit << ": ";
    out_ << text << '\n' << std::flush;
    watchOut();
}

void Output::result(const UnitResult& result)
{
    const bool interrupted = IsInterruption(result.exit);
    // The conditional yields the counter itself, so exactly one of the three goes up for each
    // result, in text mode too.
    ++(result.exit == ExitCode::Success ? ok_ : interrupted ? interrupted_ : failed_);
    if (!json_) {
        for (const std::string& text : result.lines)
            line(result.unit, text);
        return;
    }
    Json object = event(interrupted ? "interrupted" : "result");
    object["command"] = result.command;
    object["unit"] = result.unit;
    object["ok"] = result.exit == ExitCode::Success;
    object["exit_code"] = code(result.exit);
    // Set to null first so that the key is present, in the same place, on success as well. On
    // failure the producer's own reason goes before the one derived from the exit code.
    object["reason"] = nullptr;
    if (result.exit != ExitCode::Success)
        object["reason"] = ReasonText(result.reason ? *result.reason : ReasonOf(result.exit));
    object["lines"] = result.lines;
    if (result.reply)
        describeUnit(object, *result.reply);
    if (const auto& facts = result.facts) {
        object["records"] = facts->records;
        object["total"] = facts->total;
        object["bytes"] = facts->bytes;
        // 0.11849 s is written as 0.118; the rate is rounded to a whole number.
        object["seconds"] = roundedTo(facts->seconds, 3);
        object["records_per_second"] = roundedTo(facts->recordsPerSecond(), 0);
        object["resends"] = facts->resends;
        object["sha256"] = facts->sha256;
    }
    // This tests whether a value is held, not what it is: a reset that went unanswered is written
    // as false, and no key means there is none to report.
    if (result.reset)
        object["reset"] = *result.reset;
    emit(jsonLine(object));
}

// Touches no counter, so an error does not show among the units of the summary, only in its exit
// code if the caller passes one.
void Output::error(ExitCode exit, std::string_view message)
{
    if (json_) {
        Json object = event("error");
        object["exit_code"] = code(exit);
        object["message"] = message;
        emit(jsonLine(object));
    } else {
        err_ << "velctl: " << message << '\n' << std::flush;
    }
}

// Writes JSON without looking at json_, so callers must check the mode first, as listUnits does.
void Output::unit(const StatusReply& reply)
{
    ++located_;
    Json object = event("unit");
    object["id"] = TargetKey(reply.targetId());
    describeUnit(object, reply);
    emit(jsonLine(object));
}

void Output::unit(const InterfaceUnit& unit)
{
    ++located_;
    Json object = event("unit");
    object["id"] = TargetKey(unit.reply.targetId());
    object["interface"] = unit.interfaceName;
    describeUnit(object, unit.reply);
    object["also_on"] = unit.alsoOn;
    emit(jsonLine(object));
}

void Output::networkInterface(const NetworkInterface& entry)
{
    Json object = event("interface");
    object["name"] = entry.name;
    object["address"] = entry.address;
    object["up"] = entry.up;
    object["multicast"] = entry.multicast;
    object["loopback"] = entry.loopback;
    emit(jsonLine(object));
}

// Unit needs both a unit() overload and a UnitTable overload. Only the JSON branch raises
// located_, which is enough because summary writes nothing in text mode.
template <class Unit> void Output::listUnits(const std::vector<Unit>& units)
{
    if (json_) {
        for (const Unit& located : units)
            unit(located);
    } else {
        for (const std::string& text : UnitTable(units))
            out_ << text << '\n';
        out_.flush();
        watchOut();
    }
}

void Output::units(const std::vector<StatusReply>& units) { listUnits(units); }

void Output::units(const std::vector<InterfaceUnit>& units) { listUnits(units); }

void Output::progress(const UnitProgress& progress)
{
    // An empty total counts as finished, which also avoids dividing by zero. 1234 of 5000 records
    // is 24.68, written as 24.7.
    const double percent = progress.total == 0 ? 100.0 : 100.0 * double(progress.records) / double(progress.total);
    Json object = event("progress");
    object["unit"] = progress.unit;
    object["records"] = progress.records;
    object["total"] = progress.total;
    object["percent"] = roundedTo(percent, 1);
    object["records_per_second"] = roundedTo(progress.recordsPerSecond, 0);
    // Without a rate there is no estimate and the key is left out. With 3766 records to go at 4100
    // a second it is 0.9. records must not exceed total, since the subtraction is unsigned.
    if (progress.recordsPerSecond > 0)
        object["seconds_left"] = roundedTo(double(progress.total - progress.records) / progress.recordsPerSecond, 1);
    emit(jsonLine(object));
}

void Output::summary(ExitCode exit)
{
    if (!json_)
        return;
    Json object = event("summary");
    // Two units ok and one failed give 3 here; located units add to the sum but to none of the
    // outcome counts.
    object["units"] = located_ + ok_ + failed_ + interrupted_;
    object["ok"] = ok_;
    object["failed"] = failed_;
    object["interrupted"] = interrupted_;
    object["exit_code"] = code(exit);
    emit(jsonLine(object));
}

void Output::resent(std::string_view unit, std::size_t record)
{
    if (verbose_)
        err_ << unit << ": record " << record << " sent again\n";
}

void Output::unmatched(const StatusReply& reply)
{
    if (verbose_)
        err_ << OutOfSequenceLine(reply.sequence()) << '\n';
}

void Output::note(std::string_view text)
{
    if (verbose_)
        err_ << "velctl: " << text << '\n' << std::flush;
}

} // namespace vel::ctl
