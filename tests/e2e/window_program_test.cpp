// The window program itself, as the desktop and the shell start and end it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <QDir>
#include <QFile>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "child_process.h"
#include "temporary_directory.h"
#include "version/version.h"

using namespace std::chrono_literals;

namespace {

// Environment variables set (or, given null, unset) for the length of a test.
class Environment {
public:
    // Each old value is copied into a string before the change, because the pointer that getenv
    // returns need not survive the setenv or unsetenv that follows.
    Environment(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            // A variable that was unset is kept apart from one that was set but empty, so that the
            // destructor removes the first and puts the second back.
            saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
            if (value == nullptr)
                ::unsetenv(name);
            else
                ::setenv(name, value, 1);
        }
    }
    ~Environment()
    {
        // Values go back in the order they were saved, so a name may be listed only once: a second
        // entry would have saved the first entry's new value, and would put that back last.
        for (const Saved& s : saved_) {
            if (s.set)
                ::setenv(s.name, s.value.c_str(), 1);
            else
                ::unsetenv(s.name);
        }
    }

private:
    struct Saved {
        // Only the pointer is kept, so the name must outlive the object; string literals do.
        const char* name;
        bool set;
        std::string value;
    };
    std::vector<Saved> saved_;
};

TEST(WindowProgram, VersionAndHelpAnswerWithoutADisplay)
{
    // QT_QPA_PLATFORM is unset as well, since a value such as offscreen, inherited by the program,
    // would hide that it needs a display.
    const Environment noDisplay{{"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"QT_QPA_PLATFORM", nullptr}};
    {
        vel::ChildProcess program(VEL_LOADER_PATH, {"--version"});
        program.readToEnd();
        EXPECT_EQ(program.wait().exitCode(), 0);
        EXPECT_EQ(program.out(), std::string("vel-loader ") + vel::VersionText() + "\n");
    }
    {
        vel::ChildProcess program(VEL_LOADER_PATH, {"--help"});
        program.readToEnd();
        EXPECT_EQ(program.wait().exitCode(), 0);
        // A search with rfind from position 0 can only match at the very start, so 0 means that
        // the output begins with the text.
        EXPECT_EQ(program.out().rfind("Usage: vel-loader", 0), 0u) << program.out();
        EXPECT_NE(program.out().find("--version"), std::string::npos);
    }
}

TEST(WindowProgram, AnArgumentNeitherItsOwnNorQtsIsRefusedWithExitCode2)
{
    // -platform names the display and -style is taken by Qt: only the
    // unknown argument is left to refuse, before any window or socket.
    const Environment noDisplay{{"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"QT_QPA_PLATFORM", nullptr}};
    // An unknown option and a stray file name get different messages, but the same exit code and
    // the same hint.
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"-platform", "offscreen", "-style", "Fusion", "--bogus"}, "vel-loader: unknown option '--bogus'\n"},
        {{"-platform", "offscreen", "image.cry"}, "vel-loader: unexpected argument 'image.cry'\n"},
    };
    for (const auto& c : cases) {
        vel::ChildProcess program(VEL_LOADER_PATH, c.arguments, vel::ChildProcess::Errors::Captured);
        program.readToEnd();
        EXPECT_EQ(program.wait().exitCode(), 2);
        // Qt may warn first (of a missing XDG_RUNTIME_DIR, say).
        EXPECT_NE(program.errors().find(c.error + "Try 'vel-loader --help'.\n"), std::string::npos) << program.errors();
    }
}

TEST(WindowProgram, SigtermAndSighupCloseTheWindowWithTheWholeSessionRecorded)
{
    for (const int signal : {SIGTERM, SIGHUP}) {
        const std::string name = signal == SIGTERM ? "SIGTERM" : "SIGHUP";
        TemporaryDirectory dir("vel-window-program");
        std::filesystem::create_directories(dir / "config/vel-loader");
        std::ofstream(dir / "config/vel-loader/vel-loader.ini") << "[Net]\nAddress=127.0.15.4\n";
        // The c_str() pointers into temporary paths last until the end of this declaration, which
        // is long enough because setenv copies the value. The object must stay alive until the
        // program has been started, as the child takes its folders from this environment.
        const Environment environment{{"HOME", dir.path().c_str()},
                                      {"XDG_CONFIG_HOME", (dir / "config").c_str()},
                                      {"XDG_STATE_HOME", (dir / "state").c_str()}};
        const QDir sessions(QString::fromStdString((dir / "state/vel-loader/sessions").string()));

        vel::ChildProcess program(VEL_LOADER_PATH, {});
        // The record is made before the first entry: signal at once, well
        // before its first write.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        // The loop ends at the first file or at the deadline; the assertion below tells the two
        // apart, and makes it certain that index 0 exists further down.
        while (sessions.entryList(QDir::Files).isEmpty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        ASSERT_EQ(sessions.entryList(QDir::Files).size(), 1) << name;
        program.signal(signal);
        const vel::ChildExit exit = program.wait();
        // The program must die of the signal itself rather than exit with a code, so that whoever
        // started it sees the usual status.
        EXPECT_TRUE(WIFSIGNALED(exit.status) && WTERMSIG(exit.status) == signal)
            << name << ": ended as the signal asks, status " << exit.status;

        QFile record(sessions.filePath(sessions.entryList(QDir::Files)[0]));
        ASSERT_TRUE(record.open(QIODevice::ReadOnly));
        QStringList entries = QString::fromUtf8(record.readAll()).split('\n');
        // The record ends with a newline, so the split leaves an empty last item. Taking it off
        // checks that the last line was written whole, and leaves the closing entry at the end.
        EXPECT_EQ(entries.takeLast(), "") << name;
        // The first two space-separated fields of each line are dropped, so "a b Closing: SIGTERM
        // received" becomes "Closing: SIGTERM received".
        for (QString& entry : entries)
            entry = entry.section(' ', 2);
        EXPECT_TRUE(entries.contains("Target address: 127.0.15.4")) << name;
        // The closing entry must be the last one, naming the signal that came. On an empty list
        // value() gives an empty string, so the check fails instead of reading out of range.
        EXPECT_EQ(entries.value(entries.size() - 1), QString::fromStdString("Closing: " + name + " received"));
    }
}

} // namespace
