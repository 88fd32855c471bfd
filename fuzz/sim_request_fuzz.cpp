// vel-sim's request parser: whatever the datagram, a request is accepted
// only with the marker and exactly the length its command's payload gives,
// and its fields are the bytes at the request's offsets.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/request.h"
#include "fuzz_invariant.h"

namespace {

// The request lengths by command code, from the protocol's table.
std::size_t lengthOf(std::uint8_t command)
{
    switch (command) {
    case 0:
    case 2:
    case 3:
    case 6:
    case 7:
    case 8:
    case 9: return 7;
    case 1: return 11;
    case 4: return 31;
    default: return 0;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> datagram(data, size);
    const auto request = vel::sim::parseRequest(datagram);
    const bool wellFormed = size >= 7 && data[0] == 0x5A && data[1] == 0xA5 && lengthOf(data[6]) == size;
    require(request.has_value() == wellFormed, "a request is accepted exactly when marker and length fit its command");
    if (!request)
        return 0;
    require(request->target == (data[2] << 8 | data[3]), "the target is bytes 2 and 3");
    require(request->sequence == (data[4] << 8 | data[5]), "the sequence number is bytes 4 and 5");
    require(request->command == data[6], "the command is byte 6");
    require(request->payload.data() == data + 7 && request->payload.size() == size - 7, "the payload is the rest");
    return 0;
}
