/*
 * Receives datagrams on a thread of its own and passes them to a callback through one reused
 * buffer. The callback runs on that thread, so the next receive waits for it; the longest such
 * wait is recorded. Stopping sets a flag and interrupts the endpoint, and destruction then joins
 * the thread.
 */
#include "net/receive_thread.h"

#include <chrono>
#include <exception>
#include <utility>

#include "diagnostics/diagnostics.h"

namespace vel {

TCRecvThread::TCRecvThread(UdpEndpoint& endpoint, Handoff handoff, ErrorReport reportError,
                           std::function<void()> onEnded)
    : endpoint_(endpoint), handoff_(std::move(handoff)), reportError_(std::move(reportError)),
      onEnded_(std::move(onEnded))
{
}

TCRecvThread::~TCRecvThread()
{
    Terminate();
    join();
}

void TCRecvThread::start()
{
    thread_ = std::thread([this] { Execute(); });
}

void TCRecvThread::Terminate()
{
    // Set before the interrupt, so that a receive it wakes finds the flag; the other way round the
    // loop could enter another receive.
    stopRequested_ = true;
    endpoint_.interrupt();
}

void TCRecvThread::join()
{
    if (thread_.joinable())
        thread_.join();
}

void TCRecvThread::Execute()
{
    Diagnose(DiagnosticArea::Net, [] { return "receive thread started"; });
    while (!stopRequested_) {
        // An error here must not leave the tool deaf: it is reported and the
        // loop goes on receiving.
        try {
            const std::size_t length = endpoint_.ReceiveBuffer(buffer_.data(), buffer_.size());
            // A length of 0 carries nothing to hand off, and what arrives after a stop request is
            // dropped.
            if (length != 0 && !stopRequested_)
                handOff(length);
        } catch (const std::exception& error) {
            Diagnose(DiagnosticArea::Net, [&] { return std::string("receive error: ") + error.what(); });
            reportError_(error.what());
        } catch (...) {
            Diagnose(DiagnosticArea::Net, [] { return "receive error: unknown error"; });
            reportError_("unknown error");
        }
    }
    Diagnose(DiagnosticArea::Net, [] { return "receive thread ended"; });
    // Set before the callback, which runs on this thread and so must not join it.
    ended_ = true;
    if (onEnded_)
        onEnded_();
}

void TCRecvThread::handOff(std::size_t length)
{
    const auto start = std::chrono::steady_clock::now();
    handoff_(buffer_, length);
    const std::int64_t waited = (std::chrono::steady_clock::now() - start) / std::chrono::nanoseconds(1);
    ++handedOff_;
    // Only this thread writes it, so a plain compare and store is enough.
    if (waited > longestHandoffNs_.load())
        longestHandoffNs_ = waited;
}

} // namespace vel
