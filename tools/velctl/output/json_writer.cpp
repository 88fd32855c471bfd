/*
 * Writes a run's events as JSON, one object a line. Each method starts an object with event(),
 * which gives the common leading fields, appends its own in the order they should appear, and ends
 * in writeLine(), which replaces invalid UTF-8 and flushes. The writer keeps nothing but the
 * stream between calls, so an event depends only on its arguments and the clock. Fields that do
 * not apply are mostly left out; a few are written as null so that readers find the key.
 */
#include "output/json_writer.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <ostream>

#include "output/event_time.h"
#include "output/status_text.h"
#include "protocol/hex.h"
#include "protocol/wire.h"
#include "version/version.h"

namespace vel::ctl {
namespace {

using Json = nlohmann::ordered_json;

// Adds the reply's fields at the object's current end, since the JSON type keeps insertion order.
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
    // To one place, 12.345 is scaled to 123.45, rounded to 123 and divided back to 12.3.
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// An event's first fields, which every event has: its name, the format and
// when it happened.
Json event(std::string_view name)
{
    return Json{{"event", name}, {"schema", kEventSchema}, {"time", EventTime(std::chrono::system_clock::now())}};
}

// What fills out the last record, as the start event names it.
std::string_view fillSource(const RecordFill& fill)
{
    return fill.source == RecordFill::Source::PreviousTail ? "previous record's tail" : "zeros";
}

// A unit located without naming interfaces: it carries no "interface" or "also_on" field.
Json unitEvent(const StatusReply& reply)
{
    Json object = event("unit");
    object["id"] = TargetKey(reply.targetId());
    describeUnit(object, reply);
    return object;
}

// The same event for a unit found through a given interface, with that interface before the
// reply's fields and the others it was heard on after them.
Json unitEvent(const InterfaceUnit& unit)
{
    Json object = event("unit");
    object["id"] = TargetKey(unit.reply.targetId());
    object["interface"] = unit.interfaceName;
    describeUnit(object, unit.reply);
    object["also_on"] = unit.alsoOn;
    return object;
}

// One object as a line of JSON text.  Texts from the command line (a unit,
// an address, a file name) may hold any bytes: what is not UTF-8 becomes
// U+FFFD, so every line is valid JSON whatever the arguments.
void writeLine(std::ostream& out, const Json& object)
{
    // The flush lets a reader follow the run live. dump() with -1 puts no line breaks in, and
    // breaks inside texts are escaped, so an object stays on one line.
    out << object.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n' << std::flush;
}

} // namespace

JsonWriter::JsonWriter(std::ostream& out) : out_(out) {}

void JsonWriter::start(const RunStart& start, bool)
{
    Json object = event("start");
    object["command"] = start.command;
    object["version"] = VersionText();
    // The address stays empty for the interfaces command, which contacts no unit; the network
    // fields are then dropped together.
    if (!start.address.empty()) {
        object["address"] = start.address;
        object["port"] = wire::kPort;
        object["interfaces"] = start.interfaces;
        object["all_interfaces"] = start.allInterfaces;
        // Null says that no config was named, while keeping the key present.
        object["config"] = start.config.empty() ? Json(nullptr) : Json(start.config);
    }
    // Set only for commands that lock units, so neither locate nor interfaces reports a folder.
    if (!start.lockDirectory.empty())
        object["lock_folder"] = start.lockDirectory;
    // Null when the run has no firmware file. The size and hash were taken when the file was
    // opened, so nothing is read here.
    if (const FirmwareImageFile* file = start.file) {
        object["file"] = Json{
            {"path", file->path()}, {"bytes", file->bytes()}, {"records", file->records()}, {"sha256", file->sha256()}};
        // Present only when the file does not end on a record boundary. "bytes" counts the filler,
        // not the file's own bytes in that record.
        if (const auto fill = file->lastRecordFill())
            object["last_record_fill"] = Json{{"bytes", fill->bytes}, {"from", fillSource(*fill)}};
    }
    writeLine(out_, object);
}

void JsonWriter::result(const UnitResult& result, bool)
{
    // An interrupted run differs in the event's name only; the fields that follow are built the
    // same way.
    Json object = event(IsInterruption(result.exit) ? "interrupted" : "result");
    object["command"] = result.command;
    object["unit"] = result.unit;
    object["ok"] = result.exit == ExitCode::Success;
    object["exit_code"] = code(result.exit);
    // Written first as null, so that the key exists on success too and holds its place before
    // "lines".
    object["reason"] = nullptr;
    // A reason given with the result wins; otherwise one is derived from the exit code.
    if (result.exit != ExitCode::Success)
        object["reason"] = ReasonText(result.reason ? *result.reason : ReasonOf(result.exit));
    object["lines"] = result.lines;
    if (result.reply)
        describeUnit(object, *result.reply);
    // The transfer figures come as a group or not at all. Seconds keep three places, while the
    // rate is rounded to a whole number.
    if (const auto& facts = result.facts) {
        object["records"] = facts->records;
        object["total"] = facts->total;
        object["bytes"] = facts->bytes;
        object["seconds"] = roundedTo(facts->seconds, 3);
        object["records_per_second"] = roundedTo(facts->recordsPerSecond(), 0);
        object["resends"] = facts->resends;
        object["sha256"] = facts->sha256;
    }
    // Tests whether a value was given, not whether it is true, so a false one is still written.
    if (result.reset)
        object["reset"] = *result.reset;
    writeLine(out_, object);
}

void JsonWriter::error(const Failure& failure)
{
    Json object = event("error");
    object["exit_code"] = code(failure.exit());
    object["message"] = failure.what();
    object["reason"] = ReasonText(failure.reason());
    // An error that concerns no particular unit has no "unit" field.
    if (!failure.unit().empty())
        object["unit"] = failure.unit();
    writeLine(out_, object);
}

void JsonWriter::units(const std::vector<StatusReply>& units)
{
    // An object for each unit in the order given; an empty list writes nothing.
    for (const StatusReply& unit : units)
        writeLine(out_, unitEvent(unit));
}

void JsonWriter::units(const std::vector<InterfaceUnit>& units)
{
    for (const InterfaceUnit& unit : units)
        writeLine(out_, unitEvent(unit));
}

void JsonWriter::networkInterfaces(const std::vector<NetworkInterface>& interfaces)
{
    for (const NetworkInterface& entry : interfaces) {
        Json object = event("interface");
        object["name"] = entry.name;
        object["address"] = entry.address;
        object["up"] = entry.up;
        object["multicast"] = entry.multicast;
        object["loopback"] = entry.loopback;
        writeLine(out_, object);
    }
}

void JsonWriter::progress(const UnitProgress& progress)
{
    // An empty total counts as 100 percent, since 0 / 0 would give no number. 1 of 3 records is
    // 33.333, written as 33.3.
    const double percent = progress.total == 0 ? 100.0 : 100.0 * double(progress.records) / double(progress.total);
    Json object = event("progress");
    object["unit"] = progress.unit;
    object["records"] = progress.records;
    object["total"] = progress.total;
    object["percent"] = roundedTo(percent, 1);
    object["records_per_second"] = roundedTo(progress.recordsPerSecond, 0);
    // No rate means no estimate and no division by zero. At 250 of 1000 records and 300 a second,
    // 750 / 300 gives 2.5. The counts are unsigned, so records must stay within total.
    if (progress.recordsPerSecond > 0)
        object["seconds_left"] = roundedTo(double(progress.total - progress.records) / progress.recordsPerSecond, 1);
    writeLine(out_, object);
}

// The counts come from the tally and the code from the caller, so a run that failed before
// reaching a unit can still report its exit code.
void JsonWriter::summary(const Tally& tally, ExitCode exit)
{
    Json object = event("summary");
    object["units"] = tally.units();
    object["ok"] = tally.ok;
    object["failed"] = tally.failed;
    object["interrupted"] = tally.interrupted;
    object["exit_code"] = code(exit);
    writeLine(out_, object);
}

} // namespace vel::ctl
