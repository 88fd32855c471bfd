#pragma once

#include <functional>
#include <string>

namespace vel {

// The window's default error box, for an error raised in a button or timer
// handler.
class ErrorBox {
public:
    virtual ~ErrorBox() = default;
    virtual void showError(const std::string& message) = 0;
};

// An error box that first hands each text to `note`, then shows it in
// `shown`.
class NotingErrorBox : public ErrorBox {
public:
    NotingErrorBox(ErrorBox& shown, std::function<void(const std::string&)> note)
        : shown_(shown), note_(std::move(note))
    {
    }
    void showError(const std::string& message) override
    {
        note_(message);
        shown_.showError(message);
    }

private:
    ErrorBox& shown_;
    std::function<void(const std::string&)> note_;
};

} // namespace vel
