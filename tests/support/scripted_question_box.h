#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/question_box.h"

// Answers every question with `answer` and keeps the questions asked;
// `whileAsking`, when set, runs while the question is open.
class ScriptedQuestionBox : public vel::QuestionBox {
public:
    bool confirm(const std::string& question) override
    {
        asked.push_back(question);
        if (whileAsking)
            whileAsking();
        return answer;
    }
    bool answer = true;
    std::function<void()> whileAsking;
    std::vector<std::string> asked;
};
