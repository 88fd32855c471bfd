#include "app/loader_shell.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include "config/configuration.h"
#include "locks/unit_locks.h"
#include "protocol/wire.h"
#include "trace/trace_file.h"
#include "ui/session_files.h"
#include "version/version.h"

namespace vel {
namespace {
constexpr int kReceiveTimeoutMs = 1000;
// Dozens of programming runs; a flood of stray datagrams (about 2.7 MB a
// second) reaches it in minutes instead of filling the disk.
constexpr PacketTrace::SizeLimit kTraceSizeLimit{1ull << 30, "1 GiB"};

// Where the window locks units, or why it cannot.
std::string lockDirectoryText()
{
    try {
        return DefaultLockDirectory().string();
    } catch (const LockError& error) {
        return std::string("none: ") + error.what();
    }
}

} // namespace

LoaderShell::LoaderShell(const std::filesystem::path& iniFile, ShellSeams seams)
    : targetAddress_(ReadTargetAddress(iniFile)),
      endpoint_(targetAddress_, wire::kPort, kReceiveTimeoutMs, ReadInterface(iniFile))
{
    std::optional<std::string> socketError;
    try {
        endpoint_.activate();
    } catch (const SocketError& error) {
        socketError = error.what();
    }

    window_ = std::make_unique<LoaderWindow>(WindowSeams{seams.fileChooser, seams.errorBox, seams.questionBox});
    LoaderWindow* window = window_.get();
    session_ = std::make_unique<WindowSession>(*window, endpoint_, seams.timer ? *seams.timer : ownTimer_);
    const QString sessionError = session_->startSessionRecord(SessionDirectory());
    writeSessionHeader(iniFile);
    window->FormCreate(targetAddress_, socketError);
    // The version, for accessibility tools and bug reports; the layout has no place for it.
    window->setAccessibleDescription(QStringLiteral("vel-loader ") + QString::fromUtf8(VersionText()));
    if (!sessionError.isEmpty())
        window->reportNoSessionRecord(sessionError);
    startTrace(iniFile);

    if (socketError) {
        // Without a socket the window still opens, says why it cannot talk
        // to the units, and closes normally.
        QTimer::singleShot(0, window, [errorBox = &session_->errorBox(), message = *socketError] {
            errorBox->showError("Cannot open the UDP socket: " + message);
        });
        return;
    }

    if (const auto& outgoing = endpoint_.outgoingInterface())
        window->LogLine("Interface: " + outgoing->name + " (" + outgoing->address + ")");
    startReceiving();
}

LoaderShell::~LoaderShell()
{
    stopReceiving();
    // Closed while the window still takes its last report.
    endpoint_.traceTo(nullptr);
    trace_.reset();
}

void LoaderShell::startReceiving()
{
    LoaderWindow* window = window_.get();
    LoaderSession* session = &session_->session();
    // Each datagram is processed on the UI thread while the receive thread
    // waits, so that its buffer stays as it is until then.
    receiveThread_ = std::make_unique<TCRecvThread>(
        endpoint_,
        [window, session](const TCRecvThread::Buffer& buffer, std::size_t length) {
            QMetaObject::invokeMethod(
                window, [session, &buffer, length] { session->ProcessReply(buffer, length); },
                Qt::BlockingQueuedConnection);
        },
        [window, session](const std::string& message) {
            QMetaObject::invokeMethod(
                window, [session, message] { session->reportReceiveError(message); }, Qt::QueuedConnection);
        },
        // Wakes the wait for the thread's end in stopReceiving.
        [] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
        });
    window->onClosing([this] { stopReceiving(); });
    receiveThread_->start();
}

void LoaderShell::stopReceiving()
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

// What a support request needs to know of the session, at the top of its
// record only: the log's own first line stays the target address.
void LoaderShell::writeSessionHeader(const std::filesystem::path& iniFile)
{
    SessionRecord* session = session_->record();
    if (session == nullptr)
        return;
    std::error_code ignored;
    const bool iniRead = std::filesystem::is_regular_file(iniFile, ignored);
    const std::string choice = ReadInterface(iniFile);
    const auto& outgoing = endpoint_.outgoingInterface();
    session->append(std::string("vel-loader ") + VersionText());
    session->append("Configuration: " + (iniRead ? iniFile.string() : std::string("none")));
    session->append("Address: " + HostForMessage(targetAddress_));
    session->append("Interface: " + (outgoing         ? outgoing->name + " (" + outgoing->address + ")"
                                     : choice.empty() ? std::string("the system's choice")
                                                      : choice + " (not in use)"));
    session->append("Unit locks: " + lockDirectoryText());
}

// Without the key nothing changes.  A trace that cannot be opened is
// reported in the log and the window works without it.
void LoaderShell::startTrace(const std::filesystem::path& iniFile)
{
    const std::optional<std::filesystem::path> path = ReadTracePath(iniFile);
    if (!path)
        return;
    LoaderWindow* window = window_.get();
    try {
        trace_ = PacketTrace::open(
            *path,
            [window](const std::string& message) {
                QMetaObject::invokeMethod(
                    window, [window, message] { window->LogLine(message); }, Qt::QueuedConnection);
            },
            kTraceSizeLimit);
    } catch (const TraceError& error) {
        window->LogLine(std::string("Packet trace not written: ") + error.what());
        return;
    }
    endpoint_.traceTo(trace_.get());
    window->LogLine("Packet trace: " + path->string());
}

} // namespace vel
