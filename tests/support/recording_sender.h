#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hex_text.h"
#include "net/datagram_sender.h"

// Keeps every datagram sent, as upper-case hex, for comparison with golden
// strings written from the request layout; can be told to fail.
class RecordingSender : public vel::DatagramSender {
public:
    void SendBuffer(const std::uint8_t* data, std::size_t count) override
    {
        if (failWith)
            throw vel::SocketError(*failWith);
        sent.push_back(vel::test::hexOf({data, count}));
    }

    std::vector<std::string> sent;
    std::optional<std::string> failWith;
};
