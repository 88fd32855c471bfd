/*
 * Finds units by a linear search over the stored replies, reading the ID out of each reply, so no
 * separate key has to be kept in step.
 */
#include "protocol/target_table.h"

#include "protocol/hex.h"

namespace vel {

int TargetTable::findId(TargetId id) const
{
    for (std::size_t i = 0; i < records_.size(); ++i) {
        if (records_[i].targetId() == id)
            return static_cast<int>(i);
    }
    return -1;
}

int TargetTable::FindTarget(std::string_view listText) const
{
    return listText.empty() ? -1 : findId(KeyBytes(HexToInt(listText)));
}

int TargetTable::FindTarget(std::u16string_view listText) const
{
    return listText.empty() ? -1 : findId(KeyBytes(HexToInt(listText)));
}

void TargetTable::UpdateTarget(const StatusReply& reply)
{
    const int index = findId(reply.targetId());
    // The record is replaced in place, so the indexes of all units stay as they were.
    if (index >= 0)
        records_[static_cast<std::size_t>(index)] = reply;
}

} // namespace vel
