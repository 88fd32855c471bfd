#pragma once

#include <pcap/pcap.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>

// A packet trace as libpcap reads it back: its link type and each frame's
// captured bytes and length on the wire.
struct TraceFrame {
    std::uint32_t length = 0;
    std::vector<std::uint8_t> bytes;
};

struct TraceFrames {
    int linkType = -1;
    std::vector<TraceFrame> frames;
};

inline TraceFrames ReadTraceFrames(const std::filesystem::path& path)
{
    char error[PCAP_ERRBUF_SIZE];
    pcap_t* file = pcap_open_offline(path.c_str(), error);
    if (file == nullptr)
        throw std::runtime_error(error);
    TraceFrames trace{pcap_datalink(file), {}};
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    while (pcap_next_ex(file, &header, &data) == 1)
        trace.frames.push_back({header->len, {data, data + header->caplen}});
    pcap_close(file);
    return trace;
}
