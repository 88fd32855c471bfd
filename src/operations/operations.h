#pragma once

#include "operations/address_change.h"
#include "operations/capture.h"
#include "operations/erase_reset.h"
#include "operations/locate.h"
#include "operations/programming_run.h"
#include "operations/reply_dispatcher.h"

namespace vel {

// The window's commands and the reply dispatcher, wired to one context.
struct Operations {
    Operations(OperationContext context, FileChooser& chooser, const MonotonicClock& clock)
        : locate(context), capture(context), run(context, chooser), erase(context), address(context),
          dispatcher(context, run, erase, address, clock)
    {
    }

    LocateCommand locate;
    Capture capture;
    ProgrammingRun run;
    EraseReset erase;
    AddressChange address;
    ReplyDispatcher dispatcher;
};

} // namespace vel
