/*
 * Reads an INI file's interface as a list of at most one name, and checks the interface options
 * against the target address.
 */
#include "commands/interface_options.h"

#include <utility>

#include "config/configuration.h"
#include "protocol/address_text.h"
#include "vocabulary/exit_code.h"

namespace vel::ctl {

std::vector<std::string> ConfiguredInterface(const std::string& iniFile)
{
    std::string configured = ReadInterface(iniFile);
    if (configured.empty())
        return {};
    return {std::move(configured)};
}

void CheckInterfaceOptions(const CommonOptions& common)
{
    for (const std::string& name : common.interfaces) {
        if (name.empty())
            throw Failure(ExitCode::Usage, "--interface needs an interface name or address");
    }
    // Names are counted as given, so one interface named twice counts as two; a single one may go
    // with a unicast address.
    if (!common.allInterfaces && common.interfaces.size() < 2)
        return;
    const auto group = ParseAddressText(common.address);
    if (!group || (*group)[0] < 224 || (*group)[0] > 239)
        throw Failure(ExitCode::Usage,
                      "several interfaces are searched only for a multicast group address, not " + common.address);
}

} // namespace vel::ctl
