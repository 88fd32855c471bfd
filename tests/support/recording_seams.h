#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "operations/file_chooser.h"
#include "recording_sender.h"
#include "ui/error_box.h"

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
