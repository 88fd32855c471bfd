/*
 * Turns argv into a checked Invocation with CLI11. The common options are declared on velctl
 * itself and again on each command that sends, all bound to one Texts and one CommonOptions, so it
 * does not matter on which side of the command they stand. A first scan refuses an unknown
 * command, the parse fills the texts, and then the verb selects the defaults and the checks that
 * follow. Values whose absence matters are kept as optionals until then. Refused input becomes a
 * usage Failure, while help and version are printed and give no Invocation.
 */
#include "commands/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <memory>
#include <sstream>

#include "commands/configured_target.h"
#include "commands/interface_options.h"
#include "commands/option_checks.h"
#include "config/configuration.h"
#include "exchange/answer_exchange.h"
#include "exchange/capture_exchange.h"
#include "protocol/address_text.h"
#include "version/version.h"
#include "vocabulary/exit_code.h"

namespace vel::ctl {
namespace {

// Plain text, unlike the defaults in each command's own help, which defaultText takes from
// defaultsOf. A changed default has to be changed here by hand.
constexpr const char* kFooter = R"(
UNIT is a unit's key as the window shows it, 1 to 4 hex digits (1A07; 1a07
names the same unit), or the IPv4 address that the unit reports.  Before an
addressed command velctl locates the units: a locate request at the start of
--wait and at a third and two thirds of it.

--timeout and --retries by command:
  capture        --timeout for loader mode (default 10 s); a request every 0.5 s
  program        --timeout for each acknowledgement (default 0.5 s), then the
                 record is sent again, --retries times (default 4)
  erase          --timeout for the answer (default 20 s), --retries (default 0)
  reset, set-ip  --timeout for the answer (default 1 s), --retries (default 0)

Exit codes:
  0    success
  1    unexpected internal error
  2    usage error: bad option, malformed UNIT or address, refused new address
  3    no such unit: a named unit did not answer the locate (locate, --all:
       none did, or fewer than --expect)
  4    time-out: a unit stopped answering, or did not reach loader mode
  5    the unit reported an error: not in loader mode, or a record error
  6    I/O error: a file that cannot be read or is not a regular file, a unit
       that stopped answering while the network refused the requests to it
  7    unit busy: another velctl process on this host holds the unit
  8    another master or a second source: another address answered as the
       unit, its replies disagreed, or another tool sent it a request
  9    output failed: the results could not all be written to stdout
  129  interrupted by SIGHUP; 130 by SIGINT; 143 by SIGTERM
With several units, the exit code is that of the first unit that failed, in
the order named (--all: in key order); an interruption's comes first, and 9
only where the run would otherwise have ended with 0.)";

struct CommandDefaults {
    double timeoutSeconds;
    int retries;
};

// Serves both the help texts and the values used when an option is missing, so these two cannot
// drift apart. No default label is used, which lets a compiler that checks enum switches point out
// a new verb.
CommandDefaults defaultsOf(Verb verb)
{
    switch (verb) {
    case Verb::Capture: return {std::chrono::duration<double>(kCaptureLimit).count(), 0};
    case Verb::Program: return {0.5, 4};
    case Verb::Erase: return {std::chrono::duration<double>(kEraseLimit).count(), 0};
    case Verb::Reset: return {std::chrono::duration<double>(kResetLimit).count(), 0};
    case Verb::Locate:
    case Verb::Interfaces:
    case Verb::SetIp: break;
    }
    return {1.0, 0};
}

// Truncates towards zero where Duration counts whole ticks. Typed values have passed
// checkedSeconds before they come here.
Duration seconds(double value) { return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(value)); }

NamedUnit namedUnit(const std::string& text)
{
    const auto ref = ParseUnitText(text);
    if (!ref)
        throw Failure(ExitCode::Usage,
                      "'" + text + "' is neither a unit key (1 to 4 hex digits, e.g. 1A07) nor an IP address");
    return {text, *ref};
}

// The texts the command line gave, before they are checked.
struct Texts {
    // The optionals tell "not given" from any value. Counting one CLI option would not do, because
    // each common option is declared on velctl and on the command, and either may have received
    // it.
    std::optional<std::string> address;
    std::optional<std::string> config;
    std::vector<std::string> interfaces;
    // This and the timeout stay text so that SecondsProblem can judge what was typed and
    // checkedSeconds can name the option in its message.
    std::optional<std::string> wait;
    std::optional<std::string> timeout;
    std::optional<int> retries;
    std::vector<std::string> positionals; // program: FILE
    std::string unit;
    std::vector<std::string> programUnits;
    bool eraseProgram = false;
    bool eraseData = false;
    std::string newAddress;
};

// program's usage line with its one FILE: the positional is a list only so
// that a second file is refused with the command's own form.
class OneFileUsage : public CLI::Formatter {
public:
    std::string make_option_usage(const CLI::Option* option) const override { return "[" + option->get_name() + "]"; }
};

// Used in the message for an unknown command and kept apart from the declarations, so a new
// subcommand has to be added here as well.
constexpr const char* kCommands = "locate, capture, program, erase, reset, set-ip, interfaces";

// The options of what a command writes, which every command takes.
void addOutputOptions(CLI::App& app, CommonOptions& common)
{
    app.add_flag("--json", common.json,
                 "one JSON object a line: start, units, progress, results, errors, a summary last; every event has its "
                 "time and schema version");
    app.add_flag("-v,--verbose", common.verbose,
                 "the address and the INI file read, unit reports, resends and unmatched replies as well");
}

// " (default ...)" of --timeout and --retries: the command's own, or, for
// velctl itself, the table of its --help.
template <typename Value> std::string defaultText(std::optional<Verb> verb, Value CommandDefaults::*field)
{
    if (!verb)
        return " (default by command, listed below)";
    std::ostringstream text;
    text << " (default " << defaultsOf(*verb).*field << ")";
    return text.str();
}

// The options every command takes, given before or after the command, so
// that each command's --help lists them; `verb` is that command, none for
// velctl itself.
void addCommonOptions(CLI::App& app, Texts& texts, CommonOptions& common, std::optional<Verb> verb)
{
    app.add_option("--address", texts.address,
                   "where requests go (port 16388): a unit's IPv4 address, a host name or the units' group "
                   "230.10.10.11; no port.  Default: the window's INI file (beside velctl, in "
                   "$XDG_CONFIG_HOME/vel-loader/ or /etc/xdg/vel-loader/), else the group")
        ->type_name("ADDR")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // Has no TakeLast policy, so a --config repeated on the same side of the command is refused,
    // where the options with that policy keep the last value.
    app.add_option("--config", texts.config,
                   "INI file whose [Net] Address (and Interface, unless --interface is given) is used; excludes "
                   "--address")
        ->type_name("FILE");
    app.add_option("--interface", texts.interfaces,
                   "the interface requests to a multicast group leave by: a name (eth1) or one of its IPv4 "
                   "addresses; repeat to search several")
        ->type_name("IF|ADDR");
    app.add_flag("--all-interfaces", common.allInterfaces,
                 "locate on every interface that is up and carries multicast (loopback only when named), and "
                 "address each unit by the interface it answered on");
    app.add_option("--wait", texts.wait, "seconds a locate listens for answers, 0.001 to 3600 (default 1)")
        ->type_name("SECONDS")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--timeout", texts.timeout,
                   "seconds to wait for the unit, 0.001 to 3600" + defaultText(verb, &CommandDefaults::timeoutSeconds))
        ->type_name("SECONDS")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // The range is checked during the parse, as the text is converted to an int there; --wait and
    // --timeout are checked later.
    app.add_option("--retries", texts.retries,
                   "resends of an unanswered request, 0 to 1000" + defaultText(verb, &CommandDefaults::retries))
        ->check(CLI::Range(0, kMostRetries))
        ->type_name("N")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    addOutputOptions(app, common);
    app.add_option("--trace", common.trace, "write every datagram sent and received to FILE (pcap)")
        ->type_name("FILE")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// Whether `word` is an option of `app` that takes a value: the word after it
// is no command.
bool takesValue(const CLI::App& app, std::string_view word)
{
    const CLI::Option* option = app.get_option_no_throw(std::string(word));
    return option && option->get_items_expected_min() > 0;
}

// --expect N, of locate and program.
void addExpectOption(CLI::App& command, std::size_t& expect, const std::string& description)
{
    command.add_option("--expect", expect, description)
        ->check(CLI::Range(std::size_t{1}, std::size_t{65536}))
        ->type_name("N")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// The first word that is neither an option of the main command nor such an
// option's value, when it names no command.
void refuseUnknownCommand(const CLI::App& app, int argc, const char* const* argv)
{
    const std::vector<const CLI::App*> commands = app.get_subcommands({});
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word.starts_with("-")) {
            if (takesValue(app, word))
                ++i;
            continue;
        }
        if (std::none_of(commands.begin(), commands.end(),
                         [&](const CLI::App* command) { return command->get_name() == word; }))
            throw Failure(ExitCode::Usage,
                          "unknown command '" + std::string(word) + "'; the commands are " + kCommands);
        // The first plain word decides; those after it are units, files or other arguments of the
        // command. When there is no such word at all, the loop runs out and the parse reports the
        // lack of a command.
        return;
    }
}

// The fallback is used unchecked, so the defaults must be sensible by themselves.
Duration checkedSeconds(const std::optional<std::string>& text, const char* option, double fallback)
{
    if (!text)
        return seconds(fallback);
    // Must come before std::stod, which throws standard exceptions of its own on text it cannot
    // convert, and those would not be usage failures.
    if (auto problem = SecondsProblem(*text))
        throw Failure(ExitCode::Usage, std::string(option) + ": " + *problem);
    return seconds(std::stod(*text));
}

void interpretProgram(const Texts& texts, Invocation& invocation)
{
    // Two words, as in "program 1A07 fw", reach this point because the positional is a list, and
    // are answered with the form to use.
    if (texts.positionals.size() > 1)
        throw Failure(
            ExitCode::Usage,
            "program takes FILE alone, the units by --unit: velctl program FILE --unit UNIT [--unit UNIT ...]");
    if (texts.positionals.empty())
        throw Failure(ExitCode::Usage, "program needs FILE");
    invocation.file = texts.positionals.front();
    // Set even for a single --unit, since this command line has no form with a lone positional
    // unit.
    invocation.unitsListed = true;
    if (!invocation.allUnits && texts.programUnits.empty())
        throw Failure(ExitCode::Usage, "program needs --unit UNIT (repeat for more) or --all");
    // Zero means that --expect was not given, so no separate flag is needed.
    if (invocation.expect && !invocation.allUnits)
        throw Failure(ExitCode::Usage, "--expect goes with --all");
    // Keeps the order in which the units were named. With --all the loop does nothing, because the
    // parser excludes --unit there.
    for (const std::string& text : texts.programUnits)
        invocation.units.push_back(namedUnit(text));
}

} // namespace

// The last name stands after the switch, so each path returns a value without a default label that
// would hide a verb left out.
std::string_view VerbName(Verb verb)
{
    switch (verb) {
    case Verb::Locate: return "locate";
    case Verb::Capture: return "capture";
    case Verb::Program: return "program";
    case Verb::Erase: return "erase";
    case Verb::Reset: return "reset";
    case Verb::Interfaces: return "interfaces";
    case Verb::SetIp: break;
    }
    return "set-ip";
}

// The order matters: declare, scan for an unknown command, parse, find the verb, choose the
// target, then fill in defaults and check the rest. Each step uses what the one before it has set.
std::optional<Invocation> ReadCommandLine(int argc, const char* const* argv, const ConfigurationSearch& search)
{
    CLI::App app{"Service commands for VEL units over UDP: locate, capture, program, erase, reset, set-ip; "
                 "interfaces lists this host's.",
                 "velctl"};
    app.fallthrough(); // the common options may follow the command
    // Options are --words on every system: a word that starts with '/' is a
    // path (velctl.exe reads /home/... as Wine maps it), not a Windows-style
    // option.
    app.allow_windows_style_options(false);
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("velctl ") + VersionText(), "print the version and exit");

    // The options keep references to these two objects, so both must stay in place until the parse
    // is over.
    Texts texts;
    Invocation invocation;
    addCommonOptions(app, texts, invocation.common, std::nullopt);

    CLI::App* locate = app.add_subcommand("locate", "list every unit that answers a locate request");
    addExpectOption(*locate, invocation.expect, "fail (exit 3) when fewer than N units answer");
    CLI::App* capture = app.add_subcommand("capture", "put UNIT into loader mode");
    capture->add_option("UNIT", texts.unit, "the unit")->required();
    CLI::App* program =
        app.add_subcommand("program", "load FILE into units: program FILE --unit A [--unit B ...], or --all");
    // Bound to the list and not marked as required, so interpretProgram can refuse none or several
    // with its own messages.
    program->add_option("FILE", texts.positionals, "the firmware file (*.cry), a regular file")->type_name("FILE");
    program->formatter(std::make_shared<OneFileUsage>());
    CLI::Option* units =
        program->add_option("--unit", texts.programUnits, "a unit to program; repeat for more")->type_name("UNIT");
    program->add_flag("--all", invocation.allUnits, "every unit that answers a locate")->excludes(units);
    program->add_flag("--capture", invocation.capture, "capture each unit before programming it");
    program->add_flag("--erase", invocation.eraseFirst, "erase each unit's program memory before programming it");
    program->add_flag("--reset", invocation.resetAfter,
                      "reset each unit whose run succeeded; a reset that is not answered fails the unit");
    addExpectOption(*program, invocation.expect, "with --all: fail (exit 3) when fewer than N units answer");
    CLI::App* erase = app.add_subcommand("erase", "erase UNIT: the whole device, or only its program or data memory");
    erase->add_option("UNIT", texts.unit, "the unit")->required();
    // Excluding --data here means the choice of the erase command further down finds at most one
    // of the two flags set.
    CLI::Option* eraseProgram = erase->add_flag("--program", texts.eraseProgram, "program memory only");
    erase->add_flag("--data", texts.eraseData, "data memory (EEPROM) only")->excludes(eraseProgram);
    CLI::App* reset = app.add_subcommand("reset", "reset UNIT");
    reset->add_option("UNIT", texts.unit, "the unit")->required();
    CLI::App* setIp = app.add_subcommand("set-ip", "give UNIT a new IP address");
    setIp->add_option("UNIT", texts.unit, "the unit")->required();
    setIp->add_option("A.B.C.D", texts.newAddress, "the new address")->required();
    setIp->add_flag("--force", invocation.force,
                    "give an address that is refused otherwise: 0.0.0.0, 255.255.255.255, 127.x.x.x, multicast, "
                    "or one another unit reports");
    // These commands get the full set of common options, each with its own defaults in the help.
    // The interfaces command is left out on purpose and handled after the loop.
    const std::pair<CLI::App*, Verb> sendingVerbs[] = {{locate, Verb::Locate},   {capture, Verb::Capture},
                                                       {program, Verb::Program}, {erase, Verb::Erase},
                                                       {reset, Verb::Reset},     {setIp, Verb::SetIp}};
    for (const auto& [command, verb] : sendingVerbs) {
        addCommonOptions(*command, texts, invocation.common, verb);
        command->footer("\nUNIT: a unit's key, 1 to 4 hex digits (1A07), or the IPv4 address it reports.\n"
                        "Time-outs by command and exit codes: velctl --help");
    }
    // Created after the loop: it sends nothing, so of the common options
    // only those of output apply.
    CLI::App* listInterfaces = app.add_subcommand("interfaces", "list this host's IPv4 interfaces; sends nothing");
    addOutputOptions(*listInterfaces, invocation.common);
    listInterfaces->footer("\nExit codes: velctl --help");
    app.footer(kFooter);

    // Needs all subcommands and velctl's own options declared, since it compares words with the
    // first and looks up the second to skip their values.
    refuseUnknownCommand(app, argc, argv);
    // Help and version both arrive as CLI::Success, which derives from ParseError, so that handler
    // has to come first or they would end as usage errors.
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& helpOrVersion) {
        app.exit(helpOrVersion);
        return std::nullopt;
    } catch (const CLI::ParseError& error) {
        throw Failure(ExitCode::Usage, error.what());
    }

    const std::pair<CLI::App*, Verb> verbs[] = {
        {locate, Verb::Locate}, {capture, Verb::Capture}, {program, Verb::Program},          {erase, Verb::Erase},
        {reset, Verb::Reset},   {setIp, Verb::SetIp},     {listInterfaces, Verb::Interfaces}};
    // Exactly one subcommand is required, so a single entry matches and the initial verb is
    // replaced at most once.
    for (const auto& [command, verb] : verbs) {
        if (command->parsed())
            invocation.verb = verb;
    }

    CommonOptions& common = invocation.common;
    // interfaces sends nothing, so it reads no configuration.
    common.address = wire::kDefaultAddress;
    if (invocation.verb != Verb::Interfaces) {
        // Gets the optionals themselves, so it can tell an option that was not given from one with
        // a value, and supplies address, interfaces and INI path together.
        ConfiguredTarget target = ChooseTarget(texts.address, texts.config, texts.interfaces, search);
        common.address = std::move(target.address);
        common.interfaces = std::move(target.interfaces);
        common.config = std::move(target.config);
    }
    // Must follow the choice of the target, because the check is handed the address and the
    // interfaces that came out of it.
    CheckInterfaceOptions(common);
    // Checked for every verb, so a malformed --wait written before interfaces is refused although
    // nothing is located.
    common.locateWait = checkedSeconds(texts.wait, "--wait", 1.0);
    const CommandDefaults defaults = defaultsOf(invocation.verb);
    common.timeout = checkedSeconds(texts.timeout, "--timeout", defaults.timeoutSeconds);
    // An explicit 0 is a value like any other: "program --retries 0" sends no record again, while
    // leaving the option out gives 4.
    common.retries = texts.retries.value_or(defaults.retries);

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
        const auto octets = ParseAddressText(texts.newAddress);
        if (!octets)
            throw Failure(ExitCode::Usage, "'" + texts.newAddress + "' is not a valid IP address");
        invocation.newAddress = *octets;
        // Here --force lifts the refusal of a well-formed address; text that is no address has
        // already been refused above, whatever the flag.
        if (auto problem = NewAddressProblem(*octets); problem && !invocation.force)
            throw Failure(ExitCode::Usage, *problem + "; --force gives it all the same");
        invocation.units.push_back(namedUnit(texts.unit));
        break;
    }
    // These two need nothing but their unit, which the parser has made a required positional.
    case Verb::Capture:
    case Verb::Reset: invocation.units.push_back(namedUnit(texts.unit)); break;
    }
    return invocation;
}

} // namespace vel::ctl
