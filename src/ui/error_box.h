#pragma once

#include <string>

namespace vel {

// The window's default error box, for an error raised in a button or timer
// handler.
class ErrorBox {
public:
    virtual ~ErrorBox() = default;
    virtual void showError(const std::string& message) = 0;
};

} // namespace vel
