// One simulated unit: its identity as configured, and the state that requests
// change.
#pragma once

#include "core/endpoint.h"
#include "protocol/wire.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vel::sim {

using Ipv4 = std::array<std::uint8_t, 4>; // octets in written order

struct UnitSpec {
    std::uint16_t id = 0;
    Ipv4 ip{};
    std::uint16_t status = 0;
    friend bool operator==(const UnitSpec&, const UnitSpec&) = default;
};

using Record = std::array<std::uint8_t, wire::kRecordSize>;

struct Unit {
    explicit Unit(const UnitSpec& spec) : id(spec.id), ip(spec.ip), status(spec.status) {}

    std::uint16_t id;
    Ipv4 ip;
    std::uint16_t status; // lasting bits: loader mode, user code invalid, ...
    unsigned captures = 0;
    std::uint8_t dataSequence = 0; // records appended since the last erase, modulo 256
    std::vector<std::uint8_t> image;
    bool recordErrorSent = false;

    // The record stored last, while nothing but records came since; a record
    // identical to it is handled by the repeat rule.
    Record lastRecord{};
    bool lastRecordAppended = false;

    bool inLoaderMode() const { return (status & wire::status::kLoaderMode) != 0; }
};

} // namespace vel::sim
