/*
 * Ends an unfinished exchange on the first evidence; later evidence changes nothing.
 */
#include "exchange/exchange.h"

#include <utility>

namespace vel::ctl {

void Exchange::interfere(Interference seen, TimePoint)
{
    if (!finished())
        interference_ = std::move(seen);
}

} // namespace vel::ctl
