#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "protocol/target_id.h"

namespace vel::ctl {

// Requests the network refused to send (an interface down, no route:
// ENETUNREACH, ENETDOWN, EHOSTUNREACH, ENOBUFS, EADDRNOTAVAIL, a host name
// that does not resolve).  A refused request counts as lost, as a lost
// reply does: the exchange that sent it times out and sends again within
// its --timeout and --retries, so a short link flap costs a resend.  Kept is
// whether each unit's latest request was refused and why, so that a unit
// that stops answering while its requests cannot leave is reported as cut
// off, not as silent.
class SendRefusals {
public:
    // `request` left: its unit's latest request is not refused.  Costs one
    // test while nothing is refused.
    void sent(std::span<const std::uint8_t> request)
    {
        if (!latest_.empty())
            latest_.erase(unitOf(request));
    }
    void refused(std::span<const std::uint8_t> request, const std::string& why);

    // Why the latest request to `unit` was refused (kNoTarget: the latest
    // locate); null when it left.
    const std::string* latest(TargetId unit) const;
    // Requests refused since the start, and why the last was.
    std::size_t count() const { return count_; }
    const std::string& last() const { return last_; }

private:
    static TargetId unitOf(std::span<const std::uint8_t> request);

    std::map<TargetId, std::string> latest_;
    std::size_t count_ = 0;
    std::string last_;
};

} // namespace vel::ctl
