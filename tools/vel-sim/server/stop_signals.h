// SIGINT and SIGTERM as a readable descriptor, so the receive loop can wait
// for datagrams, timers and a stop request in one poll without a race.
#pragma once

namespace vel::sim {

class StopSignals {
public:
    // Blocks both signals for the process; throws std::runtime_error on failure.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    int fd() const { return fd_; }

private:
    int fd_;
};

} // namespace vel::sim
