#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "firmware_image.h"
#include "net/datagram_sender.h"
#include "protocol/control_channel.h"

// Where the fuzzed operations send: checks every request as it leaves (a
// record goes to its run's unit, in file order) and refuses every
// `failEvery`-th send, as a socket that reports an error would.
class CheckingSender : public vel::DatagramSender {
public:
    // `records`: what a programming run of the firmware file sends, in order
    // (firmware_image.h's recordsOf).
    explicit CheckingSender(vel::test::Bytes records) : records_(std::move(records)) {}

    // The channel whose counter every request must carry; set before the
    // first send.
    void checkAgainst(const vel::ControlChannel& channel) { channel_ = &channel; }

    void SendBuffer(const std::uint8_t* data, std::size_t count) override;

    // Program is pressed with `unit` selected (none: -1 from FindTarget):
    // every record from here on must go to it.
    void startRun(std::optional<vel::TargetId> unit) { runUnit_ = unit; }

    void failEvery(unsigned period) { failEvery_ = period; }
    std::size_t attempts() const { return attempts_; }

private:
    void checkRecordOrder(const std::uint8_t* payload);

    const vel::ControlChannel* channel_ = nullptr;
    vel::test::Bytes records_;
    // The file record last sent; none before the first.
    std::optional<std::size_t> recordAt_;
    // The unit of the run the records belong to.
    std::optional<vel::TargetId> runUnit_;
    unsigned failEvery_ = 0;
    std::size_t attempts_ = 0;
};
