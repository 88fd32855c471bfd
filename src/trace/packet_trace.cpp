#include "trace/packet_trace.h"

#include <pcap/pcap.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "trace/ipv4_udp_headers.h"
#include "trace/trace_file.h"

namespace vel {
namespace {

constexpr auto kWriteInterval = std::chrono::milliseconds(50);
constexpr int kSnapshotLength = 65535;
// pcap's file header, and the record header before each datagram.
constexpr std::uint64_t kFileHeaderLength = 24;
constexpr std::uint64_t kRecordHeaderLength = 16;

} // namespace

// libpcap's handles: a "dead" capture that only names the link type, and
// the writer on the file.
struct PacketTrace::Dumper {
    pcap_t* capture = nullptr;
    pcap_dumper_t* dumper = nullptr;

    ~Dumper()
    {
        if (dumper != nullptr)
            pcap_dump_close(dumper);
        if (capture != nullptr)
            pcap_close(capture);
    }
};

std::unique_ptr<PacketTrace> PacketTrace::open(const std::filesystem::path& path, ErrorReport reportError,
                                               std::optional<SizeLimit> sizeLimit)
{
    return std::make_unique<PacketTrace>(OpenTraceFile(path), path.string(), std::move(reportError), sizeLimit);
}

PacketTrace::PacketTrace(std::FILE* file, std::string name, ErrorReport reportError, std::optional<SizeLimit> sizeLimit)
    : name_(std::move(name)), reportError_(std::move(reportError)), dumper_(std::make_unique<Dumper>()),
      sizeLimit_(sizeLimit), written_(kFileHeaderLength)
{
    dumper_->capture = pcap_open_dead(DLT_IPV4, kSnapshotLength);
    if (dumper_->capture != nullptr)
        dumper_->dumper = pcap_dump_fopen(dumper_->capture, file);
    if (dumper_->dumper == nullptr) {
        std::fclose(file);
        throw TraceError("cannot write the trace " + name_ + ": libpcap refused it");
    }
    pending_.reserve(kQueueCapacity);
    writer_ = std::thread([this] { writeLoop(); });
}

PacketTrace::~PacketTrace()
{
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_one();
    writer_.join();
    if (leftOut_ != 0 && !stopped_)
        reportError_("Packet trace " + name_ + ": " + std::to_string(leftOut_) +
                     " datagrams left out, the disk did not keep up");
}

void PacketTrace::record(TraceEndpoint from, TraceEndpoint to, const std::uint8_t* data, std::size_t captured,
                         std::size_t length)
{
    if (stopped_.load(std::memory_order_relaxed))
        return;
    timeval now{};
    ::gettimeofday(&now, nullptr);
    bool wakeWriter = false;
    {
        const std::lock_guard lock(mutex_);
        if (pending_.size() == kQueueCapacity) {
            ++leftOut_;
            return;
        }
        TracedDatagram& datagram = pending_.emplace_back();
        datagram.seconds = now.tv_sec;
        datagram.microseconds = static_cast<std::int32_t>(now.tv_usec);
        datagram.from = from;
        datagram.to = to;
        datagram.length = static_cast<std::uint16_t>(length);
        datagram.captured = static_cast<std::uint16_t>(std::min({captured, length, kTraceCapture}));
        std::copy_n(data, datagram.captured, datagram.bytes.begin());
        wakeWriter = pending_.size() == kQueueCapacity / 2;
    }
    if (wakeWriter)
        wake_.notify_one();
}

void PacketTrace::writeLoop()
{
    std::vector<TracedDatagram> batch;
    batch.reserve(kQueueCapacity);
    std::unique_lock lock(mutex_);
    for (bool last = false; !last;) {
        wake_.wait_for(lock, kWriteInterval, [this] { return closing_ || pending_.size() >= kQueueCapacity / 2; });
        last = closing_;
        batch.swap(pending_);
        lock.unlock();
        if (!batch.empty() && !stopped_)
            writeBatch(batch);
        batch.clear();
        lock.lock();
    }
}

void PacketTrace::writeBatch(const std::vector<TracedDatagram>& batch)
{
    std::array<std::uint8_t, kIpv4UdpHeaderLength + kTraceCapture> frame{};
    for (const TracedDatagram& datagram : batch) {
        const auto headers = Ipv4UdpHeaders(datagram, identification_++);
        std::copy(headers.begin(), headers.end(), frame.begin());
        std::copy_n(datagram.bytes.begin(), datagram.captured, frame.begin() + kIpv4UdpHeaderLength);
        pcap_pkthdr header{};
        header.ts.tv_sec = static_cast<decltype(header.ts.tv_sec)>(datagram.seconds);
        header.ts.tv_usec = datagram.microseconds;
        header.caplen = static_cast<bpf_u_int32>(kIpv4UdpHeaderLength + datagram.captured);
        header.len = static_cast<bpf_u_int32>(kIpv4UdpHeaderLength + datagram.length);
        written_ += kRecordHeaderLength + header.caplen;
        if (sizeLimit_ && written_ > sizeLimit_->bytes) {
            flush();
            if (!stopped_)
                stop("Packet trace stopped: " + name_ + " reached its size limit of " + sizeLimit_->text);
            return;
        }
        pcap_dump(reinterpret_cast<u_char*>(dumper_->dumper), &header, frame.data());
    }
    // Flushed at every batch, so a trace is complete up to the last 50 ms
    // even when the program is killed.
    flush();
}

// A write that failed while the batch filled the buffer leaves only the
// stream's error flag: the flush itself may then find nothing to write.
void PacketTrace::flush()
{
    if (pcap_dump_flush(dumper_->dumper) != 0 || std::ferror(pcap_dump_file(dumper_->dumper)) != 0)
        stop("Packet trace stopped: cannot write " + name_ + ": " + std::strerror(errno));
}

void PacketTrace::stop(const std::string& message)
{
    stopped_ = true;
    reportError_(message);
}

} // namespace vel
