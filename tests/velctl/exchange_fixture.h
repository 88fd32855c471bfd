#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "exchange/clock.h"
#include "exchange/request_channel.h"
#include "protocol/status_reply.h"
#include "recording_sender.h"
#include "reply_builder.h"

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
