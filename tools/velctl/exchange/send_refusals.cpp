/*
 * Files each refusal under the target id read from the request's own bytes, so a unit has one
 * entry, its newest, while the count and last reason cover all units.
 */
#include "exchange/send_refusals.h"

#include "protocol/wire.h"

namespace vel::ctl {

TargetId SendRefusals::unitOf(std::span<const std::uint8_t> request)
{
    // Both id bytes must be present; a shorter request shares the kNoTarget entry.
    if (request.size() < wire::kRequestTargetId + 2)
        return kNoTarget;
    return {request[wire::kRequestTargetId], request[wire::kRequestTargetId + 1]};
}

void SendRefusals::refused(std::span<const std::uint8_t> request, const std::string& why)
{
    latest_[unitOf(request)] = why;
    ++count_;
    last_ = why;
}

const std::string* SendRefusals::latest(TargetId unit) const
{
    const auto found = latest_.find(unit);
    return found == latest_.end() ? nullptr : &found->second;
}

} // namespace vel::ctl
