// velctl: the window's service commands for scripts and production lines.
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <iostream>
#include <string_view>

#include "commands.h"

namespace {

using namespace vel::ctl;

ExitCode run(const Invocation& invocation, Output& output)
{
    if (output.verbose() && invocation.verb != Verb::Interfaces)
        std::cerr << "velctl: requests go to " << invocation.common.address << ":" << vel::wire::kPort << '\n';
    switch (invocation.verb) {
    case Verb::Locate: return RunLocate(invocation, output);
    case Verb::Interfaces: return RunInterfaces(invocation, output);
    case Verb::Capture: return RunCapture(invocation, output);
    case Verb::Program: return RunProgram(invocation, output, ::isatty(STDOUT_FILENO) == 1);
    case Verb::Erase:
    case Verb::Reset:
    case Verb::SetIp: break;
    }
    return RunAnswerCommand(invocation, output);
}

} // namespace

int main(int argc, char** argv)
{
    // Known before the command line has been read, for reporting its errors.
    const bool json = std::any_of(argv + 1, argv + argc, [](const char* arg) { return std::string_view(arg) == "--json"; });
    try {
        const auto invocation = ReadCommandLine(argc, argv);
        if (!invocation)
            return code(ExitCode::Success);
        Output output(invocation->common.json, invocation->common.verbose, std::cout, std::cerr);
        try {
            return code(run(*invocation, output));
        } catch (const Failure& failure) {
            output.error(failure.exit(), failure.what());
            return code(failure.exit());
        } catch (const std::exception& error) {
            output.error(ExitCode::Unexpected, error.what());
            return code(ExitCode::Unexpected);
        }
    } catch (const Failure& failure) {
        Output(json, false, std::cout, std::cerr).error(failure.exit(), failure.what());
        return code(failure.exit());
    }
}
