#pragma once

#include <QEventLoop>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "recording_seams.h"
#include "scripted_question_box.h"
#include "temporary_directory.h"
#include "test_lock_directory.h"
#include "ui/loader_shell.h"

// The whole window program, started from an INI file that names a loopback
// address (and holds `moreNetKeys`, whole lines), as the executable starts it.
class ShellFixture {
public:
    explicit ShellFixture(const std::string& address, vel::SupervisionTimer* timer = nullptr,
                          const std::string& moreNetKeys = {})
    {
        std::ofstream(dir_ / "vel-loader.INI") << "[Net]\nAddress=" << address << "\n" << moreNetKeys;
        shell_ = std::make_unique<vel::LoaderShell>(dir_ / "vel-loader.INI",
                                                    vel::ShellSeams{timer, &chooser, &errors, &questions});
        shell_->window().show();
    }
    vel::LoaderShell& shell() { return *shell_; }
    // Shuts the program down as closing the window does; the folder stays.
    void close() { shell_.reset(); }
    vel::LoaderWindow& window() { return shell_->window(); }
    const std::filesystem::path& dir() const { return dir_.path(); }

    // Runs the event loop until `done` holds or the deadline passes.  Not
    // QTest::qWaitFor: that sleeps 10 ms between batches of events, and the
    // receive thread's blocking hand-off then delivers about one datagram a
    // batch, too few for a programming run among stray datagrams.
    static bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline)
    {
        if (done())
            return true;
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        poll.start(5);
        QTimer::singleShot(deadline, &loop, &QEventLoop::quit);
        loop.exec();
        return done();
    }

    QStringList log() const { return shell_->window().log().toPlainText().split('\n'); }

    ScriptedFileChooser chooser;
    RecordingErrorBox errors;
    ScriptedQuestionBox questions;

private:
    // Declared before the shell, so that it outlives it.
    TemporaryDirectory dir_{"vel-e2e"};
    std::unique_ptr<vel::LoaderShell> shell_;
};
