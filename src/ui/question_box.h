#pragma once

#include <string>

namespace vel {

// Asks the operator to confirm a step that cannot be undone.
class QuestionBox {
public:
    virtual ~QuestionBox() = default;
    // True when the operator goes ahead, false for Cancel.
    virtual bool confirm(const std::string& question) = 0;
};

} // namespace vel
