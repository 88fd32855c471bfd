#include "output/output.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <ostream>

#include "output/status_text.h"
#include "protocol/hex.h"
#include "protocol/reply_decision.h"
#include "protocol/wire.h"

namespace vel::ctl {
namespace {

using Json = nlohmann::ordered_json;

void describeUnit(Json& object, const StatusReply& reply)
{
    object["ip"] = reply.ipText();
    object["status"] = StatusWordText(reply.status());
    object["flags"] = FlagTexts(reply.status());
}

double roundedTo(double value, double step) { return std::round(value / step) * step; }

// One object as a line of JSON text.  Texts from the command line (a unit,
// an address, a file name) may hold any bytes: what is not UTF-8 becomes
// U+FFFD, so every line is valid JSON whatever the arguments.
std::string jsonLine(const Json& object)
{
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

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
    case Reason::Unexpected: break;
    }
    return "unexpected";
}

Reason ReasonOf(ExitCode exit)
{
    switch (exit) {
    case ExitCode::NoSuchUnit: return Reason::NotLocated;
    case ExitCode::Timeout: return Reason::Timeout;
    case ExitCode::Io: return Reason::Io;
    case ExitCode::UnitBusy: return Reason::Busy;
    case ExitCode::Interrupted:
    case ExitCode::Terminated: return Reason::Interrupted;
    case ExitCode::Interference: return Reason::SecondSource;
    default: break;
    }
    return Reason::Unexpected;
}

Output::Output(bool json, bool verbose, std::ostream& out, std::ostream& err)
    : json_(json), verbose_(verbose), out_(out), err_(err)
{
}

void Output::emit(const std::string& jsonText) { out_ << jsonText << '\n' << std::flush; }

void Output::start(std::string_view command, std::string_view address, bool terminal)
{
    if (json_) {
        Json object{{"event", "start"}, {"command", command}};
        if (!address.empty()) {
            object["address"] = address;
            object["port"] = wire::kPort;
        }
        emit(jsonLine(object));
        return;
    }
    if (!address.empty() && (terminal || verbose_))
        (terminal ? out_ : err_) << "velctl: requests go to " << address << ":" << wire::kPort << '\n' << std::flush;
}

void Output::line(std::string_view unit, std::string_view text)
{
    if (json_)
        return;
    if (prefixUnits_)
        out_ << unit << ": ";
    out_ << text << '\n' << std::flush;
}

void Output::result(const UnitResult& result)
{
    if (!json_) {
        for (const std::string& text : result.lines)
            line(result.unit, text);
        return;
    }
    const char* event = IsInterruption(result.exit) ? "interrupted" : "result";
    Json object{{"event", event},              {"command", result.command},
                {"unit", result.unit},         {"ok", result.exit == ExitCode::Success},
                {"exit_code", code(result.exit)}, {"reason", nullptr}, {"lines", result.lines}};
    if (result.exit != ExitCode::Success)
        object["reason"] = ReasonText(result.reason ? *result.reason : ReasonOf(result.exit));
    if (result.reply)
        describeUnit(object, *result.reply);
    if (const auto& facts = result.facts) {
        object["records"] = facts->records;
        object["total"] = facts->total;
        object["bytes"] = facts->bytes;
        object["seconds"] = roundedTo(facts->seconds, 0.001);
        object["records_per_second"] = roundedTo(facts->recordsPerSecond(), 1.0);
        object["resends"] = facts->resends;
        object["sha256"] = facts->sha256;
    }
    emit(jsonLine(object));
}

void Output::error(ExitCode exit, std::string_view message)
{
    if (json_)
        emit(jsonLine(Json{{"event", "error"}, {"exit_code", code(exit)}, {"message", message}}));
    else
        err_ << "velctl: " << message << '\n' << std::flush;
}

void Output::unit(const StatusReply& reply)
{
    Json object{{"event", "unit"}, {"id", TargetKey(reply.targetId())}};
    describeUnit(object, reply);
    emit(jsonLine(object));
}

void Output::unit(const InterfaceUnit& unit)
{
    Json object{{"event", "unit"}, {"id", TargetKey(unit.reply.targetId())}, {"interface", unit.interfaceName}};
    describeUnit(object, unit.reply);
    object["also_on"] = unit.alsoOn;
    emit(jsonLine(object));
}

void Output::networkInterface(const NetworkInterface& entry)
{
    const Json object{{"event", "interface"}, {"name", entry.name},         {"address", entry.address},
                      {"up", entry.up},       {"multicast", entry.multicast}, {"loopback", entry.loopback}};
    emit(jsonLine(object));
}

template <class Unit>
void Output::listUnits(const std::vector<Unit>& units)
{
    if (json_) {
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
    const double percent = progress.total == 0 ? 100.0 : 100.0 * double(progress.records) / double(progress.total);
    Json object{{"event", "progress"},
                {"unit", progress.unit},
                {"records", progress.records},
                {"total", progress.total},
                {"percent", roundedTo(percent, 0.1)},
                {"records_per_second", roundedTo(progress.recordsPerSecond, 1.0)}};
    if (progress.recordsPerSecond > 0)
        object["seconds_left"] = roundedTo(double(progress.total - progress.records) / progress.recordsPerSecond, 0.1);
    emit(jsonLine(object));
}

void Output::summary(const RunCounts& counts)
{
    emit(Json{{"event", "summary"},
              {"units", counts.ok + counts.failed + counts.interrupted},
              {"ok", counts.ok},
              {"failed", counts.failed},
              {"interrupted", counts.interrupted}}
             .dump());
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
