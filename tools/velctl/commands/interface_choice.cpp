/*
 * Turns interface options into a list of names without duplicates, reads the one interface an INI
 * file may name, and refuses option sets that do not suit the target address.
 */
#include "commands/interface_choice.h"

#include <algorithm>

#include "commands/exit_code.h"
#include "config/configuration.h"
#include "protocol/address_text.h"

namespace vel::ctl {

std::vector<std::string> ChooseInterfaces(const std::vector<NetworkInterface>& host,
                                          const std::vector<std::string>& named, bool all)
{
    std::vector<std::string> chosen;
    // Keeps the order of first mention; an interface given both by name and by its address
    // resolves to one name and is entered once.
    const auto add = [&chosen](const std::string& name) {
        if (std::find(chosen.begin(), chosen.end(), name) == chosen.end())
            chosen.push_back(name);
    };
    for (const std::string& choice : named) {
        const auto found = FindInterface(host, choice);
        add(found ? found->name : choice);
    }
    // Added after the named ones, so a loopback interface named by the user stays in the list
    // although this loop passes over it.
    if (all) {
        for (const NetworkInterface& entry : host) {
            if (entry.up && entry.multicast && !entry.loopback)
                add(entry.name);
        }
    }
    return chosen;
}

std::vector<std::string> ConfiguredInterface(const std::string& iniFile)
{
    std::string configured = ReadInterface(iniFile);
    if (configured.empty())
        return {};
    return {std::move(configured)};
}

void CheckInterfaceOptions(const CommonOptions& common)
{
    // Tested before the early return, so a single empty name is refused as well.
    for (const std::string& name : common.interfaces) {
        if (name.empty())
            throw Failure(ExitCode::Usage, "--interface needs an interface name or address");
    }
    if (!common.allInterfaces && common.interfaces.size() < 2)
        return;
    const auto group = ParseAddressText(common.address);
    // Text that does not parse as an address is refused like a unicast one. A first octet of 239
    // passes, 192 does not.
    if (!group || (*group)[0] < 224 || (*group)[0] > 239)
        throw Failure(ExitCode::Usage, "several interfaces are searched only for a multicast group address, not " +
                                           common.address);
}

} // namespace vel::ctl
