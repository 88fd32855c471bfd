#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "trace/traced_datagram.h"

namespace vel {

// A packet trace: every datagram recorded is written to a pcap file (link
// type IPv4, its IPv4 and UDP headers synthesised) that Wireshark, tshark and
// tcpdump read as it is.
//
// Recording only copies the datagram into a queue; a thread of the trace's
// own writes the queue out every 50 ms, so the sending and receiving threads
// never wait for the disk.  Any thread may record.  A datagram that finds
// the queue full is left out and counted, and the count is reported when the
// trace closes.  A write error is reported once, and the trace then records
// nothing more; the program goes on without it.  A trace given a size limit
// ends the same way, with one report, before a datagram would take the file
// past it.
class PacketTrace {
public:
    // Called with one line for the operator, on the trace's own thread or on
    // the thread that destroys the trace.
    using ErrorReport = std::function<void(const std::string& message)>;

    struct SizeLimit {
        std::uint64_t bytes;
        // The limit as the report names it.
        const char* text;
    };

    // Opens the file by the rules of OpenTraceFile.  Throws TraceError.
    static std::unique_ptr<PacketTrace> open(const std::filesystem::path& path, ErrorReport reportError,
                                             std::optional<SizeLimit> sizeLimit = std::nullopt);

    // Writes the trace to `file`, which it closes at the end; `name` names
    // the file in error reports.  Throws TraceError when the file header
    // cannot be set up.
    PacketTrace(std::FILE* file, std::string name, ErrorReport reportError,
                std::optional<SizeLimit> sizeLimit = std::nullopt);
    // Writes what is queued and closes the file.
    ~PacketTrace();
    PacketTrace(const PacketTrace&) = delete;
    PacketTrace& operator=(const PacketTrace&) = delete;

    // `length` bytes passed on the wire; `captured` of them are at `data`.
    void record(TraceEndpoint from, TraceEndpoint to, const std::uint8_t* data, std::size_t captured,
                std::size_t length);
    void record(TraceEndpoint from, TraceEndpoint to, const std::uint8_t* data, std::size_t length)
    {
        record(from, to, data, length, length);
    }

private:
    static constexpr std::size_t kQueueCapacity = 2048;

    void writeLoop();
    void writeBatch(const std::vector<TracedDatagram>& batch);
    void flush();
    void stop(const std::string& message);

    std::string name_;
    ErrorReport reportError_;
    struct Dumper;
    std::unique_ptr<Dumper> dumper_;
    std::optional<SizeLimit> sizeLimit_;
    std::uint64_t written_;            // of the writer thread
    std::uint16_t identification_ = 0; // of the writer thread
    std::atomic<bool> stopped_{false};

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<TracedDatagram> pending_;
    std::uint64_t leftOut_ = 0;
    bool closing_ = false;
    std::thread writer_;
};

} // namespace vel
