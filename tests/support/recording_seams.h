#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/datagram_sender.h"
#include "operations/file_chooser.h"
#include "ui/error_box.h"

// Keeps every datagram sent, as upper-case hex; can be told to fail.
class RecordingSender : public vel::DatagramSender {
public:
    void SendBuffer(const std::uint8_t* data, std::size_t count) override
    {
        if (failWith)
            throw vel::SocketError(*failWith);
        static constexpr char digits[] = "0123456789ABCDEF";
        std::string hex;
        for (std::size_t i = 0; i < count; ++i) {
            hex += digits[data[i] >> 4];
            hex += digits[data[i] & 0x0F];
        }
        sent.push_back(hex);
    }

    std::vector<std::string> sent;
    std::optional<std::string> failWith;
};

// Answers the file dialog with whatever the test put in `next`.
class ScriptedFileChooser : public vel::FileChooser {
public:
    std::optional<std::string> chooseFirmwareFile() override { return next; }
    std::optional<std::string> next;
};

class RecordingErrorBox : public vel::ErrorBox {
public:
    void showError(const std::string& message) override { messages.push_back(message); }
    std::vector<std::string> messages;
};
