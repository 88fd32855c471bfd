#pragma once

#include <cstddef>
#include <string>

#include "hex_text.h"
#include "protocol/control_request.h"

// The first `length` bytes of a request as upper-case hex, for comparison with
// golden strings written from the request layout.
inline std::string SentBytes(const vel::RequestBuffer& request, std::size_t length)
{
    return vel::test::hexOf({request.data(), length});
}
