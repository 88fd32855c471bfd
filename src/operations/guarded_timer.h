#pragma once

#include <exception>
#include <functional>

#include "operations/error_box.h"
#include "operations/supervision_timer.h"

namespace vel {

// Passes everything to the real timer, and shows an error raised by a timer
// handler (a failed send, say) in the error box instead of letting it escape
// into the event loop.
class GuardedTimer : public SupervisionTimer {
public:
    GuardedTimer(SupervisionTimer& inner, ErrorBox& errorBox) : inner_(inner), errorBox_(errorBox) {}

    void stop() override { inner_.stop(); }
    void setInterval(int milliseconds) override { inner_.setInterval(milliseconds); }
    void start() override { inner_.start(); }
    bool isActive() const override { return inner_.isActive(); }
    void setHandler(std::function<void()> handler) override
    {
        inner_.setHandler([this, handler = std::move(handler)] {
            try {
                handler();
            } catch (const std::exception& error) {
                errorBox_.showError(error.what());
            }
        });
    }

private:
    SupervisionTimer& inner_;
    ErrorBox& errorBox_;
};

} // namespace vel
