#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "file_writer/background_file_writer.h"
#include "trace/traced_datagram.h"

namespace vel {

// A packet trace: every datagram recorded is written to a pcap file (link
// type IPv4, its IPv4 and UDP headers synthesised) that Wireshark, tshark and
// tcpdump read as it is.
//
// Recording only copies the datagram into the queue of a background file
// writer, which writes it out within 50 ms, so the sending and receiving
// threads never wait for the disk.  Any thread may record.  A datagram that
// finds the queue full is left out and counted, and the count is reported
// when the trace closes.  A write error is reported once, and the trace then
// records nothing more; the program goes on without it.  A trace given a
// size limit ends the same way, with one report, before a datagram would
// take the file past it.
class PacketTrace {
public:
    // Called with one line for the operator, on the trace's own thread or on
    // the thread that destroys the trace.
    using ErrorReport = std::function<void(const std::string& message)>;

    using SizeLimit = FileSizeLimit;

    // Opens the file by the rules of OpenTraceFile.  Throws TraceError.
    static std::unique_ptr<PacketTrace> open(const std::filesystem::path& path, ErrorReport reportError,
                                             std::optional<SizeLimit> sizeLimit = std::nullopt);

    // Writes the trace to the file open on `fd`, which it closes at the end;
    // `name` names the file in error reports.
    PacketTrace(int fd, std::string name, ErrorReport reportError, std::optional<SizeLimit> sizeLimit = std::nullopt);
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
    void stopped(BackgroundFileWriter::StopCause cause, const std::string& reason);

    const int fd_;
    const std::string name_;
    const ErrorReport reportError_;
    const std::optional<SizeLimit> sizeLimit_;
    std::uint16_t identification_ = 0; // guarded by the writer's queue
    std::unique_ptr<BackgroundFileWriter> writer_;
};

} // namespace vel
