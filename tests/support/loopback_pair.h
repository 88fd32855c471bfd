#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "net/udp_endpoint.h"

// An endpoint under test and a second endpoint aimed at it, both on
// 127.0.18.1.  An endpoint gets its port at its first send: the one under
// test sends a byte to the discard port first, where nothing answers.
struct LoopbackPair {
    static constexpr char kAddress[] = "127.0.18.1";

    explicit LoopbackPair(int receiveTimeoutMs) : endpoint(kAddress, 9, receiveTimeoutMs)
    {
        endpoint.activate();
        const std::uint8_t hello = 0;
        endpoint.SendBuffer(&hello, 1);
        sender = std::make_unique<vel::UdpEndpoint>(kAddress, endpoint.localPort(), receiveTimeoutMs);
        sender->activate();
    }

    void send(const std::vector<std::uint8_t>& datagram) { sender->SendBuffer(datagram.data(), datagram.size()); }

    vel::UdpEndpoint endpoint;
    std::unique_ptr<vel::UdpEndpoint> sender;
};
