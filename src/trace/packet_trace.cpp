/*
 * Records datagrams to a pcap file through a background writer. The constructor queues the file
 * header ahead of any frame; record() then stamps and copies each datagram and formats it straight
 * into the writer's queue. If the writer stops, it calls back into stopped(), which tells the
 * operator why. The destructor takes the writer down before it closes the descriptor.
 */
#include "trace/packet_trace.h"

#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "trace/ipv4_udp_headers.h"
#include "trace/trace_file.h"

namespace vel {
namespace {

constexpr auto kWriteInterval = std::chrono::milliseconds(50);

// The pcap file format: a file header, then each datagram behind a record
// header, every field in the writer's byte order (which the magic number
// tells a reader), time stamps in microseconds.
constexpr std::uint32_t kPcapMagic = 0xA1B2C3D4;
constexpr std::uint16_t kPcapVersionMajor = 2;
constexpr std::uint16_t kPcapVersionMinor = 4;
constexpr std::uint32_t kSnapshotLength = 65535;
// LINKTYPE_IPV4: each frame starts with its IPv4 header.
constexpr std::uint32_t kLinkTypeIpv4 = 228;
constexpr std::size_t kRecordHeaderLength = 16;
// Room for this many of the longest datagrams kept.
constexpr std::size_t kQueueCapacity = 2048 * (kRecordHeaderLength + kIpv4UdpHeaderLength + kTraceCapture);

// Copies the value as it lies in memory, so the argument's type fixes the width of the field;
// callers must pass exactly the type the format asks for.
template <typename Value> void appendValue(std::string& out, Value value)
{
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.append(bytes, sizeof value);
}

// The fields add up to 24 bytes; each is appended on its own, so no struct padding can slip in.
std::string FileHeader()
{
    std::string header;
    appendValue(header, kPcapMagic);
    appendValue(header, kPcapVersionMajor);
    appendValue(header, kPcapVersionMinor);
    appendValue(header, std::int32_t{0});  // time zone: UTC
    appendValue(header, std::uint32_t{0}); // accuracy of the time stamps
    appendValue(header, kSnapshotLength);
    appendValue(header, kLinkTypeIpv4);
    return header;
}

// Writes two lengths, the bytes kept and the bytes on the wire, both including the 28 synthesised
// header bytes. If 100 of 300 payload bytes were kept, they are 128 and 328.
void appendFrame(std::string& out, const TracedDatagram& datagram, std::uint16_t identification)
{
    const std::uint32_t captured = kIpv4UdpHeaderLength + datagram.captured;
    appendValue(out, static_cast<std::uint32_t>(datagram.seconds));
    appendValue(out, static_cast<std::uint32_t>(datagram.microseconds));
    appendValue(out, captured);
    appendValue(out, static_cast<std::uint32_t>(kIpv4UdpHeaderLength + datagram.length));
    const auto headers = Ipv4UdpHeaders(datagram, identification);
    out.append(reinterpret_cast<const char*>(headers.data()), headers.size());
    out.append(reinterpret_cast<const char*>(datagram.bytes.data()), datagram.captured);
}

} // namespace

std::unique_ptr<PacketTrace> PacketTrace::open(const std::filesystem::path& path, ErrorReport reportError,
                                               std::optional<SizeLimit> sizeLimit)
{
    // If OpenTraceFile throws, no trace object exists and reportError is not called.
    return std::make_unique<PacketTrace>(OpenTraceFile(path), path.string(), std::move(reportError), sizeLimit);
}

// The writer is created last because its callback uses name_, reportError_ and sizeLimit_; they
// are declared before it and so are ready by then.
PacketTrace::PacketTrace(int fd, std::string name, ErrorReport reportError, std::optional<SizeLimit> sizeLimit)
    : fd_(fd), name_(std::move(name)), reportError_(std::move(reportError)), sizeLimit_(sizeLimit),
      writer_(std::make_unique<BackgroundFileWriter>(
          fd, BackgroundFileWriter::Settings{kWriteInterval, kQueueCapacity, sizeLimit, {}},
          [this](BackgroundFileWriter::StopCause cause, const std::string& reason) { stopped(cause, reason); }))
{
    writer_->append(FileHeader());
}

PacketTrace::~PacketTrace()
{
    // The counters are read after the flush but before reset() destroys their owner. The
    // descriptor stays open until the writer that uses it is gone.
    writer_->flush();
    const std::uint64_t leftOut = writer_->leftOut();
    const bool stopped = writer_->stopped();
    writer_.reset();
    ::close(fd_);
    // After a stop the operator has already been told by stopped(), so no second report follows.
    if (leftOut != 0 && !stopped)
        reportError_("Packet trace " + name_ + ": " + std::to_string(leftOut) +
                     " datagrams left out, the disk did not keep up");
}

void PacketTrace::record(TraceEndpoint from, TraceEndpoint to, const std::uint8_t* data, std::size_t captured,
                         std::size_t length)
{
    if (writer_->stopped())
        return;
    // The time is taken on the calling thread, so a wait for the queue does not shift the time
    // stamp.
    timeval now{};
    ::gettimeofday(&now, nullptr);
    TracedDatagram datagram;
    datagram.seconds = now.tv_sec;
    datagram.microseconds = static_cast<std::int32_t>(now.tv_usec);
    datagram.from = from;
    datagram.to = to;
    datagram.length = static_cast<std::uint16_t>(length);
    // Bounded by the bytes at `data`, the length on the wire and the room in the buffer; the
    // minimum is taken before narrowing to 16 bits.
    datagram.captured = static_cast<std::uint16_t>(std::min({captured, length, kTraceCapture}));
    std::copy_n(data, datagram.captured, datagram.bytes.begin());
    // The number is used and advanced inside the callback, where the queue guards it against other
    // recording threads. It wraps from 65535 to 0.
    writer_->append([&](std::string& queue) { appendFrame(queue, datagram, identification_++); });
}

void PacketTrace::stopped(BackgroundFileWriter::StopCause cause, const std::string& reason)
{
    // The other branch reads sizeLimit_, so that cause may arise only in a trace given a limit.
    if (cause == BackgroundFileWriter::StopCause::WriteError)
        reportError_("Packet trace stopped: cannot write " + name_ + ": " + reason);
    else
        reportError_("Packet trace stopped: " + name_ + " reached its size limit of " + sizeLimit_->text);
}

} // namespace vel
