// The simulated units behind one socket: each datagram in, the replies out.
// No sockets and no clock of its own: arrival time comes with the request, and
// each reply carries the delay after which it is to be sent.
#pragma once

#include "core/endpoint.h"
#include "core/image_observer.h"
#include "core/reply.h"
#include "core/request.h"
#include "core/seeded_random.h"
#include "core/settings.h"
#include "core/unit.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace vel::sim {

class SimCore {
public:
    SimCore(const std::vector<UnitSpec>& units, const Behaviour& behaviour, const Faults& faults, std::uint64_t seed,
            ImageObserver* observer = nullptr);

    void handle(std::span<const std::uint8_t> datagram, const Arrival& arrival, ReplySink& sink);

    const std::vector<Unit>& units() const { return units_; }

private:
    struct Answer {
        std::uint16_t status = 0;
        std::chrono::microseconds delay{0};
        std::uint8_t faults = 0;
    };

    void answer(std::size_t index, const Request& request, const Arrival& arrival, ReplySink& sink);
    Answer apply(std::size_t index, const Request& request, const Arrival& arrival);
    Answer program(std::size_t index, std::span<const std::uint8_t> payload);
    void clearImage(std::size_t index);
    void deliver(const Request& request, ReplySink& sink);
    void releaseHeld(std::chrono::microseconds after, ReplySink& sink);
    void sendGarbage(const Request& request, const Arrival& arrival, ReplySink& sink);

    std::vector<Unit> units_;
    std::vector<std::int32_t> indexById_; // one slot per possible ID, -1 where no unit has it
    Behaviour behaviour_;
    Faults faults_;
    SeededRandom random_;
    ImageObserver* observer_;

    Reply reply_; // built here for every reply, so nothing is allocated per request

    // A reply held back by the reorder fault until the next reply has gone.
    Reply held_;
    bool holding_ = false;
};

} // namespace vel::sim
