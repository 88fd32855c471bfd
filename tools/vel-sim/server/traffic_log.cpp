/*
 * Writes a request or reply as one stderr line built from several prints: direction and endpoint
 * first, then the datagram in hex. A reply also shows its delay before the hex and its faults
 * after it.
 */
#include "server/traffic_log.h"

#include "options/option_values.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace vel::sim {
namespace {

void printHex(std::span<const std::uint8_t> datagram)
{
    for (std::uint8_t byte : datagram)
        std::fprintf(stderr, "%02X", byte);
}

std::string faultNames(std::uint8_t faults)
{
    constexpr std::pair<std::uint8_t, const char*> kNames[] = {
        {fault_tag::kLate, "late"},
        {fault_tag::kDuplicate, "duplicate"},
        {fault_tag::kWrongSequence, "wrong-seq"},
        {fault_tag::kReordered, "reordered"},
        {fault_tag::kRecordError, "record-error"},
        {fault_tag::kGarbage, "garbage"},
        {fault_tag::kNotStored, "not-stored"},
        {fault_tag::kQueueFull, "queue-full"},
    };
    std::string names;
    // Names follow the table's order, joined by commas: kLate with kGarbage gives "
    // [late,garbage]", and no known bit gives an empty string, so the line ends right after the
    // hex.
    for (const auto& [bit, name] : kNames)
        if (faults & bit)
            names += std::string(names.empty() ? " [" : ",") + name;
    return names.empty() ? names : names + "]";
}

} // namespace

void logRequest(std::span<const std::uint8_t> datagram, const Arrival& arrival)
{
    std::fprintf(stderr, "vel-sim: recv %s%s ", formatEndpoint(arrival.source).c_str(),
                 arrival.multicast ? " multicast" : "");
    printHex(datagram);
    std::fputc('\n', stderr);
}

void logReply(const Reply& reply, bool sent)
{
    // A double, so that fractions survive: 1500 us prints as +1.500ms.
    const double delayMs = std::chrono::duration<double, std::milli>(reply.delay).count();
    std::fprintf(stderr, "vel-sim: %s %s +%.3fms ", sent ? "send" : "drop", formatEndpoint(reply.to).c_str(), delayMs);
    printHex(reply.datagram());
    std::fprintf(stderr, "%s\n", faultNames(reply.faults).c_str());
}

} // namespace vel::sim
