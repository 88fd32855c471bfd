#include "exchange/session.h"

#include <algorithm>
#include <span>
#include <thread>
#include <utility>

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "process/interrupt_signals.h"
#include "protocol/address_text.h"
#include "protocol/hex.h"
#include "protocol/wire.h"
#include "vocabulary/exit_code.h"

namespace vel::ctl {
namespace {

// The longest wait for a datagram: a watcher's turn, and how soon a stop
// request is seen.
constexpr auto kLongestWait = std::chrono::milliseconds(100);
// Room for a thousand answers to one locate, which arrive at once.  The
// system counts a datagram's bookkeeping against the buffer: 832 bytes for
// a 20-byte answer on loopback, up to a few kilobytes with network drivers
// that give each packet a buffer of its own.
constexpr int kReceiveBufferBytes = 2 * 1024 * 1024;
// How often the group is read for other masters' requests.
constexpr auto kWatchEvery = std::chrono::milliseconds(10);
// With this many exchanges or more, replies arrive a few at a time, and a
// turn for each few costs more system calls and wake-ups than the replies
// themselves: a read then starts no sooner than kGatherFor after the
// previous one returned, unless that one filled every slot, so that the
// replies of about that long are read, judged and answered in one turn.  A
// unit's next request leaves up to kGatherFor (and the system's timer
// slack) later than it would; fewer exchanges are read as they come.
// Windows' timers tick every 1 to 15.6 ms, far too coarse for the pause:
// there every reply is read as it comes.
constexpr std::size_t kGatheredFrom = 256;
#ifdef _WIN32
constexpr bool kGathers = false;
#else
constexpr bool kGathers = true;
#endif
constexpr auto kGatherFor = std::chrono::microseconds(100);

#ifdef VEL_PACKET_TRACE
PacketTrace* sessionTrace = nullptr;
#endif

int waitMs(TimePoint now, TimePoint until)
{
    if (until <= now)
        return 0;
    // Rounded up, so a wait never ends before its deadline.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    return static_cast<int>(ms.count());
}

} // namespace

#ifdef VEL_PACKET_TRACE
void TraceSessionsTo(PacketTrace* trace) { sessionTrace = trace; }
#endif

Session::Session(const std::string& address, Notes& notes, std::vector<std::string> interfaces, bool allInterfaces)
    : sockets_(address, std::move(interfaces), allInterfaces), requests_(sockets_),
      channel_(requests_, RandomRequestNumber()), notes_(notes)
{
    for (std::size_t i = 0; i < slots_.size(); ++i)
        slots_[i] = {received_[i].data(), received_[i].size()};
    try {
        sockets_.activate();
    } catch (const SocketError& error) {
        throw Failure(ExitCode::Io, error.what());
    }
    gates_.resize(sockets_.count());
    for (std::size_t index = 0; index < sockets_.count(); ++index) {
        UdpEndpoint& endpoint = sockets_.endpoint(index);
#ifdef VEL_PACKET_TRACE
        endpoint.traceTo(sessionTrace);
#endif
        const int granted = endpoint.enlargeReceiveBuffer(kReceiveBufferBytes);
        if (granted < 2 * kReceiveBufferBytes)
            notes_.note("the receive buffer holds " + std::to_string(granted) + " bytes, not " +
                        std::to_string(2 * kReceiveBufferBytes) +
                        " (net.core.rmem_max): answers of many units to one locate may be lost");
    }
    watchGroup(address);
}

void Session::watchGroup(const std::string& address)
{
    const auto group = ParseAddressText(address);
    if (!group || (*group)[0] < 224 || (*group)[0] > 239)
        return;
    try {
        watch_ = std::make_unique<GroupWatch>(*group, sockets_);
    } catch (const SocketError& error) {
        notes_.note("cannot watch " + address + " for other masters' requests: " + error.what());
        return;
    }
    for (ReplyGate& gate : gates_)
        gate.readFirst(watch_.get());
}

std::optional<std::string> Session::ambiguity(TargetId unit) const
{
    std::vector<Ipv4Address> sources;
    for (const ReplyGate& gate : gates_) {
        for (const Ipv4Address& source : gate.sourcesOf(unit)) {
            if (std::find(sources.begin(), sources.end(), source) == sources.end())
                sources.push_back(source);
        }
    }
    if (sources.empty())
        return std::nullopt;
    std::string names;
    for (std::size_t i = 0; i < sources.size(); ++i)
        names += (i == 0 ? "" : i + 1 == sources.size() ? " and " : ", ") + AddressText(sources[i]);
    return "unit " + TargetKey(unit) + " is ambiguous: it answered the locate from " + names +
           "; a second source answers as this unit";
}

void Session::admitAlso(const Ipv4Address& address)
{
    for (ReplyGate& gate : gates_)
        gate.admitAlso(address);
}

void Session::reportIgnored(std::size_t foreign, std::size_t unmatched)
{
    if (foreign > 0 || unmatched > 0)
        notes_.note("ignored " + std::to_string(foreign) + " replies from other addresses and " +
                    std::to_string(unmatched) + " that answered no request");
}

void Session::reportRefused(std::size_t before)
{
    const SendRefusals& refusals = sockets_.refusals();
    if (refusals.count() > before)
        notes_.note("the network refused " + std::to_string(refusals.count() - before) +
                    " requests, which count as lost; the last: " + refusals.last());
}

void Session::run(ExchangeSet& exchanges, LoopWatcher* watcher)
{
    const std::size_t refusedBefore = sockets_.refusals().count();
    std::size_t foreign = 0;
    std::size_t unmatched = 0;
    try {
        exchanges.start(Clock::now());
        TimePoint now = Clock::now();
        TimePoint nextWatch = now;
        const bool gathers = kGathers && exchanges.size() >= kGatheredFrom;
        TimePoint gatherUntil = now;
#ifdef __linux__
        // The pause ends when it is due, not up to the default 50 us slack
        // later, which a thousand units would wait through every turn.
        if (gathers)
            ::prctl(PR_SET_TIMERSLACK, 1UL);
#endif
        for (;;) {
            if (const int signal = InterruptSignal())
                throw Failure(InterruptExit(signal), InterruptMessage(signal));
            exchanges.expire(now);
            if (watcher)
                watcher->turn(now);
            requests_.flush();
            const auto next = exchanges.nextDeadline();
            if (!next) {
                reportIgnored(foreign, unmatched);
                reportRefused(refusedBefore);
                return;
            }
            const TimePoint until = std::min(*next, now + kLongestWait);
            if (gathers && now < gatherUntil) {
                std::this_thread::sleep_until(std::min(gatherUntil, until));
                now = Clock::now();
            }
            // As many slots as exchanges: one unit's run reads one reply a
            // call and asks the system for no second.
            const std::size_t slots = std::clamp<std::size_t>(exchanges.size(), 1, slots_.size());
            const std::size_t count = sockets_.receive(std::span(slots_).first(slots), waitMs(now, until));
            now = Clock::now();
            gatherUntil = count < slots ? now + kGatherFor : now;
            const std::size_t socket = sockets_.lastArrival();
            for (std::size_t i = 0; i < count; ++i) {
                const ReceiveSlot& slot = slots_[i];
                // Too short to hold the reply fields: nothing it could answer.
                if (slot.stored < wire::kReplyFieldsLength) {
                    if (slot.stored > 0)
                        ++unmatched;
                    continue;
                }
                const StatusReply reply = StatusReply::fromDatagram(received_[i], slot.stored);
                switch (gates_[socket].pass(exchanges, reply, slot.sender, sockets_.lastDestination(socket), now)) {
                case Delivery::Answer:
                case Delivery::SecondSource: break;
                case Delivery::ForeignSender: ++foreign; break;
                case Delivery::Unmatched:
                    ++unmatched;
                    if (watcher)
                        watcher->unmatched(reply);
                    break;
                }
            }
            if (watch_ && now >= nextWatch) {
                watch_->read(exchanges, now);
                nextWatch = now + kWatchEvery;
            }
        }
    } catch (const SocketError& error) {
        throw Failure(ExitCode::Io, error.what());
    }
}

} // namespace vel::ctl
