#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace vel {

// A send that the socket layer refused, or a destination that cannot be
// resolved.  The message is meant for the operator.
class SocketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A batch of datagrams that the socket layer refused part of: the first
// `sent()` of them left, the one after them was refused.
class BatchSendError : public SocketError {
public:
    BatchSendError(const std::string& message, std::size_t sent) : SocketError(message), sent_(sent) {}
    std::size_t sent() const { return sent_; }

private:
    std::size_t sent_;
};

// Where requests leave: one datagram per call, to the configured destination.
class DatagramSender {
public:
    virtual ~DatagramSender() = default;
    // Throws SocketError when the datagram cannot be sent.
    virtual void SendBuffer(const std::uint8_t* data, std::size_t count) = 0;
};

} // namespace vel
