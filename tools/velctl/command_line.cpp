/*
 * Turns argv into an Invocation with CLI11, in two passes. ReadCommandLine declares the options,
 * and the parse writes their values into a local Texts or straight into the Invocation. Afterwards
 * the parsed subcommand gives the verb, the verb gives the defaults for what was not typed, and
 * the remaining texts are converted, with interpretProgram telling program's two forms apart.
 * Input that the parser or these checks refuse ends in a Failure with the usage exit code; a
 * request for help prints it and yields no Invocation.
 */
#include "command_line.h"

#include <CLI/CLI.hpp>

#include "capture_exchange.h"
#include "exit_code.h"
#include "interface_choice.h"
#include "protocol/address_text.h"
#include "ui/configuration.h"

namespace vel::ctl {
namespace {

// The default times and counts below are plain text that nothing ties to defaultsOf, so a change
// there has to be repeated here.
constexpr const char* kFooter = R"(
UNIT is a unit's key as the window shows it (1A07; 1a07 and 01A07 name the
same unit) or the IP address that the unit reports.  Before an addressed
command velctl locates the units, waiting until the named ones have answered
(at most --wait).

--timeout and --retries by command:
  capture        --timeout for loader mode (default 10 s); a request every 0.5 s
  program        --timeout for each acknowledgement (default 0.5 s), then the
                 record is sent again, --retries times (default 4)
  erase          --timeout for the answer (default 20 s), --retries (default 0)
  reset, set-ip  --timeout for the answer (default 1 s), --retries (default 0)

Exit codes:
  0  success
  1  unexpected internal error
  2  usage error: bad option, malformed UNIT or address
  3  no such unit: a named unit did not answer the locate (locate: none did)
  4  time-out: a unit stopped answering, or did not reach loader mode
  5  the unit reported an error: not in loader mode, or a record error
  6  I/O error: a file that cannot be read, a send the network refused
With several units, the exit code is that of the first unit that failed, in
the order named.)";

struct CommandDefaults {
    double timeoutSeconds;
    int retries;
};

// Values for a command whose --timeout or --retries was not given. The switch names each verb and
// has no default label, so a compiler that checks enum switches can point out a verb added later;
// those that break out share the values after it.
CommandDefaults defaultsOf(Verb verb)
{
    switch (verb) {
    case Verb::Capture: return {std::chrono::duration<double>(kCaptureLimit).count(), 0};
    case Verb::Program: return {0.5, 4};
    case Verb::Erase: return {20.0, 0};
    case Verb::Locate:
    case Verb::Interfaces:
    case Verb::Reset:
    case Verb::SetIp: break;
    }
    return {1.0, 0};
}

// The cast truncates towards zero where Duration counts whole ticks, so a fraction finer than one
// tick is lost.
Duration seconds(double value)
{
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(value));
}

// Keeps the text as typed beside the parsed reference; text that does not parse is quoted in the
// error.
NamedUnit namedUnit(const std::string& text)
{
    const auto ref = ParseUnitText(text);
    if (!ref)
        throw Failure(ExitCode::Usage,
                      "'" + text + "' is neither a unit key (hex digits, e.g. 1A07) nor an IP address");
    return {text, *ref};
}

// The texts the command line gave, before they are checked.
struct Texts {
    // Holds the default from the start, so it can be shown in the help and used as it stands when
    // neither --address nor --config is given.
    std::string address{wire::kDefaultAddress};
    std::string config;
    std::vector<std::string> interfaces;
    double waitSeconds = 1.0;
    // The zeros here and in retries mean nothing by themselves: ReadCommandLine reads the two
    // fields only when their option was counted, and otherwise takes the command's default.
    double timeoutSeconds = 0;
    int retries = 0;
    std::string unit;
    std::vector<std::string> programUnits;
    bool eraseProgram = false;
    bool eraseData = false;
    std::string newAddress;
};

// Positionals are filled in order of declaration, UNIT before FILE. "program 1A07 fw" gives unit
// 1A07 and file fw, while "program fw --unit 1A07" leaves fw in the unit text and the file empty,
// so the text has to be moved.
void interpretProgram(const Texts& texts, Invocation& invocation)
{
    // With one positional it has gone to UNIT, although it is FILE.
    const bool listed = invocation.allUnits || !texts.programUnits.empty();
    invocation.unitsListed = listed;
    // UNIT is filled first, so when it is empty no positional was given at all, whichever form was
    // meant.
    if (texts.unit.empty())
        throw Failure(ExitCode::Usage, "program needs UNIT and FILE, or FILE with --unit or --all");
    if (listed) {
        // In the listed form a filled FILE means two positionals, so the command line names a unit
        // twice over and is refused before the file is overwritten.
        if (!invocation.file.empty())
            throw Failure(ExitCode::Usage, "program with --unit or --all takes only FILE");
        invocation.file = texts.unit;
    } else {
        if (invocation.file.empty())
            throw Failure(ExitCode::Usage, "program needs UNIT and FILE, or FILE with --unit or --all");
        invocation.units.push_back(namedUnit(texts.unit));
    }
    // Runs zero times in the form with UNIT, since a --unit would have made it the listed form.
    // With --all it adds nothing either, because the parser excludes --unit there, and the units
    // stay empty.
    for (const std::string& text : texts.programUnits)
        invocation.units.push_back(namedUnit(text));
}

} // namespace

std::optional<Invocation> ReadCommandLine(int argc, const char* const* argv)
{
    CLI::App app{"Service commands for VEL units over UDP: locate, capture, program, erase, reset, set-ip.", "velctl"};
    app.fallthrough(); // the common options may follow the command
    // Exactly one command must be given, which is what lets the loop over the verbs below settle
    // on a single one.
    app.require_subcommand(1);

    // The options hold references to these two objects, so both have to stay in place until the
    // parse is done.
    Texts texts;
    Invocation invocation;
    CLI::Option* address =
        app.add_option("--address", texts.address, "where requests go: the units' group, a unit's address or a host")
            ->capture_default_str()
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // Has no TakeLast policy, so a repeated --config is an error where a repeated --address lets
    // the last one win. The exclusion works both ways, whichever of the two comes first.
    CLI::Option* config = app.add_option("--config", texts.config, "INI file whose [Net] Address (and Interface) is used")
                              ->check(CLI::ExistingFile)
                              ->excludes(address);
    CLI::Option* interfaces =
        app.add_option("--interface", texts.interfaces,
                       "interface requests to a multicast address leave by: a name or one of its IPv4 addresses; "
                       "repeat for several");
    app.add_flag("--all-interfaces", invocation.common.allInterfaces,
                 "locate on every interface that is up and carries multicast (loopback only when named), and "
                 "address each unit by the interface it answered on");
    app.add_option("--wait", texts.waitSeconds, "seconds a locate listens for answers")
        ->check(CLI::PositiveNumber)
        ->capture_default_str()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // No default is shown here because it depends on the command, which is not known until the
    // parse is over; the footer lists them.
    CLI::Option* timeout =
        app.add_option("--timeout", texts.timeoutSeconds, "seconds to wait for the unit (see below)")
            ->check(CLI::PositiveNumber)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    CLI::Option* retries = app.add_option("--retries", texts.retries, "resends of an unanswered request")
                               ->check(CLI::NonNegativeNumber)
                               ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_flag("--json", invocation.common.json, "one JSON object a line: units, progress, results, errors");
    app.add_flag("-v,--verbose", invocation.common.verbose, "unit reports and unmatched replies as well");

    CLI::App* locate = app.add_subcommand("locate", "list every unit that answers a locate request");
    CLI::App* capture = app.add_subcommand("capture", "put UNIT into loader mode");
    capture->add_option("UNIT", texts.unit, "the unit")->required();
    CLI::App* program = app.add_subcommand(
        "program", "load FILE into units: program UNIT FILE, program FILE --unit A --unit B ..., program FILE --all");
    // Neither positional is marked as required, since the number needed depends on --unit and
    // --all; interpretProgram checks that after the parse.
    program->add_option("UNIT", texts.unit, "the unit, unless --unit or --all names the units");
    program->add_option("FILE", invocation.file, "the firmware file");
    CLI::Option* units = program->add_option("--unit", texts.programUnits, "a unit to program; repeat for more");
    program->add_flag("--all", invocation.allUnits, "every unit that answers a locate")->excludes(units);
    program->add_flag("--capture", invocation.capture, "capture each unit before programming it");
    CLI::App* erase = app.add_subcommand("erase", "erase UNIT: the whole device, or only its program or data memory");
    erase->add_option("UNIT", texts.unit, "the unit")->required();
    // The two memory flags exclude each other, so the choice of the erase command below does not
    // have to deal with both being set.
    CLI::Option* eraseProgram = erase->add_flag("--program", texts.eraseProgram, "program memory only");
    erase->add_flag("--data", texts.eraseData, "data memory (EEPROM) only")->excludes(eraseProgram);
    CLI::App* reset = app.add_subcommand("reset", "reset UNIT");
    reset->add_option("UNIT", texts.unit, "the unit")->required();
    CLI::App* setIp = app.add_subcommand("set-ip", "give UNIT a new IP address");
    setIp->add_option("UNIT", texts.unit, "the unit")->required();
    setIp->add_option("A.B.C.D", texts.newAddress, "the new address")->required();
    CLI::App* listInterfaces = app.add_subcommand("interfaces", "list this host's IPv4 interfaces; sends nothing");
    // The empty filter selects every declared subcommand, where a call without an argument would
    // give the parsed ones. The loop therefore has to follow the last add_subcommand.
    for (CLI::App* command : app.get_subcommands({}))
        command->footer("\nCommon options, time-outs and exit codes: velctl --help");
    app.footer(kFooter);

    // CLI11 reports a help request as an exception derived from ParseError, so its handler must
    // come first; otherwise asking for help would end as a usage error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        app.exit(help);
        return std::nullopt;
    } catch (const CLI::ParseError& error) {
        throw Failure(ExitCode::Usage, error.what());
    }

    const std::pair<CLI::App*, Verb> verbs[] = {{locate, Verb::Locate}, {capture, Verb::Capture},
                                                {program, Verb::Program}, {erase, Verb::Erase},
                                                {reset, Verb::Reset},   {setIp, Verb::SetIp},
                                                {listInterfaces, Verb::Interfaces}};
    for (const auto& [command, verb] : verbs) {
        if (command->parsed())
            invocation.verb = verb;
    }

    CommonOptions& common = invocation.common;
    // Without --config this is the typed address or the default already stored in the text.
    common.address = config->count() ? ReadTargetAddress(texts.config) : texts.address;
    // A typed --interface wins over the INI file's, while the address still comes from the file:
    // "--config a.ini --interface eth1" takes the address of a.ini and leaves by eth1. Without
    // either option the list is empty.
    common.interfaces = interfaces->count() || !config->count() ? texts.interfaces : ConfiguredInterface(texts.config);
    // Follows the two assignments above because the check is handed the address and the interfaces
    // together.
    CheckInterfaceOptions(common);
    common.locateWait = seconds(texts.waitSeconds);
    const CommandDefaults defaults = defaultsOf(invocation.verb);
    // The option's count decides, not the value, so "--retries 0" is kept for program instead of
    // turning into its default of 4.
    common.timeout = seconds(timeout->count() ? texts.timeoutSeconds : defaults.timeoutSeconds);
    common.retries = retries->count() ? texts.retries : defaults.retries;

    switch (invocation.verb) {
    case Verb::Locate:
    case Verb::Interfaces: break;
    case Verb::Program: interpretProgram(texts, invocation); break;
    case Verb::Erase:
        invocation.erase = texts.eraseProgram ? wire::Command::EraseProgramMemory
                           : texts.eraseData  ? wire::Command::EraseDataMemory
                                              : wire::Command::EraseDevice;
        invocation.units.push_back(namedUnit(texts.unit));
        break;
    case Verb::SetIp: {
        // The new address is checked before UNIT, so when both are malformed the message is about
        // the address.
        const auto octets = ParseAddressText(texts.newAddress);
        if (!octets)
            throw Failure(ExitCode::Usage, "'" + texts.newAddress + "' is not a valid IP address");
        invocation.newAddress = *octets;
        invocation.units.push_back(namedUnit(texts.unit));
        break;
    }
    case Verb::Capture:
    case Verb::Reset: invocation.units.push_back(namedUnit(texts.unit)); break;
    }
    return invocation;
}

} // namespace vel::ctl
