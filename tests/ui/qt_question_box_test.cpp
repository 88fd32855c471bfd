// The question box the window shows: its two answers, the default one
// taken by Enter and Esc alike.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "ui/qt_seams.h"

namespace {

// Runs `answer` on the question box once it is open.
void answerWhenShown(std::function<void(QMessageBox&)> answer)
{
    // confirm() returns only with an answer, so the box has to be answered from an event that runs
    // while it is open.
    QTimer::singleShot(0, [answer = std::move(answer)] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // Returning here answers one box and stops the polling.
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
                return answer(*box);
        }
        // The box is not up yet, so the search is queued again for a later pass of the event loop.
        answerWhenShown(answer);
    });
}

TEST(QtQuestionBox, TheDefaultAnswerIsTakenByEnterAndEscAndOnlyTheOtherGoesAhead)
{
    struct Case {
        const char* name;
        std::function<void(QMessageBox&)> answer;
        bool goesAhead;
    };
    const Case cases[] = {
        {"Enter", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, false},
        {"Esc", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, false},
        {"Yes", [](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget parent;
        vel::QtQuestionBox questions(&parent);
        QString shownText;
        bool noIsDefault = false;
        // This must be queued before confirm() is called, because the test cannot continue until
        // the box is answered.
        answerWhenShown([&](QMessageBox& box) {
            // The text and the default button are read before the answer is given, while the box
            // is still open.
            shownText = box.text();
            noIsDefault = box.defaultButton() == box.button(QMessageBox::No);
            c.answer(box);
        });
        // Yes is the answer that goes ahead and No the default, so confirm() must return true in
        // the "Yes" case and false for both keys.
        EXPECT_EQ(questions.confirm({[] { return std::optional<std::string>("Abort programming 1A07?"); },
                                     QMessageBox::Yes, QMessageBox::No}),
                  c.goesAhead);
        EXPECT_EQ(shownText, "Abort programming 1A07?");
        EXPECT_TRUE(noIsDefault);
    }
}

} // namespace
