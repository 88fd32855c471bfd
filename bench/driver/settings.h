#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/wire.h"

namespace vel::bench {

// Sizes and repetitions of one bench run.
struct Settings {
    int repetitions = 5;
    // The file programmed by the window and by velctl (1 MiB: 43,691 records).
    std::size_t fileBytes = 1 << 20;
    // The file of the 1 ms reply delay comparison, kept small because every
    // record then waits a millisecond.
    std::size_t delayedFileBytes = 64 << 10;
    // velctl's peak memory with this file against its peak with fileBytes.
    std::size_t largeFileBytes = std::size_t{100} << 20;
    // Exchanges of each stop-and-wait limit: as many as the file's records.
    std::uint64_t exchanges = 43691;
    std::uint64_t burstRequests = 320000;
    // Enough for the log's repaints a second to be counted.
    int logLines = 300000;
    // The rows to measure by number (4 includes 4t and 4m, 5 includes 5m,
    // 7 is 7a-7c); empty: every row.
    std::vector<int> rows;

    bool measures(int row) const { return rows.empty() || std::find(rows.begin(), rows.end(), row) != rows.end(); }

    static Settings quick()
    {
        return {.repetitions = 1,
                .fileBytes = 64 << 10,
                .delayedFileBytes = 4 << 10,
                .largeFileBytes = 8 << 20,
                .exchanges = 2731,
                .burstRequests = 32000,
                .logLines = 30000,
                .rows = {}};
    }
    static std::uint64_t records(std::size_t bytes) { return (bytes + wire::kRecordSize - 1) / wire::kRecordSize; }
};

} // namespace vel::bench
