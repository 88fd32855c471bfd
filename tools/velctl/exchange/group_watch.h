#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "exchange/exchange_set.h"
#include "exchange/interface_sockets.h"
#include "net/socket_system.h"

namespace vel::ctl {

// Listens on the multicast group the run's requests go to, for requests of
// other masters: a request to one of the run's units, or to 00 00 (every
// unit), of any command but a locate, from any socket but the run's own
// (this host's address and the port of one of the run's sockets, as our own
// requests come back on the group), ends that unit's exchange ("another tool
// sent Erase Program to 1A07 during the run"), or every unit's.  It is read only when asked, without waiting, so it
// adds no system call to an exchange.
class GroupWatch {
public:
    // Joins `group` on the interfaces of `own` (the system's choice when it
    // has none chosen).  Throws SocketError when the group cannot be joined.
    GroupWatch(const Ipv4Address& group, InterfaceSockets& own);
    ~GroupWatch();
    GroupWatch(const GroupWatch&) = delete;
    GroupWatch& operator=(const GroupWatch&) = delete;

    // Reads every request waiting and ends the exchanges of the units that
    // another master addressed.
    void read(ExchangeSet& exchanges, TimePoint now);

private:
    bool ours(const sockets::Datagram& datagram);

    InterfaceSockets& own_;
    sockets::Handle socket_ = sockets::kNoHandle;
    std::vector<std::uint32_t> hostAddresses_; // this host's, host byte order
    std::vector<std::uint16_t> ownPorts_;      // once every socket of the run has one
    int socketTimeoutMs_ = 0;
    static constexpr std::size_t kBatch = 16;
    std::array<std::array<std::uint8_t, wire::kDatagramMax>, kBatch> buffers_{};
};

} // namespace vel::ctl
