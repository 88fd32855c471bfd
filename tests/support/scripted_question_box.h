#pragma once

#include <string>
#include <vector>

#include "ui/question_box.h"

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
