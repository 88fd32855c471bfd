/*
 * Drives a set of exchanges from one loop on one thread: time out what is due, give the watcher
 * its turn, wait for a datagram, deliver it. The loop ends when no exchange has a deadline left.
 * Socket errors leave here as Failure with the Io exit code.
 */
#include "session.h"

#include <algorithm>

#include "exit_code.h"

namespace vel::ctl {
namespace {

constexpr auto kWatcherTurn = std::chrono::milliseconds(100);

// A deadline already passed gives 0, not a negative wait; 2.1 ms left gives 3.
int waitMs(TimePoint now, TimePoint until)
{
    if (until <= now)
        return 0;
    // Rounded up, so a wait never ends before its deadline.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    return static_cast<int>(ms.count());
}

} // namespace

Session::Session(const CommonOptions& common)
    : sockets_(common.address, common.interfaces, common.allInterfaces), channel_(sockets_)
{
    try {
        sockets_.activate();
    } catch (const SocketError& error) {
        throw Failure(ExitCode::Io, error.what());
    }
}

void Session::run(ExchangeSet& exchanges, LoopWatcher* watcher)
{
    DatagramBuffer buffer{};
    try {
        exchanges.start(Clock::now());
        TimePoint now = Clock::now();
        for (;;) {
            // Comes before the next deadline is read, so the new deadline of a resend counts in
            // this turn's wait.
            exchanges.expire(now);
            if (watcher)
                watcher->turn(now);
            const auto next = exchanges.nextDeadline();
            if (!next)
                return;
            // With a watcher and the next deadline 250 ms away, the wait is cut to 100 ms.
            const TimePoint until = watcher ? std::min(*next, now + kWatcherTurn) : *next;
            const std::size_t length = sockets_.receive(buffer.data(), buffer.size(), waitMs(now, until));
            now = Clock::now();
            // Nothing arrived in time; the next turn expires what is due, using the time just
            // read.
            if (length == 0)
                continue;
            const StatusReply reply = StatusReply::fromDatagram(buffer, length);
            if (!exchanges.deliver(reply, now) && watcher)
                watcher->unmatched(reply);
        }
    } catch (const SocketError& error) {
        throw Failure(ExitCode::Io, error.what());
    }
}

} // namespace vel::ctl
