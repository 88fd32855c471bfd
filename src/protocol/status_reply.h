#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/target_id.h"
#include "protocol/wire.h"

namespace vel {

using DatagramBuffer = std::array<std::uint8_t, wire::kDatagramMax>;

// One status reply as the tool keeps it: the whole 256-byte receive buffer,
// read through named fields.  Also the `TargetRecord` of the target table.
class StatusReply {
public:
    StatusReply() = default;
    explicit StatusReply(const DatagramBuffer& bytes) : bytes_(bytes) {}

    // The dispatcher's working copy of a received datagram of `length` bytes
    // (1-256): the whole buffer, with the byte just past the datagram zeroed.
    // Bytes beyond that keep what earlier, longer datagrams left in the
    // receive buffer; the dispatcher reads only datagrams that hold every
    // field (wire::kReplyFieldsLength), so none of those is read as a field.
    static StatusReply fromDatagram(const DatagramBuffer& receiveBuffer, std::size_t length);

    std::uint16_t sequence() const { return word(wire::kReplySequence); }
    std::uint8_t type() const { return bytes_[wire::kReplyType]; }
    TargetId targetId() const { return {bytes_[wire::kReplyTargetId], bytes_[wire::kReplyTargetId + 1]}; }
    std::array<std::uint8_t, 4> ipOctets() const;
    std::uint16_t status() const { return word(wire::kReplyStatusHigh); }
    std::uint8_t dataSequence() const { return bytes_[wire::kReplyDataSequence]; }

    // The unit's address in dotted decimal, e.g. "192.168.1.20".
    std::string ipText() const;

    const DatagramBuffer& bytes() const { return bytes_; }

private:
    std::uint16_t word(std::size_t offset) const
    {
        return static_cast<std::uint16_t>((bytes_[offset] << 8) | bytes_[offset + 1]);
    }

    DatagramBuffer bytes_{};
};

} // namespace vel
