#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "exchange/interface_sockets.h"
#include "protocol/control_request.h"

namespace vel::ctl {

// Requests held back until the loop is about to wait, then sent together in
// the order given, byte for byte (InterfaceSockets::SendBuffers): the requests
// that a batch of replies calls for leave in one system call where the
// system allows it, not in one each.
class RequestBatch final : public DatagramSender {
public:
    explicit RequestBatch(InterfaceSockets& sockets) : sockets_(sockets) {}

    // Keeps a copy of the request (at most a RequestBuffer long); sends the
    // batch first when it is full.
    void SendBuffer(const std::uint8_t* data, std::size_t count) override;
    // Sends what is held; what the network refuses is lost, and noted in
    // the sockets' refusals().
    void flush();

private:
    static constexpr std::size_t kCapacity = 256;

    InterfaceSockets& sockets_;
    std::array<RequestBuffer, kCapacity> requests_{};
    std::array<std::span<const std::uint8_t>, kCapacity> held_{};
    std::size_t count_ = 0;
};

} // namespace vel::ctl
