#pragma once

#include <QApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QWidget>

namespace vel::bench {

// The application object with the name and style the window program sets
// before its window is built.
class WindowApplication : public QApplication {
public:
    WindowApplication(int& argc, char** argv);
};

// Prints "shown_ns N" on stdout once the window has been painted the first
// time: N is the steady clock's reading in nanoseconds, which the bench
// compares with the moment it started the process.
class ShownReporter : public QObject {
public:
    explicit ShownReporter(QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool reported_ = false;
};

// Closes the window when a line arrives on stdin (or stdin ends), as an
// operator closing it would.
class CloseOnRequest : public QObject {
public:
    explicit CloseOnRequest(QWidget& window);

private:
    QSocketNotifier notifier_;
};

} // namespace vel::bench
