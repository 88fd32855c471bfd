#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/question_box.h"

// Answers every question with `answer` and keeps the questions asked, each
// with its default button.  `whileOpen` runs between showing a question and
// answering it, as the event loop runs under a real one; a question whose
// text is gone by then is withdrawn, as the real box withdraws it.
class ScriptedQuestionBox : public vel::QuestionBox {
public:
    bool confirm(const vel::Question& question) override
    {
        const auto shown = question.text();
        if (!shown)
            return false;
        asked.push_back(*shown);
        defaults.push_back(question.defaultButton);
        if (whileOpen)
            whileOpen();
        if (!question.text()) {
            ++withdrawn;
            return false;
        }
        return answer;
    }
    bool answer = true;
    std::function<void()> whileOpen;
    std::vector<std::string> asked;
    std::vector<QMessageBox::StandardButton> defaults;
    int withdrawn = 0;
};
