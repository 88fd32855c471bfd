#include "session.h"

#include <algorithm>

#include "exit_code.h"
#include "interrupt_signals.h"
#include "protocol/wire.h"

namespace vel::ctl {
namespace {

// The longest wait for a datagram: a watcher's turn, and how soon a stop
// request is seen.
constexpr auto kLongestWait = std::chrono::milliseconds(100);
// Receives that give no time-out of their own; the loop always gives one.
constexpr int kDefaultReceiveMs = 1000;

PacketTrace* sessionTrace = nullptr;

int waitMs(TimePoint now, TimePoint until)
{
    if (until <= now)
        return 0;
    // Rounded up, so a wait never ends before its deadline.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    return static_cast<int>(ms.count());
}

} // namespace

void TraceSessionsTo(PacketTrace* trace)
{
    sessionTrace = trace;
}

Session::Session(const std::string& address)
    : endpoint_(address, wire::kPort, kDefaultReceiveMs), channel_(endpoint_)
{
    try {
        endpoint_.activate();
        endpoint_.traceTo(sessionTrace);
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
            if (const int signal = InterruptSignal())
                throw Failure(InterruptExit(signal), InterruptMessage(signal));
            exchanges.expire(now);
            if (watcher)
                watcher->turn(now);
            const auto next = exchanges.nextDeadline();
            if (!next)
                return;
            const TimePoint until = std::min(*next, now + kLongestWait);
            const std::size_t length = endpoint_.ReceiveBuffer(buffer.data(), buffer.size(), waitMs(now, until));
            now = Clock::now();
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
