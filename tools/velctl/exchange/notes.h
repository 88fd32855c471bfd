#pragma once

#include <string_view>

namespace vel::ctl {

// Where remarks on how the exchanges went are said (a receive buffer smaller
// than asked for, replies ignored, requests refused); Output shows them
// with -v.
class Notes {
public:
    virtual ~Notes() = default;
    virtual void note(std::string_view text) = 0;
};

} // namespace vel::ctl
