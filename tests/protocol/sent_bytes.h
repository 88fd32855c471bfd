#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "protocol/control_request.h"

// The first `length` bytes of a request as upper-case hex, for comparison with
// golden strings written from the request layout.
inline std::string SentBytes(const vel::RequestBuffer& request, std::size_t length)
{
    std::string text;
    char pair[3];
    for (std::size_t i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02X", request[i]);
        text += pair;
    }
    return text;
}
