// velctl's command line and JSON output: any arguments are either read into
// a consistent invocation or refused with a usage error (nothing else
// escapes), and every JSON line written about them, whatever their bytes, is
// valid JSON that gives back texts that were UTF-8 unchanged.
//
// Input: the arguments, separated by NUL bytes.  Left out: --config, which
// reads whatever file it names (the INI reader has a target of its own), and
// --wait and --timeout, whose values are not yet bounded (a value beyond the
// range of a duration overflows its conversion).
#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "commands/command_line.h"
#include "fuzz_invariant.h"
#include "output/json_writer.h"
#include "output/output.h"
#include "vocabulary/exit_code.h"

namespace {

using namespace vel::ctl;

bool leftOut(const std::string& argument)
{
    for (const char* option : {"--config", "--wait", "--timeout"}) {
        if (argument.rfind(option, 0) == 0)
            return true;
    }
    return false;
}

std::vector<std::string> argumentsOf(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> split{"velctl"};
    std::string current;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i < size && data[i] != 0) {
            current.push_back(static_cast<char>(data[i]));
            continue;
        }
        split.push_back(current);
        current.clear();
    }
    std::vector<std::string> arguments;
    for (std::size_t i = 0; i < split.size() && arguments.size() < 16; ++i) {
        if (leftOut(split[i])) {
            ++i; // and its value
            continue;
        }
        arguments.push_back(split[i]);
    }
    return arguments;
}

bool ascii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
}

// Every line is one JSON object; returns them.
std::vector<nlohmann::json> jsonLines(const std::string& text)
{
    std::vector<nlohmann::json> objects;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        require(nlohmann::json::accept(line), "each line is valid JSON");
        objects.push_back(nlohmann::json::parse(line));
        require(objects.back().is_object(), "each line is an object");
    }
    return objects;
}

void checkInvocation(const Invocation& invocation)
{
    switch (invocation.verb) {
    case Verb::Locate: require(invocation.units.empty(), "locate names no unit"); break;
    case Verb::Program:
        require(!invocation.file.empty(), "program has a file");
        require(invocation.unitsListed || invocation.units.size() == 1, "program UNIT FILE names one unit");
        require(!(invocation.allUnits && !invocation.units.empty()), "--all names no unit");
        break;
    default: require(invocation.units.size() == 1, "an addressed command names one unit"); break;
    }
    require(invocation.common.timeout > Duration::zero() && invocation.common.locateWait > Duration::zero(),
            "time-outs are positive");
    require(invocation.common.retries >= 0, "retries are not negative");
}

void checkJson(const std::vector<std::string>& texts)
{
    std::ostringstream out;
    std::ostringstream err;
    JsonWriter writer(out);
    Output output(writer, false, out, err);
    const std::string& unit = texts.back();
    output.result({.command = "program",
                   .unit = unit,
                   .exit = ExitCode::UnitError,
                   .lines = std::vector<std::string>(texts.begin() + 1, texts.end())});
    output.progress({.unit = unit, .records = 1, .total = 2, .recordsPerSecond = 3.0});
    output.error(Failure(ExitCode::Usage, texts.front()));
    const auto objects = jsonLines(out.str());
    require(objects.size() == 3 && err.str().empty(), "one line per event, nothing on stderr");
    if (ascii(unit))
        require(objects[0]["unit"] == unit && objects[1]["unit"] == unit, "a plain text is written unchanged");
    if (ascii(texts.front()))
        require(objects[2]["message"] == texts.front(), "a plain message is written unchanged");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Help texts go to stdout; libFuzzer reports on stderr.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> arguments = argumentsOf(data, size);
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    std::string message;
    try {
        // No INI file of the machine's: what the arguments say alone.
        const ConfigurationSearch nowhere{{}, {{}, {}}};
        const auto invocation = ReadCommandLine(static_cast<int>(argv.size()), argv.data(), nowhere);
        if (invocation)
            checkInvocation(*invocation);
    } catch (const Failure& failure) {
        require(failure.exit() == ExitCode::Usage, "a command line is refused as a usage error");
        message = failure.what();
        require(!message.empty(), "a refusal says why");
    }
    std::vector<std::string> texts{message.empty() ? arguments.back() : message};
    texts.insert(texts.end(), arguments.begin() + 1, arguments.end());
    checkJson(texts);
    return 0;
}
