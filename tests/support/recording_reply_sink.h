// vel-sim's reply sink that keeps what its core sends and drops.
#pragma once

#include <vector>

#include "core/reply.h"

namespace vel::sim::test {

class Recorder final : public ReplySink {
public:
    void send(const Reply& reply) override { sent.push_back(reply); }
    void dropped(const Reply& reply) override { lost.push_back(reply); }

    std::vector<Reply> sent;
    std::vector<Reply> lost;
};

} // namespace vel::sim::test
