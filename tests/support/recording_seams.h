#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "operations/file_chooser.h"
#include "recording_sender.h"
#include "ui/error_box.h"
#include "ui/question_box.h"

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

// Answers every question with `answer` and keeps the questions asked.
class ScriptedQuestionBox : public vel::QuestionBox {
public:
    bool confirm(const std::string& question) override
    {
        asked.push_back(question);
        return answer;
    }
    bool answer = true;
    std::vector<std::string> asked;
};
