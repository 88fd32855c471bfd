// bench-window-program INI FILE [--start-on-request]: the window program,
// configured by `INI`, locates and captures the unit there and programs FILE
// into it through its buttons, with its own timer, receive thread and event
// loop.  Prints the records acknowledged, the datagrams its receive thread
// handed to the window, and the wall-clock and CPU time (all threads) from
// the Program click to the end of the handler that logged "Programming
// Complete".  With --start-on-request it prints its UDP port once the unit is
// captured and presses Program when a line arrives on stdin.
#include <QComboBox>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string_view>

#include "app/loader_shell.h"
#include "recording_seams.h"
#include "window_support.h"

namespace {

using namespace std::chrono_literals;

class ErrorsToStderr : public vel::ErrorBox {
public:
    void showError(const std::string& message) override { std::fprintf(stderr, "error box: %s\n", message.c_str()); }
};

struct Instant {
    std::chrono::steady_clock::time_point wall;
    double cpuSeconds = 0;

    static Instant now()
    {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        return {std::chrono::steady_clock::now(), seconds(usage.ru_utime) + seconds(usage.ru_stime)};
    }
};

void click(vel::LoaderWindow& window, const char* name) { window.findChild<QPushButton*>(name)->click(); }

QString lastLogLine(vel::LoaderWindow& window) { return window.log().toPlainText().section('\n', -1); }

// Runs the event loop until `done` holds, asking it whenever the log has
// changed (every reply that matters here writes to the log), once the handler
// that wrote has returned, and once for all entries logged in one pass of the
// event loop (a flood logs one an entry a datagram); or until the deadline.
bool runUntilLogged(vel::LoaderWindow& window, const std::function<bool()>& done, std::chrono::seconds deadline)
{
    if (done())
        return true;
    QEventLoop loop;
    bool finished = false;
    bool asked = false;
    QObject::connect(&window.log(), &vel::LogView::entryLogged, &loop, [&] {
        if (asked)
            return;
        asked = true;
        QMetaObject::invokeMethod(
            &loop,
            [&] {
                asked = false;
                if (!finished && done()) {
                    finished = true;
                    loop.quit();
                }
            },
            Qt::QueuedConnection);
    });
    QTimer::singleShot(deadline, &loop, &QEventLoop::quit);
    loop.exec();
    return finished;
}

bool locateAndCapture(vel::LoaderShell& shell)
{
    vel::LoaderWindow& window = shell.window();
    auto* targets = window.findChild<QComboBox*>("CVELselect");
    click(window, "Locate");
    if (!runUntilLogged(
            window, [targets] { return targets->count() > 0; }, 10s))
        return false;
    click(window, "BLDR_Mode");
    return runUntilLogged(
        window, [&shell] { return shell.session().state().Captured; }, 10s);
}

} // namespace

int main(int argc, char* argv[])
{
    const bool onRequest = argc == 4 && std::string_view(argv[3]) == "--start-on-request";
    if (argc != 3 && !onRequest)
        return 2;
    vel::bench::WindowApplication application(argc, argv);
    ScriptedFileChooser chooser;
    ErrorsToStderr errors;
    vel::LoaderShell shell(argv[1], vel::ShellSeams{nullptr, &chooser, &errors});
    vel::LoaderWindow& window = shell.window();
    window.show();

    if (!locateAndCapture(shell)) {
        std::fputs("bench-window-program: the unit was not captured\n", stderr);
        return 1;
    }
    chooser.next = argv[2];
    click(window, "BSource");
    if (onRequest) {
        std::printf("port %u\n", static_cast<unsigned>(shell.endpoint().localPort()));
        std::fflush(stdout);
        char line[64];
        if (!std::fgets(line, sizeof line, stdin))
            return 1;
    }

    Instant end;
    // The click sends the first record; the event loop then carries the run.
    const Instant start = Instant::now();
    click(window, "BProgram");
    vel::ProgrammingRun& run = shell.session().operations().run;
    const bool ended = runUntilLogged(
        window,
        [&] {
            if (run.FileOpen())
                return false;
            end = Instant::now();
            return true;
        },
        600s);
    const bool complete = ended && run.progress().acknowledged == run.progress().total &&
                          window.log().toPlainText().contains(QStringLiteral("Programming Complete"));
    if (!complete) {
        // A stray that reports a unit adds it to the list.
        std::fprintf(stderr, "bench-window-program: the run ended with \"%s\" after %llu records, %d units listed\n",
                     lastLogLine(window).toStdString().c_str(),
                     static_cast<unsigned long long>(run.progress().acknowledged),
                     window.findChild<QComboBox*>("CVELselect")->count());
        return 1;
    }
    std::printf("records %llu\nhanded_off %llu\nseconds %.6f\ncpu_seconds %.6f\n",
                static_cast<unsigned long long>(run.progress().acknowledged),
                static_cast<unsigned long long>(shell.receiveThread()->handedOff()),
                std::chrono::duration<double>(end.wall - start.wall).count(), end.cpuSeconds - start.cpuSeconds);
    return 0;
}
