#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "protocol/status_reply.h"

namespace vel {

// `TargetTable`: the last reply of every unit heard from, in the order in
// which units were first heard (not the sorted order of the target list).
// Records are never removed.  The table grows with the units on the network;
// the ID space bounds it at 65536 records.
class TargetTable {
public:
    // Index of the unit that a list text selects, or -1: the text is read with
    // HexToInt and its low 16 bits are compared with each record's ID; the
    // first match wins.  An empty text selects nothing.
    int FindTarget(std::string_view listText) const;
    int FindTarget(std::u16string_view listText) const;

    // Stores a reply of a unit heard for the first time as the newest record.
    void AddTarget(const StatusReply& reply) { records_.push_back(reply); }

    // Overwrites the record of the reply's unit; nothing changes if it has none.
    void UpdateTarget(const StatusReply& reply);

    std::size_t size() const { return records_.size(); }
    const StatusReply& record(std::size_t index) const { return records_[index]; }
    void clear() { records_.clear(); }

private:
    int findId(TargetId id) const;

    std::vector<StatusReply> records_;
};

} // namespace vel
