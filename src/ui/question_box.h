#pragma once

#include <QMessageBox>

#include <functional>
#include <optional>
#include <string>

namespace vel {

// A question about a step that cannot be undone.  Its text is read when the
// question is shown and again while it stays open, so what it says follows
// the state it asks about; no text means the question no longer applies,
// and it is withdrawn.
struct Question {
    std::function<std::optional<std::string>()> text;
    // The answer that goes ahead, and the default one (Enter and Esc), which
    // does not.
    QMessageBox::StandardButton goAhead;
    QMessageBox::StandardButton defaultButton;
};

// Asks the operator to confirm a step that cannot be undone.
class QuestionBox {
public:
    virtual ~QuestionBox() = default;
    // True when the operator goes ahead; false for the default answer, or
    // when the question was withdrawn before it was answered.
    virtual bool confirm(const Question& question) = 0;
};

} // namespace vel
