/*
 * Checks how a network interface is looked up and how a UDP endpoint uses the one it is given. The
 * lookup runs over a fixed table, where the results are known beforehand, and over the real host's
 * own list. The endpoint tests work on loopback addresses: one names an interface that must not
 * exist, the other sends a datagram from one endpoint to another on the same machine.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "net/network_interfaces.h"
#include "net/udp_endpoint.h"

namespace {

using vel::NetworkInterface;

TEST(FindInterface, NamesAnInterfaceByNameOrByOneOfItsAddresses)
{
    const std::vector<NetworkInterface> host{
        {.name = "eth0", .address = "192.168.7.2", .index = 2},
        {.name = "eth1", .address = "10.1.0.5", .index = 3},
        {.name = "eth1", .address = "10.2.0.5", .index = 3},
        // A name that reads as another entry's address: names are compared first.
        {.name = "10.1.0.5", .address = "172.16.0.1", .index = 4},
    };
    const struct {
        const char* choice;
        const char* address; // of the entry found; null for none
    } cases[] = {
        {"eth0", "192.168.7.2"},
        {"eth1", "10.1.0.5"},
        {"10.2.0.5", "10.2.0.5"},
        {"10.1.0.5", "172.16.0.1"},
        {"eth2", nullptr},
        {"10.9.9.9", nullptr},
        {"", nullptr},
        {"192.168.7", nullptr},
    };
    for (const auto& c : cases) {
        const auto found = vel::FindInterface(host, c.choice);
        if (c.address == nullptr) {
            EXPECT_FALSE(found) << c.choice;
        } else {
            ASSERT_TRUE(found) << c.choice;
            EXPECT_EQ(found->address, c.address) << c.choice;
        }
    }
}

TEST(ListIPv4Interfaces, HoldsThisHostsLoopback)
{
    const auto interfaces = vel::ListIPv4Interfaces();
    const auto loopback = vel::FindInterface(interfaces, "127.0.0.1");
    ASSERT_TRUE(loopback);
    EXPECT_TRUE(loopback->loopback);
    EXPECT_NE(loopback->index, 0u);
    EXPECT_EQ(vel::ResolveInterface(loopback->name).index, loopback->index);
}

TEST(UdpEndpointInterface, AnUnknownInterfaceFailsActivationWithItsName)
{
    vel::UdpEndpoint endpoint("127.0.13.1", 16388, 100, "no-such-if13");
    try {
        endpoint.activate();
        FAIL() << "activated";
    } catch (const vel::SocketError& error) {
        EXPECT_NE(std::string(error.what()).find("no-such-if13"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(endpoint.isActive());
}

TEST(UdpEndpointInterface, AUnicastAddressFollowsTheRoutingTableWithAnInterfaceChosen)
{
    // The receiver gets its port at a first send, to the discard port.
    vel::UdpEndpoint receiver("127.0.13.1", 9, 1000);
    // SendBuffer throws on an endpoint that is not active, so activation comes first.
    receiver.activate();
    const std::uint8_t hello = 0;
    receiver.SendBuffer(&hello, 1);

    vel::UdpEndpoint endpoint("127.0.13.1", receiver.localPort(), 100, "127.0.0.1");
    endpoint.activate();
    ASSERT_TRUE(endpoint.outgoingInterface());
    EXPECT_TRUE(endpoint.outgoingInterface()->loopback);

    const std::uint8_t request[] = {0x5A, 0xA5, 0, 0, 0, 1, 0};
    endpoint.SendBuffer(request, sizeof request);
    std::uint8_t received[16] = {};
    EXPECT_EQ(receiver.ReceiveBuffer(received, sizeof received), sizeof request);
}

} // namespace
