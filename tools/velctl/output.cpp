/*
 * Prints what the commands report, as text or as one JSON object a line, depending on the json_
 * flag fixed at construction. The JSON-only methods build an object and pass its text to emit(),
 * which writes and flushes it. line(), result(), error() and units() check the flag themselves,
 * while the single-unit, interface and progress methods write JSON whatever it says, so their
 * callers must choose. Text errors and unmatched datagrams go to err_, everything else to out_.
 */
#include "output.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <ostream>

#include "protocol/hex.h"
#include "protocol/reply_decision.h"
#include "status_text.h"

namespace vel::ctl {
namespace {

using Json = nlohmann::ordered_json;

// Appends the fields that results and located units share. The JSON type keeps insertion order, so
// the place of the call decides where they appear in the line.
void describeUnit(Json& object, const StatusReply& reply)
{
    object["ip"] = reply.ipText();
    object["status"] = StatusWordText(reply.status());
    object["flags"] = FlagTexts(reply.status());
}

// Rounds to the nearest multiple of step: 1234.6 with a step of 1.0 gives 1235.
double roundedTo(double value, double step) { return std::round(value / step) * step; }

} // namespace

Output::Output(bool json, bool verbose, std::ostream& out, std::ostream& err)
    : json_(json), verbose_(verbose), out_(out), err_(err)
{
}

// Flushed line by line, so that a program reading the pipe sees an event when it happens and not
// when the buffer fills.
void Output::emit(const std::string& jsonText) { out_ << jsonText << '\n' << std::flush; }

void Output::line(std::string_view unit, std::string_view text)
{
    // Dropped in JSON mode, where the same texts arrive in the "lines" array of the result and a
    // bare line would break the format.
    if (json_)
        return;
    if (prefixUnits_)
        out_ << unit << ": ";
    out_ << text << '\n' << std::flush;
}

void Output::result(const UnitResult& result)
{
    // Text mode prints only the lines; the exit code, counts and reply appear in JSON alone.
    if (!json_) {
        for (const std::string& text : result.lines)
            line(result.unit, text);
        return;
    }
    Json object{{"event", "result"},           {"command", result.command},
                {"unit", result.unit},         {"ok", result.exit == ExitCode::Success},
                {"exit_code", code(result.exit)}, {"lines", result.lines}};
    // Optional parts are left out when absent, not written as null.
    if (result.reply)
        describeUnit(object, *result.reply);
    if (result.records)
        object["records"] = *result.records;
    if (result.total)
        object["total"] = *result.total;
    emit(object.dump());
}

void Output::error(ExitCode exit, std::string_view message)
{
    if (json_)
        emit(Json{{"event", "error"}, {"exit_code", code(exit)}, {"message", message}}.dump());
    else
        err_ << "velctl: " << message << '\n' << std::flush;
}

void Output::unit(const StatusReply& reply)
{
    Json object{{"event", "unit"}, {"id", TargetKey(reply.targetId())}};
    describeUnit(object, reply);
    emit(object.dump());
}

void Output::unit(const InterfaceUnit& unit)
{
    Json object{{"event", "unit"}, {"id", TargetKey(unit.reply.targetId())}, {"interface", unit.interfaceName}};
    describeUnit(object, unit.reply);
    object["also_on"] = unit.alsoOn;
    // An interface name comes from the system and may not be UTF-8. The replace handler
    // substitutes such bytes, where the default one would throw.
    emit(object.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void Output::networkInterface(const NetworkInterface& entry)
{
    const Json object{{"event", "interface"}, {"name", entry.name},         {"address", entry.address},
                      {"up", entry.up},       {"multicast", entry.multicast}, {"loopback", entry.loopback}};
    emit(object.dump(-1, ' ', false, Json::error_handler_t::replace));
}

template <class Unit>
void Output::listUnits(const std::vector<Unit>& units)
{
    if (json_) {
        // The element type picks the unit() overload, which is why one template serves both kinds
        // of list.
        for (const Unit& located : units)
            unit(located);
    } else {
        for (const std::string& text : UnitTable(units))
            out_ << text << '\n';
    }
}

void Output::units(const std::vector<StatusReply>& units) { listUnits(units); }

void Output::units(const std::vector<InterfaceUnit>& units) { listUnits(units); }

void Output::progress(const UnitProgress& progress)
{
    // A total of 0 counts as complete, which also avoids dividing 0 by 0.
    const double percent = progress.total == 0 ? 100.0 : 100.0 * double(progress.records) / double(progress.total);
    Json object{{"event", "progress"},
                {"unit", progress.unit},
                {"records", progress.records},
                {"total", progress.total},
                {"percent", roundedTo(percent, 0.1)},
                {"records_per_second", roundedTo(progress.recordsPerSecond, 1.0)}};
    // Without a rate there is no estimate, so the field is omitted. With 300 of 1000 records done
    // at 200 a second, 700 / 200 gives 3.5 seconds. records must not exceed total, as the unsigned
    // difference would wrap.
    if (progress.recordsPerSecond > 0)
        object["seconds_left"] = roundedTo(double(progress.total - progress.records) / progress.recordsPerSecond, 0.1);
    emit(object.dump());
}

void Output::unmatched(const StatusReply& reply)
{
    if (verbose_)
        err_ << OutOfSequenceLine(reply.sequence()) << '\n';
}

} // namespace vel::ctl
