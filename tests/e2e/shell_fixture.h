#pragma once

#include <QComboBox>
#include <QEventLoop>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/loader_shell.h"
#include "recording_seams.h"
#include "scripted_question_box.h"
#include "sim_process.h"
#include "temporary_directory.h"
#include "test_lock_directory.h"

// The whole window program, started from an INI file that names a loopback
// address (and holds `moreNetKeys`, whole lines), as the executable starts it.
class ShellFixture {
public:
    explicit ShellFixture(const std::string& address, vel::SupervisionTimer* timer = nullptr,
                          const std::string& moreNetKeys = {})
        : address_(address)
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
    vel::LoaderState& state() { return shell_->session().state(); }
    vel::Operations& operations() { return shell_->session().operations(); }
    vel::SessionRecord* record() { return shell_->record(); }
    const std::filesystem::path& dir() const { return dir_.path(); }
    // Where simulateUnit()'s unit writes its image.
    std::filesystem::path imageDir() const { return dir_ / "images"; }

    // vel-sim on the window's address as unit 1A07 at 192.168.1.20, its image
    // written into imageDir(), with `options` on its command line.
    std::unique_ptr<vel::SimProcess> simulateUnit(const std::vector<std::string>& options = {}) const
    {
        std::filesystem::create_directories(imageDir());
        std::vector<std::string> arguments{"--bind",      address_ + ":16388", "--unit", "1A07@192.168.1.20",
                                           "--image-dir", imageDir().string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return std::make_unique<vel::SimProcess>(VEL_SIM_PATH, arguments);
    }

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

    // Locates the one unit, captures it and chooses `firmware` as the source
    // file, as a user does; whether the unit was listed and then captured,
    // each within 5 s.
    bool captureAndChoose(const std::filesystem::path& firmware);

    ScriptedFileChooser chooser;
    RecordingErrorBox errors;
    ScriptedQuestionBox questions;

private:
    std::string address_;
    // Declared before the shell, so that it outlives it.
    TemporaryDirectory dir_{"vel-e2e"};
    std::unique_ptr<vel::LoaderShell> shell_;
};

// Presses the window's button `name`.
inline void Click(vel::LoaderWindow& window, const char* name) { window.findChild<QPushButton*>(name)->click(); }

// Presses Locate and runs the event loop until the unit list holds `units`
// entries or `deadline` passes; whether it came to hold them.
inline bool LocateUnits(vel::LoaderWindow& window, int units,
                        std::chrono::milliseconds deadline = std::chrono::seconds(5))
{
    Click(window, "Locate");
    const auto* list = window.findChild<QComboBox*>("CVELselect");
    return ShellFixture::waitUntil([&] { return list->count() == units; }, deadline);
}

inline bool ShellFixture::captureAndChoose(const std::filesystem::path& firmware)
{
    if (!LocateUnits(window(), 1))
        return false;
    Click(window(), "BLDR_Mode");
    if (!waitUntil([&] { return state().Captured; }, std::chrono::seconds(5)))
        return false;
    chooser.next = firmware.string();
    Click(window(), "BSource");
    return true;
}
