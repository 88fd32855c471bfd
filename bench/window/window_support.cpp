/*
 * Prepares the application and ties a window to the process's standard streams, reporting its
 * first paint on stdout and closing it on input from stdin. Both helpers act from the event loop,
 * so nothing is printed or closed until it runs.
 */
#include "window_support.h"

#include <QEvent>
#include <QStyleFactory>
#include <QTimer>

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace vel::bench {

WindowApplication::WindowApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    QApplication::setApplicationName(QStringLiteral("Ethernet Bootloader"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

ShownReporter::ShownReporter(QWidget& window) { window.installEventFilter(this); }

bool ShownReporter::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Paint && !reported_) {
        reported_ = true;
        // Once this paint and the flush that follows it are done.
        QTimer::singleShot(0, this, [] {
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            std::printf("shown_ns %lld\n",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
            std::fflush(stdout);
        });
    }
    // False passes the event on, so the window still paints itself.
    return false;
}

CloseOnRequest::CloseOnRequest(QWidget& window) : notifier_(STDIN_FILENO, QSocketNotifier::Read)
{
    connect(&notifier_, &QSocketNotifier::activated, this, [this, &window] {
        char line[64];
        [[maybe_unused]] const ssize_t read = ::read(STDIN_FILENO, line, sizeof line);
        // End of input leaves stdin readable, so a notifier left enabled could fire again while
        // the loop still runs.
        notifier_.setEnabled(false);
        window.close();
    });
}

} // namespace vel::bench
