/*
 * Builds the simulator's settings from the command line in two stages. addOptions() ties each
 * option to a field of SimOptions, or of OptionTexts where the value still needs converting, and
 * CLI11 fills them and checks simple ranges while parsing. applyTexts() then converts the texts
 * and makes the checks that span several options. parseOptions() runs both in that order and turns
 * help, version and errors into an exit code, so a caller gets either complete settings or a code
 * to stop with.
 */
#include "options/options.h"

#include "options/option_values.h"
#include "protocol/wire.h"
#include "version/version.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <set>

namespace vel::sim {
namespace {

// The limit is enforced in two places: by the range check on --units, and in applyTexts() for
// repeated --unit options, which that check does not see.
constexpr std::size_t kMaxUnits = 4096;
constexpr std::string_view kLoopback = "127.0.0.1";
constexpr std::string_view kAnyAddress = "0.0.0.0";

constexpr const char* kFooter = R"(Units:
  Without --unit, --units N units are made up: IDs 1A07, 1A08, ... at
  192.168.1.20, 192.168.1.21, ..., status 0000.  --unit ID@IP[:STATUS] adds one
  unit (ID and STATUS in hex), e.g. --unit 1A07@192.168.1.20 or
  --unit 2B00@10.0.0.5:4000 for a unit already in loader mode.

Behaviour:
  A unit answers requests addressed to its ID, and locate and capture requests
  addressed to 0000.  It enters loader mode (status 4000) after --captures
  capture requests, accepts records only in loader mode (else status 1000),
  acknowledges each with 4010 and appends it to its image; erase commands are
  answered after --erase-ms; reset leaves loader mode.  Malformed requests are
  ignored.  A record identical to the one stored just before is, by
  --repeat-rule, a retransmission (acknowledged, not stored again; the
  default) or stored again (store).  A record that cannot be written to
  --image-dir is answered with a record error (0040) and not acknowledged.

Faults (P is a fraction from 0 to 1; the same --seed replays the same faults):
  Replies may be dropped, duplicated, delayed, held back behind the next reply,
  sent with the previous request's sequence number, or preceded by a garbage
  datagram (short, ordinary or over 256 bytes).  A late reply stands for one
  that misses its request, so keep --late-ms past the tool's time-out.

Examples:
  vel-sim --units 3
  vel-sim --bind 127.0.0.5:16388 --unit 1A07@192.168.1.20 --image-dir /tmp/images
  vel-sim --drop-acks 0.05 --late 0.02 --seed 7 --image-dir /tmp/images
  vel-sim --record-error 0x0040@3)";

// Fractions of a millisecond survive: 0.5 becomes 500 microseconds. Anything below one microsecond
// is cut off.
std::chrono::microseconds fromMilliseconds(double milliseconds)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::duration<double, std::milli>(milliseconds));
}

// Returns the exit code as well as printing, so parseOptions() can pass the result straight on as
// the int of its variant.
int fail(const std::string& message)
{
    std::fprintf(stderr, "vel-sim: %s (see --help)\n", message.c_str());
    return 2;
}

// Values as typed, kept until applyTexts() converts them. The initializers are the defaults that
// hold when an option is absent, so they must agree with the defaults quoted in the help texts. An
// empty string means that the option was not given.
struct OptionTexts {
    std::string bind;
    std::string multicast;
    std::vector<std::string> units;
    std::size_t unitCount = 1;
    double eraseMs = 1000;
    double delayMs = 0;
    double lateMs = 700;
    std::string recordError;
    std::string repeatRule = "retransmission";
};

// The pointer to member lets one loop in addOptions() register all the fault rates. Another rate
// needs a double in Faults and a row in the table below, and gets the 0 to 1 check with it.
struct FractionOption {
    const char* name;
    double Faults::*field;
    const char* description;
};

constexpr FractionOption kFractionOptions[] = {
    {"--drop", &Faults::dropReplies, "drop a fraction P of the replies"},
    {"--drop-acks", &Faults::dropAcks, "drop a fraction P of the record acknowledgements"},
    {"--duplicate", &Faults::duplicateReplies, "send a fraction P of the replies twice"},
    {"--late", &Faults::lateReplies, "delay a fraction P of the replies by --late-ms more"},
    {"--reorder", &Faults::reorderReplies, "hold a fraction P of the replies back until the next reply has gone"},
    {"--wrong-seq", &Faults::wrongSequence, "answer a fraction P of the requests with the previous sequence number"},
    {"--garbage", &Faults::garbage, "precede a fraction P of the answers with a bad datagram"},
};

// Validators that name no type in the usage text; the type names say enough.
CLI::Validator quiet(CLI::Validator validator) { return validator.description(""); }

// CLI11 keeps references to the targets and writes to them during app.parse(), so options and
// texts must still be alive, and at the same place, when parsing runs.
void addOptions(CLI::App& app, SimOptions& options, OptionTexts& texts)
{
    const CLI::Validator fraction = quiet(CLI::Range(0.0, 1.0));
    const CLI::Validator nonNegative = quiet(CLI::NonNegativeNumber);
    app.add_option("--bind", texts.bind,
                   "address and port to listen on; default 127.0.0.1:16388, or 0.0.0.0:16388 with "
                   "--multicast; ADDR alone means port 16388; port 0 takes a free port")
        ->type_name("ADDR[:PORT]");
    auto* multicast = app.add_option("--multicast", texts.multicast, "join this multicast group")->type_name("GROUP");
    auto* interface =
        app.add_option("--interface", options.interfaceName, "interface for --multicast, e.g. lo")->type_name("IF");
    // The need goes both ways: a group without an interface is refused, and so is an interface
    // without a group.
    multicast->needs(interface);
    interface->needs(multicast);
    auto* count = app.add_option("--units", texts.unitCount, "number of made-up units, 1 to 4096 (default 1)")
                      ->type_name("N")
                      ->check(quiet(CLI::Range(std::size_t{1}, kMaxUnits)));
    // Giving both --unit and --units is an error, so applyTexts() never has to combine named and
    // made-up units.
    app.add_option("--unit", texts.units, "one unit; repeat for more")->type_name("ID@IP[:STATUS]")->excludes(count);
    app.add_option("--captures", options.behaviour.capturesToEnterLoader,
                   "capture requests a unit needs to enter loader mode (default 1)")
        ->type_name("N")
        ->check(quiet(CLI::PositiveNumber));
    app.add_option("--erase-ms", texts.eraseMs, "delay of the answers to erase commands (default 1000)")
        ->type_name("MS")
        ->check(nonNegative);
    app.add_option("--image-dir", options.imageDir, "write each unit's image to DIR/<ID>.bin")
        ->type_name("DIR")
        ->check(quiet(CLI::ExistingDirectory));
    app.add_option("--repeat-rule", texts.repeatRule,
                   "a record identical to the one stored just before: retransmission (not stored again, "
                   "the default) or store")
        ->type_name("RULE")
        ->check(quiet(CLI::IsMember({"retransmission", "store"})));
    app.add_option("--seed", options.seed, "seed of the injected faults (default 1)")->type_name("N");
    // The expression options.faults.*option.field picks the field named by the row out of this
    // options object, so each rate is stored directly and needs no step in applyTexts().
    for (const FractionOption& option : kFractionOptions)
        app.add_option(option.name, options.faults.*option.field, option.description)->type_name("P")->check(fraction);
    app.add_option("--delay-ms", texts.delayMs, "delay every reply by MS; 1 stands for a real network")
        ->type_name("MS")
        ->check(nonNegative);
    app.add_option("--late-ms", texts.lateMs,
                   "extra delay of --late replies (default 700, past the tool's 500 ms time-out)")
        ->type_name("MS")
        ->check(nonNegative);
    app.add_option("--record-error", texts.recordError,
                   "answer record K with record error STATUS (0040, 0800, 0200, 0002), once per unit, "
                   "e.g. 0x0040@3")
        ->type_name("STATUS@K");
    app.add_flag("-v,--verbose", options.verbose, "log every request and reply on stderr");
    app.add_option("--trace", options.tracePath, "write every datagram received and sent to FILE (pcap)")
        ->type_name("FILE");
}

// Turns the option texts into settings; returns an error message or nothing.
std::optional<std::string> applyTexts(const OptionTexts& texts, SimOptions& options)
{
    // The group has to be settled first, because the default bind address depends on it: any
    // address with a group, loopback without.
    if (!texts.multicast.empty()) {
        options.multicastGroup = parseMulticastGroup(texts.multicast);
        if (!options.multicastGroup)
            return "--multicast: not an IPv4 multicast group: " + texts.multicast;
    }
    const std::string defaultAddress(options.multicastGroup ? kAnyAddress : kLoopback);
    const std::string port = ":" + std::to_string(wire::kPort);
    std::string bind = texts.bind.empty() ? defaultAddress : texts.bind;
    if (bind.find(':') == std::string::npos)
        bind += port;
    const std::optional<Endpoint> endpoint = parseEndpoint(bind);
    if (!endpoint)
        return "--bind: expected ADDR or ADDR:PORT, got " + texts.bind;
    options.bind = *endpoint;

    // Units are made up only when none is named; the loop below then has nothing to do. Either way
    // at least one unit results, since --units starts at 1.
    if (texts.units.empty())
        options.units = generatedUnits(texts.unitCount);
    std::set<std::uint16_t> ids;
    for (const std::string& text : texts.units) {
        const std::optional<UnitSpec> unit = parseUnitSpec(text);
        if (!unit)
            return "--unit: expected ID@IP[:STATUS] with a non-zero hex ID, got " + text;
        // insert() reports false for an ID already in the set. IDs must be unique because the core
        // keeps one index slot per ID. Texts are compared by value, so 1a07 and 1A07 count as the
        // same ID.
        if (!ids.insert(unit->id).second)
            return "--unit: ID given twice: " + text;
        options.units.push_back(*unit);
    }
    if (options.units.size() > kMaxUnits)
        return "--unit: more than " + std::to_string(kMaxUnits) + " units";

    // Testing the text first keeps two cases apart: an absent option leaves recordError unset,
    // while a text that parseRecordError() refuses is an error.
    if (!texts.recordError.empty()) {
        options.faults.recordError = parseRecordError(texts.recordError);
        if (!options.faults.recordError)
            return "--record-error: expected STATUS@K with record error bits 0A42 and K >= 1, got " + texts.recordError;
    }
    // The IsMember check has let only the two rule names through, so whatever is not "store" means
    // retransmission.
    options.behaviour.repeatRule = texts.repeatRule == "store" ? RepeatRule::Store : RepeatRule::Retransmission;
    options.behaviour.eraseDelay = fromMilliseconds(texts.eraseMs);
    options.faults.replyDelay = fromMilliseconds(texts.delayMs);
    options.faults.lateDelay = fromMilliseconds(texts.lateMs);
    return std::nullopt;
}

} // namespace

std::variant<SimOptions, int> parseOptions(int argc, const char* const* argv)
{
    CLI::App app("Simulates VEL units answering control requests on one UDP socket.", "vel-sim");
    app.footer(kFooter);
    app.get_formatter()->column_width(27);
    app.set_version_flag("--version", std::string("vel-sim ") + VersionText(), "print the version and exit");
    SimOptions options;
    OptionTexts texts;
    addOptions(app, options, texts);
    // CLI11 reports help and version requests as exceptions too. CallForVersion derives from
    // Success, and Success from ParseError, so the handlers must go from the narrowest to the
    // widest; with ParseError first, --help would end as a bad argument with exit code 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForVersion& version) {
        // The exception's message is the version text set above; puts() adds the line end.
        std::puts(version.what());
        return 0;
    } catch (const CLI::Success&) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::ParseError& error) {
        return fail(error.what());
    }
    // Reached only after a parse without exceptions, when the texts have passed CLI11's own
    // checks.
    if (const std::optional<std::string> error = applyTexts(texts, options))
        return fail(*error);
    return options;
}

} // namespace vel::sim
