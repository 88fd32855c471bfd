#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>
#include <regex>
#include <thread>

#include "loopback_pair.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int kNeverMs = 600'000; // longer than the test's time-out

Bytes pattern(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return bytes;
}

// The receive thread's call (the endpoint's own time-out) and velctl's (a
// time-out for the call) read through different paths of the socket layer.
enum class Receive { EndpointTimeout, CallTimeout };

std::size_t receive(vel::UdpEndpoint& endpoint, Receive how, std::uint8_t* buffer, std::size_t size)
{
    return how == Receive::EndpointTimeout ? endpoint.ReceiveBuffer(buffer, size)
                                           : endpoint.ReceiveBuffer(buffer, size, kNeverMs);
}

void PrintTo(Receive how, std::ostream* out)
{
    *out << (how == Receive::EndpointTimeout ? "the endpoint's time-out" : "the call's time-out");
}

class DatagramSizes : public ::testing::TestWithParam<Receive> {};

// A datagram overwrites only as many bytes as it has; a longer one than the
// buffer (POSIX: MSG_TRUNC, Winsock: WSAEMSGSIZE) is cut to the buffer; an
// empty one reads as 0 and is gone.
TEST_P(DatagramSizes, EachIsStoredUpToTheBufferAndLeavesTheRestAsItWas)
{
    LoopbackPair pair(kNeverMs);
    for (const std::size_t size : {1u, 19u, 256u, 257u, 1500u, 0u}) {
        std::array<std::uint8_t, 256> buffer;
        buffer.fill(0xEE);
        const Bytes sent = pattern(size);
        pair.send(sent);
        const std::size_t length = receive(pair.endpoint, GetParam(), buffer.data(), buffer.size());
        const std::size_t stored = std::min<std::size_t>(size, buffer.size());
        ASSERT_EQ(length, stored) << size;
        EXPECT_TRUE(std::equal(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(stored), buffer.begin()))
            << size;
        EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(stored), buffer.end(), [](std::uint8_t b) {
            return b == 0xEE;
        })) << size;
    }
    // After the empty datagram the next one is read, not a rest of an earlier one.
    std::array<std::uint8_t, 256> buffer{};
    pair.send({1, 2, 3});
    EXPECT_EQ(receive(pair.endpoint, GetParam(), buffer.data(), buffer.size()), 3u);
}

INSTANTIATE_TEST_SUITE_P(UdpEndpoint, DatagramSizes, ::testing::Values(Receive::EndpointTimeout, Receive::CallTimeout),
                         [](const auto& info) {
                             return info.param == Receive::EndpointTimeout ? "EndpointTimeout" : "CallTimeout";
                         });

// A call's own time-out ends its wait (0: no wait), whatever the endpoint's.
TEST(UdpEndpoint, ACallsTimeOutEndsItsWait)
{
    LoopbackPair pair(kNeverMs);
    std::array<std::uint8_t, 256> buffer{};
    EXPECT_EQ(pair.endpoint.ReceiveBuffer(buffer.data(), buffer.size(), 0), 0u);
    EXPECT_EQ(pair.endpoint.ReceiveBuffer(buffer.data(), buffer.size(), 1), 0u);
}

// A read that found its datagram already there, then one that waits: the
// second waits for a datagram of its own up to its time-out, and the one
// after it reads the next datagram sent.
TEST(UdpEndpoint, AWaitAfterAReadThatEndedAtOnceKeepsItsTimeOut)
{
    LoopbackPair pair(kNeverMs);
    std::array<std::uint8_t, 256> buffer{};
    pair.send({1, 2, 3});
    ASSERT_EQ(pair.endpoint.ReceiveBuffer(buffer.data(), buffer.size(), kNeverMs), 3u);
    auto waited =
        std::async(std::launch::async, [&] { return pair.endpoint.ReceiveBuffer(buffer.data(), buffer.size(), 50); });
    ASSERT_EQ(waited.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(waited.get(), 0u);
    pair.send({4, 5, 6, 7});
    ASSERT_EQ(pair.endpoint.ReceiveBuffer(buffer.data(), buffer.size(), kNeverMs), 4u);
    EXPECT_EQ(buffer[0], 4);
}

TEST(UdpEndpoint, InterruptEndsTheCurrentAndEveryLaterWait)
{
    LoopbackPair pair(kNeverMs);
    std::array<std::uint8_t, 256> buffer{};
    std::thread stopper([&] { pair.endpoint.interrupt(); });
    EXPECT_EQ(pair.endpoint.ReceiveBuffer(buffer.data(), buffer.size()), 0u);
    stopper.join();
    pair.send({1, 2, 3});
    EXPECT_EQ(pair.endpoint.ReceiveBuffer(buffer.data(), buffer.size()), 0u);
}

// Broadcast is off, so the system refuses a send to the broadcast address of
// 127.0.0.0/8; its text of the error (POSIX: strerror, Winsock:
// FormatMessage) stands between the error's number and what was being done.
TEST(UdpEndpoint, ASendToABroadcastAddressIsRefusedWithTheSystemsText)
{
    vel::UdpEndpoint endpoint("127.255.255.255", 16388, kNeverMs);
    endpoint.activate();
    const std::uint8_t datagram[] = {0x5A, 0xA5};
    try {
        endpoint.SendBuffer(datagram, sizeof datagram);
        FAIL() << "the send was not refused";
    } catch (const vel::SocketError& error) {
        const std::string text = error.what();
        EXPECT_TRUE(
            std::regex_match(text, std::regex(R"(Socket error # \d+: \w.*\w \(sending to 127\.255\.255\.255:16388\))")))
            << text;
        EXPECT_EQ(text.find("unknown error"), std::string::npos) << text;
    }
}

TEST(UdpEndpoint, BeforeActivationNothingIsSentOrReceived)
{
    vel::UdpEndpoint endpoint(LoopbackPair::kAddress, 16388, kNeverMs);
    std::array<std::uint8_t, 256> buffer{};
    EXPECT_THROW(endpoint.SendBuffer(buffer.data(), 1), vel::SocketError);
    EXPECT_EQ(endpoint.ReceiveBuffer(buffer.data(), buffer.size()), 0u);
    EXPECT_EQ(endpoint.localPort(), 0);
}

} // namespace
