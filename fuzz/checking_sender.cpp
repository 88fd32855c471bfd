/*
 * Checks each outgoing request against the wire format, the channel's counter and the firmware
 * file's records, then may throw as a failing socket would. The channel must be set before the
 * first send, because its pointer is used untested. The refusal comes after the checks, so a
 * refused record still moves the position that the next one is compared with.
 */
#include "checking_sender.h"

#include <algorithm>

#include "fuzz_invariant.h"
#include "protocol/wire.h"

void CheckingSender::SendBuffer(const std::uint8_t* data, std::size_t count)
{
    namespace wire = vel::wire;
    ++attempts_;
    require(count == wire::kHeaderLength || count == wire::kSetIpLength || count == wire::kRecordRequestLength,
            "a request is 7, 11 or 31 bytes");
    require(data[0] == wire::kMarker0 && data[1] == wire::kMarker1, "a request starts with the marker");
    const auto issued = channel_->ControlSeq.lastIssued();
    // The number is read high byte first: bytes 1 and 2 give 258.
    require(issued && (data[4] << 8 | data[5]) == *issued, "a request carries the number last issued");
    if (data[wire::kRequestCommand] == wire::code(wire::Command::ProgramRecord)) {
        require(count == wire::kRecordRequestLength, "a record request carries one record");
        // A run started with no unit selected may send no record at all.
        require(runUnit_ && data[wire::kRequestTargetId] == (*runUnit_)[0] &&
                    data[wire::kRequestTargetId + 1] == (*runUnit_)[1],
                "every record goes to the unit selected when its run started");
        checkRecordOrder(data + wire::kRequestPayload);
    }
    // A period of 3 refuses attempts 3, 6 and 9; 0 refuses none.
    if (failEvery_ != 0 && attempts_ % failEvery_ == 0)
        throw vel::SocketError("Socket error # 1: refused by the fuzzer");
}

// A run sends the file's records in order, each until it is acknowledged:
// the same record again, the next one, or the first (a new run).
void CheckingSender::checkRecordOrder(const std::uint8_t* payload)
{
    namespace wire = vel::wire;
    const auto is = [&](std::size_t index) {
        const std::size_t offset = index * wire::kRecordSize;
        return offset < records_.size() &&
               std::equal(payload, payload + wire::kRecordSize, records_.begin() + static_cast<std::ptrdiff_t>(offset));
    };
    if (recordAt_ && (is(*recordAt_) || is(*recordAt_ + 1))) {
        recordAt_ = is(*recordAt_) ? *recordAt_ : *recordAt_ + 1;
        return;
    }
    // With an empty file nothing matches here, so any record request fails.
    require(is(0), "no record is skipped or sent out of order");
    recordAt_ = 0;
}
