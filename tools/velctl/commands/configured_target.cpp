/*
 * Settles which address and interfaces a command uses, from the options given or from an INI file.
 * The address starts as the option or the default group and is replaced when an INI file is read;
 * that file's name in the target then marks that its Interface may be used too. Configuration
 * errors are turned into usage failures on the way, and the address is checked once at the end,
 * whatever its source.
 */
#include "commands/configured_target.h"

#include "config/target_address.h"

#include "commands/interface_options.h"
#include "commands/option_checks.h"
#include "process/executable_path.h"
#include "protocol/wire.h"
#include "vocabulary/exit_code.h"

namespace vel::ctl {
namespace {

// The window's file: "vel-loader.INI" where the window's executable would lie.
std::optional<std::filesystem::path> findWindowsFile(const ConfigurationSearch& search)
{
    // An empty path is passed on as it is: joined to the file name it would become a relative
    // path, looked up in the working directory.
    const std::filesystem::path& executable = search.executable;
    return FindConfiguration(executable.empty() ? executable : executable.parent_path() / "vel-loader", search.dirs);
}

// A file that exists but cannot be read ends the command, naming the file
// and the cause: the default group is never taken in its place.
template <typename Read> auto fromConfiguration(Read read)
{
    try {
        return read();
    } catch (const ConfigurationError& error) {
        throw Failure(ExitCode::Usage, std::string("config ") + error.what());
    }
}

} // namespace

ConfigurationSearch ThisProgramsSearch() { return {ExecutablePath(), ConfigurationDirsFromEnvironment()}; }

ConfiguredTarget ChooseTarget(const std::optional<std::string>& address, const std::optional<std::string>& config,
                              const std::vector<std::string>& interfaces, const ConfigurationSearch& search)
{
    if (config && address)
        throw Failure(ExitCode::Usage, "--config and --address exclude each other");
    ConfiguredTarget target{
        .address = address.value_or(std::string(wire::kDefaultAddress)), .interfaces = interfaces, .config = {}};
    std::string source = "--address";
    if (config) {
        // With the error code, status does not throw; a file that exists but cannot be read goes
        // on to the read below, which names the cause.
        std::error_code error;
        if (std::filesystem::status(*config, error).type() == std::filesystem::file_type::not_found)
            throw Failure(ExitCode::Usage, "config " + *config + ": no such file");
        // A file named by hand must hold an Address, so its absence stays visible here as an empty
        // optional.
        const auto configured = fromConfiguration([&] { return FindTargetAddress(*config); });
        if (!configured)
            throw Failure(ExitCode::Usage, "config " + *config + " has no [Net] Address");
        target.address = *configured;
        target.config = *config;
    } else if (!address) {
        if (const auto found = findWindowsFile(search)) {
            target.address = fromConfiguration([&] { return ReadTargetAddress(*found); });
            target.config = found->string();
        }
    }
    // With --address no file was read, so no INI's Interface is applied either.
    if (!target.config.empty()) {
        source = "[Net] Address in " + target.config;
        if (interfaces.empty())
            target.interfaces = fromConfiguration([&] { return ConfiguredInterface(target.config); });
    }
    if (auto problem = TargetAddressProblem(target.address))
        throw Failure(ExitCode::Usage, source + ": " + *problem);
    return target;
}

} // namespace vel::ctl
