#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "exchange/exchange_set.h"
#include "exchange/group_watch.h"
#include "exchange/interface_sockets.h"
#include "exchange/notes.h"
#include "exchange/reply_gate.h"
#include "exchange/request_batch.h"
#include "exchange/request_channel.h"
#ifdef VEL_PACKET_TRACE
#include "trace/packet_trace.h"
#endif

namespace vel::ctl {

// Sees every turn of the loop, and the datagrams that answer nothing.
class LoopWatcher {
public:
    virtual ~LoopWatcher() = default;
    virtual void turn(TimePoint now) = 0;
    virtual void unmatched(const StatusReply& reply) = 0;
};

#ifdef VEL_PACKET_TRACE
// Where every session of this process also records its datagrams (--trace);
// null: nowhere.  Set before the first session is made.
void TraceSessionsTo(PacketTrace* trace);
#endif

// The run's sockets (one, or one for each interface searched) and its one
// counter, and the thin loop that drives exchanges over them: wait for
// datagrams until the next deadline, hand over every one waiting, time out
// what is due, send what that called for.  The replies waiting are read
// together and the requests they call for leave together (one system call
// each way on POSIX systems), so many units cost few system calls per reply;
// nothing is allocated.  With 256 exchanges or more the loop, on POSIX
// systems, reads no sooner than 100 us after its previous read returned, so
// that replies trickling in are taken and answered in batches.  Request numbers start at a random value; a reply
// reaches the exchanges only from an address the ReplyGate of its socket
// admits, so a unit is answered for on each interface by the address it
// answered its locate from there.  A datagram too short for the reply fields
// answers nothing.  Replies that answer nothing are counted, and with -v the
// count is reported after each run.  Evidence of a second source (see
// ReplyGate, ExchangeSet) ends the unit's exchange.  When requests go to a
// multicast group, the group is watched for other masters' requests (see
// GroupWatch) at most every 10 ms, and before a reply whose status word can
// end an exchange is judged; with -v a group that cannot be joined is
// reported.
class Session {
public:
    // `interfaces`, `allInterfaces`: the interfaces searched (see
    // InterfaceSockets); none for the system's choice.  Throws Failure (Io)
    // when a socket cannot be opened.
    Session(const std::string& address, Notes& notes, std::vector<std::string> interfaces = {},
            bool allInterfaces = false);

    RequestChannel& channel() { return channel_; }
    InterfaceSockets& sockets() { return sockets_; }
    // Replies from `address` count as well (a unit's new address).
    void admitAlso(const Ipv4Address& address);
    // Why `unit` must not be addressed: it answered a locate from several
    // addresses ("unit 1A07 is ambiguous: it answered from ..."); none when
    // it did not.
    std::optional<std::string> ambiguity(TargetId unit) const;

    // Runs the exchanges until each has finished.  A watcher is given a turn
    // at least every 100 ms.  A request the network refuses is lost, as a
    // reply can be (sockets().refusals() tells which); with -v their count
    // is reported after the run.  Throws Failure (Io) when a receive fails,
    // and Failure (an interruption's code) once a stop signal has come, with
    // the exchanges left as they stand.
    void run(ExchangeSet& exchanges, LoopWatcher* watcher = nullptr);

private:
    void reportIgnored(std::size_t foreign, std::size_t unmatched);
    void reportRefused(std::size_t before);
    void watchGroup(const std::string& address);

    InterfaceSockets sockets_;
    RequestBatch requests_;
    RequestChannel channel_;
    std::array<DatagramBuffer, kMostReceivedAtOnce> received_{};
    std::array<ReceiveSlot, kMostReceivedAtOnce> slots_{};
    Notes& notes_;
    std::vector<ReplyGate> gates_;      // one for each socket
    std::unique_ptr<GroupWatch> watch_; // none when requests go to a host
};

} // namespace vel::ctl
