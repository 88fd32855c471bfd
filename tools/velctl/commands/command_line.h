#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/configured_target.h"
#include "exchange/clock.h"
#include "protocol/wire.h"
#include "vocabulary/unit_text.h"

namespace vel::ctl {

enum class Verb { Locate, Capture, Program, Erase, Reset, SetIp, Interfaces };

// Options that every command takes.  `timeout` and `retries` are the
// command's own defaults where not given.
struct CommonOptions {
    std::string address;
    std::vector<std::string> interfaces; // --interface, or the INI's Interface
    std::string config;                  // the INI file read; empty: none
    bool allInterfaces = false;
    Duration locateWait{};
    Duration timeout{};
    int retries = 0;
    bool json = false;
    bool verbose = false;
    std::string trace; // --trace FILE; empty: none
};

struct Invocation {
    Verb verb = Verb::Locate;
    CommonOptions common;
    std::vector<NamedUnit> units; // capture, erase, reset, set-ip: exactly one
    bool allUnits = false;        // program --all
    bool unitsListed = false;     // program --unit or --all: the form for several units
    bool capture = false;         // program --capture
    bool eraseFirst = false;      // program --erase
    bool resetAfter = false;      // program --reset
    std::size_t expect = 0;       // locate, program --all: --expect N; 0 for none
    bool force = false;           // set-ip --force
    std::string file;             // program
    wire::Command erase = wire::Command::EraseDevice;
    IpOctets newAddress{}; // set-ip
};

// "locate", "set-ip", ...
std::string_view VerbName(Verb verb);

// Reads the command line, and without --address or --config the window's
// INI file that `search` finds.  None when it asked for help or the version,
// which has been printed.  Throws Failure (Usage) with a one-line message when
// it is wrong.
std::optional<Invocation> ReadCommandLine(int argc, const char* const* argv, const ConfigurationSearch& search);

} // namespace vel::ctl
