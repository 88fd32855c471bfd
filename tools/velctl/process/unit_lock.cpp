#include "process/unit_lock.h"

#include <algorithm>

#include "commands/exit_code.h"
#include "protocol/hex.h"

namespace vel::ctl {
namespace {

std::string ipText(const IpOctets& ip)
{
    return std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "." +
           std::to_string(ip[3]);
}

} // namespace

std::optional<std::string> UnitLocks::takeFile(const std::string& name, const std::string& what)
{
    if (std::find(held_.begin(), held_.end(), name) != held_.end())
        return std::nullopt;
    const std::filesystem::path path = directory_ / (name + ".lock");
    auto busy = lockFile(path, what);
    if (!busy)
        held_.push_back(name);
    return busy;
}

std::optional<std::string> UnitLocks::take(const UnitRef& ref)
{
    if (const auto* id = std::get_if<TargetId>(&ref)) {
        const std::string key = TargetKey(*id);
        return takeFile("unit-" + key, "unit " + key);
    }
    const std::string ip = ipText(std::get<IpOctets>(ref));
    return takeFile("ip-" + ip, "the unit at " + ip);
}

std::optional<std::string> UnitLocks::take(const StatusReply& unit)
{
    if (auto busy = take(UnitRef(unit.targetId())))
        return busy;
    return take(UnitRef(unit.ipOctets()));
}

void UnitLocks::claim(const UnitRef& ref)
{
    if (auto busy = take(ref))
        throw Failure(ExitCode::UnitBusy, *busy);
}

void UnitLocks::claim(const StatusReply& unit)
{
    if (auto busy = take(unit))
        throw Failure(ExitCode::UnitBusy, *busy);
}

} // namespace vel::ctl
