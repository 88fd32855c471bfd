#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "recording_seams.h"
#include "ui/loader_shell.h"

// The whole window program, started from an INI file that names a loopback
// address (and, when given, the interface), as the executable starts it.
class ShellFixture {
public:
    explicit ShellFixture(const std::string& address, vel::SupervisionTimer* timer = nullptr,
                          const std::string& interfaceChoice = {})
    {
        dir_ = std::filesystem::temp_directory_path() /
               ("vel-e2e-" + std::to_string(::getpid()) + "-" + address);
        std::filesystem::create_directories(dir_);
        std::ofstream ini(dir_ / "vel-loader.INI");
        ini << "[Net]\nAddress=" << address << "\n";
        if (!interfaceChoice.empty())
            ini << "Interface=" << interfaceChoice << "\n";
        ini.close();
        shell_ = std::make_unique<vel::LoaderShell>(dir_ / "vel-loader.INI",
                                                    vel::ShellSeams{timer, &chooser, &errors});
        shell_->window().show();
    }
    ~ShellFixture()
    {
        shell_.reset();
        std::filesystem::remove_all(dir_);
    }

    vel::LoaderShell& shell() { return *shell_; }
    vel::LoaderWindow& window() { return shell_->window(); }
    const std::filesystem::path& dir() const { return dir_; }

    // Runs the event loop until `done` holds or the deadline passes.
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

private:
    std::filesystem::path dir_;
    std::unique_ptr<vel::LoaderShell> shell_;
};
