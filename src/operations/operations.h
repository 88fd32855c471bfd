/*
 * Builds the operations and hands each the ones it calls, so that a click or a reply handled by
 * one reaches the same run, selection and availability rules as the others.
 */
#pragma once

#include "operations/address_box.h"
#include "operations/address_change.h"
#include "operations/capture.h"
#include "operations/command_availability.h"
#include "operations/erase_reset.h"
#include "operations/locate.h"
#include "operations/programming_run.h"
#include "operations/reply_dispatcher.h"
#include "operations/target_selection.h"

namespace vel {

// The window's commands, the rules that switch them, and the reply
// dispatcher, wired to one context.
struct Operations {
    Operations(OperationContext context, FileChooser& chooser, const MonotonicClock& clock)
        : addressBox(context), availability(context, addressBox), selection(context, availability), locate(context),
          run(context, chooser, availability, selection), capture(context, run),
          erase(context, availability, selection, run), address(context, addressBox, selection),
          dispatcher(context, selection, availability, run, erase, address, clock)
    {
    }

    // Members are constructed in this order, whatever the initializer list says: run takes
    // availability and selection, so both stand above it. A copied Operations would have an erase
    // still referring to the original's run.
    AddressBox addressBox;
    CommandAvailability availability;
    TargetSelection selection;
    LocateCommand locate;
    ProgrammingRun run;
    Capture capture;
    EraseReset erase;
    AddressChange address;
    ReplyDispatcher dispatcher;
};

} // namespace vel
