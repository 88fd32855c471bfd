// The window with an INI file that exists but cannot be read: it says which
// file and why, sends nothing (not even to the default group, where a
// simulator listens) and still opens and closes as usual.  Everything happens
// inside a private network namespace that this process creates for itself,
// as a fault would send to the multicast group.  Needs root; skipped
// otherwise.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <QDir>
#include <QFile>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "child_process.h"
#include "in_private_network.h"
#include "shell_fixture.h"
#include "sim_process.h"

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

const std::string kUtf16("\xFF\xFE[\0N\0e\0t\0]\0\n\0", 12);

// The window program started with `makeIni` making its user's INI file: its
// session record is written, naming the file and the cause, and SIGTERM
// closes it.
TEST(WindowConfiguration, ProgramWithAFifoOrUtf16IniSaysWhyAndStillClosesOnSigterm)
{
    if (!g_namespaceProblem.empty())
        GTEST_SKIP() << g_namespaceProblem;
    const struct {
        const char* name;
        void (*makeIni)(const fs::path&);
        std::string cause;
    } cases[] = {
        {"FIFO", [](const fs::path& ini) { ::mkfifo(ini.c_str(), 0600); }, "is a FIFO, not a regular file"},
        {"UTF-16", [](const fs::path& ini) { std::ofstream(ini, std::ios::binary) << kUtf16; },
         "is UTF-16 text; save it as UTF-8"},
    };
    for (const auto& c : cases) {
        TemporaryDirectory dir("vel-window-config");
        const fs::path ini = dir / "config/vel-loader/vel-loader.ini";
        fs::create_directories(ini.parent_path());
        c.makeIni(ini);
        const QDir sessions(QString::fromStdString((dir / "state/vel-loader/sessions").string()));
        const QString expected = QString::fromStdString("ERROR - " + ini.string() + ": " + c.cause);

        // The program's own folders, for it alone.
        const QByteArray configHome = qgetenv("XDG_CONFIG_HOME"), stateHome = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((dir / "config").string()));
        qputenv("XDG_STATE_HOME", QByteArray::fromStdString((dir / "state").string()));
        vel::ChildProcess program(VEL_LOADER_PATH, {});
        qputenv("XDG_CONFIG_HOME", configHome);
        qputenv("XDG_STATE_HOME", stateHome);
        QStringList entries;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!entries.contains(expected) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
            const QStringList files = sessions.entryList(QDir::Files);
            if (files.isEmpty())
                continue;
            QFile record(sessions.filePath(files[0]));
            if (!record.open(QIODevice::ReadOnly))
                continue;
            entries = QString::fromUtf8(record.readAll()).split('\n');
            for (QString& entry : entries)
                entry = entry.section(' ', 2).section(". Nothing is sent", 0, 0);
        }
        EXPECT_TRUE(entries.contains(expected)) << c.name << ": " << entries.join('\n').toStdString();
        EXPECT_TRUE(entries.contains("Target address: none")) << c.name;
        EXPECT_FALSE(entries.contains("Target address: 230.10.10.11")) << c.name;

        program.signal(SIGTERM);
        // Waited for without reaping, so that a window that ignores the
        // signal is killed rather than waited for.
        const auto ended = [&] {
            siginfo_t info{};
            return ::waitid(P_PID, static_cast<id_t>(program.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                   info.si_pid == program.pid();
        };
        const auto waited = std::chrono::steady_clock::now();
        while (!ended() && std::chrono::steady_clock::now() < waited + 10s)
            std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(ended()) << c.name << ": SIGTERM did not close the window";
        if (!ended())
            program.signal(SIGKILL);
        const vel::ChildExit exit = program.wait();
        EXPECT_TRUE(WIFSIGNALED(exit.status) && WTERMSIG(exit.status) == SIGTERM) << c.name << " " << exit.status;
    }
}

// In the window itself: nothing is sent, so a simulator on the default group
// is not found, and the user is told why at startup.
TEST(WindowConfiguration, UnreadableIniSendsNothingEvenToTheDefaultGroup)
{
    if (!g_namespaceProblem.empty())
        GTEST_SKIP() << g_namespaceProblem;
    vel::SimProcess sim(VEL_SIM_PATH,
                        {"--multicast", "230.10.10.11", "--interface", "lo", "--unit", "1A07@192.168.1.20"});
    ASSERT_TRUE(sim.ready());
    TemporaryDirectory dir("vel-window-config");
    std::ofstream(dir / "vel-loader.INI", std::ios::binary) << kUtf16;
    ScriptedFileChooser chooser;
    RecordingErrorBox errors;
    vel::LoaderShell shell(dir / "vel-loader.INI", vel::ShellSeams{nullptr, &chooser, &errors});
    const std::string problem = (dir / "vel-loader.INI").string() + ": is UTF-16 text; save it as UTF-8";

    const QStringList log = shell.window().log().toPlainText().split('\n');
    EXPECT_EQ(log.value(0), "Target address: none");
    EXPECT_TRUE(log.value(1).startsWith(QString::fromStdString("ERROR - " + problem))) << log.join('\n').toStdString();
    EXPECT_FALSE(shell.endpoint().isActive());
    EXPECT_EQ(shell.receiveThread(), nullptr);
    ShellFixture::waitUntil([&] { return !errors.messages.empty(); }, 2s);
    ASSERT_FALSE(errors.messages.empty());
    EXPECT_EQ(errors.messages[0].rfind(problem, 0), 0u) << errors.messages[0];

    EXPECT_FALSE(LocateUnits(shell.window(), 1, 1500ms));
}

} // namespace
