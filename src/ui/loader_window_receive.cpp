// The window's end of the receive thread: starting and stopping it, and the
// entry through which each datagram reaches the operations.
#include <QCoreApplication>
#include <QMetaObject>

#include "ui/loader_window.h"

namespace vel {

void LoaderWindow::StartReceiving(UdpEndpoint& endpoint)
{
    receiveThread_ = std::make_unique<TCRecvThread>(
        endpoint,
        [this](const TCRecvThread::Buffer& buffer, std::size_t length) {
            QMetaObject::invokeMethod(
                this, [this, &buffer, length] { ProcessReply(buffer, length); }, Qt::BlockingQueuedConnection);
        },
        [this](const std::string& message) {
            QMetaObject::invokeMethod(this, [this, message] { reportReceiveError(message); }, Qt::QueuedConnection);
        },
        // Wakes the wait for the thread's end in stopReceiveThread.
        [] { QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection); });
    receiveThread_->start();
    state_.channel.ControlSeq.reset();
}

void LoaderWindow::ProcessReply(const TCRecvThread::Buffer& buffer, std::size_t length)
{
    try {
        operations_->dispatcher.ProcessReply(buffer, length);
    } catch (const std::exception& error) {
        LogLine(std::string("ERROR - Reply processing failed: ") + error.what());
    }
}

void LoaderWindow::reportReceiveError(const std::string& message) { LogLine("ERROR - Receive failed: " + message); }

void LoaderWindow::stopReceiveThread()
{
    if (!receiveThread_)
        return;
    receiveThread_->Terminate();
    // The thread may be waiting for this thread to process a reply: keep
    // processing until it has ended.
    while (!receiveThread_->hasEnded())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    receiveThread_->join();
}

} // namespace vel
