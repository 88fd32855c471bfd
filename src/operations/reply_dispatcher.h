#pragma once

#include <cstddef>

#include "operations/address_change.h"
#include "operations/command_availability.h"
#include "operations/erase_reset.h"
#include "operations/operation_context.h"
#include "operations/programming_run.h"
#include "operations/short_datagram_notice.h"
#include "operations/target_selection.h"

namespace vel {

// `ProcessReply`: every received datagram, one at a time on the UI thread.
// Datagrams too short for the reply fields are dropped; replies to anything
// but the latest request are refused; replies from units other than the
// current target are only reported; the current target's replies are acted
// on by type.
class ReplyDispatcher {
public:
    ReplyDispatcher(OperationContext context, TargetSelection& selection, CommandAvailability& availability,
                    ProgrammingRun& run, EraseReset& erase, AddressChange& address, const MonotonicClock& clock)
        : context_(context), selection_(selection), availability_(availability), run_(run), erase_(erase),
          address_(address), shortDatagrams_(clock)
    {
    }

    void ProcessReply(const DatagramBuffer& receiveBuffer, std::size_t length);

private:
    void reportAndApply(const StatusReply& reply);

    OperationContext context_;
    TargetSelection& selection_;
    CommandAvailability& availability_;
    ProgrammingRun& run_;
    EraseReset& erase_;
    AddressChange& address_;
    ShortDatagramNotice shortDatagrams_;
};

} // namespace vel
