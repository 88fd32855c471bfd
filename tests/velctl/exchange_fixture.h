#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "exchange/clock.h"
#include "exchange/request_channel.h"
#include "net/datagram_sender.h"
#include "protocol/status_reply.h"
#include "reply_builder.h"

// Keeps every datagram sent, as upper-case hex, for comparison with golden
// strings written from the request layout.
class RecordingSender : public vel::DatagramSender {
public:
    void SendBuffer(const std::uint8_t* data, std::size_t count) override
    {
        std::string text;
        char pair[3];
        for (std::size_t i = 0; i < count; ++i) {
            std::snprintf(pair, sizeof pair, "%02X", data[i]);
            text += pair;
        }
        sent.push_back(text);
    }

    std::vector<std::string> sent;
};

// A sender, the channel over it, and a clock the test moves by hand.
struct ExchangeFixture {
    RecordingSender sender;
    vel::ctl::RequestChannel channel{sender, 0};
    vel::ctl::TimePoint now{};

    void advance(std::chrono::milliseconds by) { now += by; }
};

inline vel::StatusReply ReplyOf(const UnitReply& fields) { return vel::StatusReply(fields.bytes()); }

// Record bytes 00 01 02 ... for record 0, 18 19 ... for record 1, and so on.
inline std::vector<std::uint8_t> CountingBytes(std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}
