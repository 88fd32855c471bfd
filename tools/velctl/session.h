#pragma once

#include <string>

#include "command_line.h"
#include "exchange_set.h"
#include "interface_sockets.h"
#include "request_channel.h"

namespace vel::ctl {

// Sees every turn of the loop, and the datagrams that answer nothing.
class LoopWatcher {
public:
    virtual ~LoopWatcher() = default;
    virtual void turn(TimePoint now) = 0;
    virtual void unmatched(const StatusReply& reply) = 0;
};

// The run's sockets (one, or one for each interface searched) and its one
// counter, and the thin loop that drives exchanges over them: wait for a datagram until the next deadline, hand it over, time
// out what is due.  One send and one receive per answer, nothing allocated.
class Session {
public:
    // Throws Failure (Io) when a socket cannot be opened.
    explicit Session(const CommonOptions& common);

    RequestChannel& channel() { return channel_; }
    InterfaceSockets& sockets() { return sockets_; }

    // Runs the exchanges until each has finished.  A watcher is given a turn
    // at least every 100 ms.  Throws Failure (Io) when a send is refused.
    void run(ExchangeSet& exchanges, LoopWatcher* watcher = nullptr);

private:
    InterfaceSockets sockets_;
    RequestChannel channel_;
};

} // namespace vel::ctl
