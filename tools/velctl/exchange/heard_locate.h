#pragma once

#include <cstddef>
#include <vector>

#include "exchange/interface_sockets.h"
#include "exchange/locate_exchange.h"

namespace vel::ctl {

// A located unit and the socket (interface) whose request it answered.
struct HeardUnit {
    StatusReply reply;
    std::size_t socket;
};

// A locate that also notes which socket each answer came in on: one entry
// per unit and socket, holding its latest answer, in the order first heard.
// With several sockets it listens for the whole wait, even once the wanted
// units have answered, so that a unit that answers on two is noticed.
class HeardLocate final : public Exchange {
public:
    HeardLocate(LocateExchange& locate, const InterfaceSockets& sockets);

    void start(TimePoint now) override { locate_.start(now); }
    bool awaits(const StatusReply& reply) const override { return locate_.awaits(reply); }
    void answer(const StatusReply& reply, TimePoint now) override;
    void timeOut(TimePoint now) override;

    TimePoint deadline() const override { return locate_.deadline(); }
    bool finished() const override;
    std::uint16_t inFlight() const override { return locate_.inFlight(); }

    const std::vector<HeardUnit>& heard() const { return heard_; }

private:
    LocateExchange& locate_;
    const InterfaceSockets& sockets_;
    bool waitOver_ = false; // the locate has timed out and ended
    std::vector<HeardUnit> heard_;
};

// The sockets other than `unit.socket` on which the same unit ID answered.
std::vector<std::size_t> AlsoHeardOn(const std::vector<HeardUnit>& heard, const HeardUnit& unit);

// Routes each heard unit to the socket it answered on.  A unit that answered
// on several is not routed: which of them is meant is for the operator to
// say, so addressing it is refused (InterfaceSockets::requireOneInterface).
void RouteUnits(InterfaceSockets& sockets, const std::vector<HeardUnit>& heard);

} // namespace vel::ctl
