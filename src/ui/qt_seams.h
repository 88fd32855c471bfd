#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>

#include "operations/error_box.h"
#include "operations/file_chooser.h"
#include "operations/supervision_timer.h"
#include "ui/question_box.h"

namespace vel {

// `Timer1` on a QTimer, precise to the millisecond.
class QtSupervisionTimer : public SupervisionTimer {
public:
    QtSupervisionTimer();
    void stop() override { timer_.stop(); }
    void setHandler(std::function<void()> handler) override { handler_ = std::move(handler); }
    void setInterval(int milliseconds) override { timer_.setInterval(milliseconds); }
    void start() override;
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    std::function<void()> handler_;
};

// The file-open dialog: default extension "cry", filter "*.cry"; it opens in
// the folder of the file chosen last.
class QtFileChooser : public FileChooser {
public:
    explicit QtFileChooser(QWidget* parent) : parent_(parent) {}
    std::optional<std::string> chooseFirmwareFile() override;

private:
    QWidget* parent_;
};

// A critical message box titled with the application's name.
class QtErrorBox : public ErrorBox {
public:
    explicit QtErrorBox(QWidget* parent) : parent_(parent) {}
    void showError(const std::string& message) override;

private:
    QWidget* parent_;
};

// A warning box with the question's two answers.  While it is open it
// reads the question's text again a few times a second, and closes itself
// once there is none.
class QtQuestionBox : public QuestionBox {
public:
    explicit QtQuestionBox(QWidget* parent) : parent_(parent) {}
    bool confirm(const Question& question) override;

private:
    QWidget* parent_;
};

} // namespace vel
