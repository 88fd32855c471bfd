/*
 * Starts the endpoint, the window and the receive thread in that order, and hands what the thread
 * receives over to the window's thread. When the socket fails to open, the sequence stops after
 * the window and no receive thread is made.
 */
#include "ui/loader_shell.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include "protocol/wire.h"
#include "ui/configuration.h"

namespace vel {
namespace {
constexpr int kReceiveTimeoutMs = 1000;
}

LoaderShell::LoaderShell(const std::filesystem::path& iniFile, ShellSeams seams)
    : targetAddress_(ReadTargetAddress(iniFile)),
      endpoint_(targetAddress_, wire::kPort, kReceiveTimeoutMs, ReadInterface(iniFile))
{
    std::optional<std::string> socketError;
    // The error is held here because the window that reports it does not exist yet.
    try {
        endpoint_.activate();
    } catch (const SocketError& error) {
        socketError = error.what();
    }

    window_ = std::make_unique<LoaderWindow>(
        WindowSeams{endpoint_, seams.timer ? *seams.timer : ownTimer_, seams.fileChooser, seams.errorBox});
    LoaderWindow* window = window_.get();
    window->FormCreate(targetAddress_, socketError);

    if (socketError) {
        // Without a socket the window still opens, says why it cannot talk
        // to the units, and closes normally.
        QTimer::singleShot(0, window, [window, message = *socketError] {
            window->showErrorBox("Cannot open the UDP socket: " + message);
        });
        return;
    }

    if (const auto& outgoing = endpoint_.outgoingInterface())
        window->LogLine("Interface: " + outgoing->name + " (" + outgoing->address + ")");
    receiveThread_ = std::make_unique<TCRecvThread>(
        endpoint_,
        [window](const TCRecvThread::Buffer& buffer, std::size_t length) {
            // The receive thread waits until the window has taken the reply in, which is what
            // makes it valid to capture the buffer and length by reference.
            QMetaObject::invokeMethod(
                window, [window, &buffer, length] { window->ProcessReply(buffer, length); },
                Qt::BlockingQueuedConnection);
        },
        [window](const std::string& message) {
            // This call does not wait, so the message is copied into it.
            QMetaObject::invokeMethod(
                window, [window, message] { window->reportReceiveError(message); }, Qt::QueuedConnection);
        },
        // Wakes the window's wait for the thread's end.
        [] { QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection); });
    window->attachReceiveThread(receiveThread_.get());
    receiveThread_->start();
    window->state().channel.ControlSeq.reset();
}

LoaderShell::~LoaderShell()
{
    // Runs before any member is destroyed, so the window and the endpoint still exist while the
    // thread ends.
    window_->stopReceiveThread();
}

} // namespace vel
