#include "app/loader_shell.h"

#include <QAction>
#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include "config/configuration.h"
#include "config/net_settings_file.h"
#include "locks/unit_locks.h"
#include "net/network_interfaces.h"
#include "protocol/wire.h"
#include "trace/trace_file.h"
#include "ui/network_dialog.h"
#include "ui/session_files.h"
#include "version/version.h"

namespace vel {
namespace {
constexpr int kReceiveTimeoutMs = 1000;
// Dozens of programming runs; a flood of stray datagrams (about 2.7 MB a
// second) reaches it in minutes instead of filling the disk.
constexpr PacketTrace::SizeLimit kTraceSizeLimit{1ull << 30, "1 GiB"};

// What the INI file says, or why it cannot be read: then nothing is sent,
// rather than requests going to the default group.
LoaderShell::Configuration readConfiguration(const std::filesystem::path& iniFile)
{
    try {
        return {ReadTargetAddress(iniFile), ReadInterface(iniFile), ReadTracePath(iniFile), {}};
    } catch (const ConfigurationError& error) {
        return {{}, {}, std::nullopt, error.what()};
    }
}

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

LoaderShell::LoaderShell(const std::filesystem::path& iniFile, ShellSeams seams, ConfigurationDirs dirs)
    : iniFile_(iniFile), dirs_(std::move(dirs)), configuration_(readConfiguration(iniFile)),
      targetAddress_(configuration_.address),
      endpoint_(targetAddress_, wire::kPort, kReceiveTimeoutMs, configuration_.interfaceChoice)
{
    std::optional<std::string> socketError;
    const bool configured = configuration_.problem.empty();
    if (!configured) {
        socketError = configuration_.problem + ". Nothing is sent until the file is fixed and vel-loader started again";
    } else {
        try {
            endpoint_.activate();
        } catch (const SocketError& error) {
            socketError = error.what();
        }
    }

    window_ = std::make_unique<LoaderWindow>(WindowSeams{seams.fileChooser, seams.errorBox, seams.questionBox});
    LoaderWindow* window = window_.get();
    session_ = std::make_unique<WindowSession>(*window, endpoint_, seams.timer ? *seams.timer : ownTimer_);
    const QString sessionError = session_->startSessionRecord(SessionDirectory());
    writeSessionHeader(iniFile);
    window->FormCreate(configured ? targetAddress_ : std::string("none"), socketError);
    // The version, for accessibility tools and bug reports; the layout has no place for it.
    window->setAccessibleDescription(QStringLiteral("vel-loader ") + QString::fromUtf8(VersionText()));
    if (!sessionError.isEmpty())
        window->reportNoSessionRecord(sessionError);
    addNetworkAction();
    startTrace();

    if (socketError) {
        // Without a socket the window still opens, says why it cannot talk
        // to the units, and closes normally.
        QTimer::singleShot(0, window, [errorBox = &session_->errorBox(), message = *socketError, configured] {
            errorBox->showError(configured ? "Cannot open the UDP socket: " + message : message);
        });
        return;
    }

    logOutgoingInterface();
    startReceiving();
}

void LoaderShell::logOutgoingInterface()
{
    if (const auto& outgoing = endpoint_.outgoingInterface())
        window_->LogLine("Interface: " + outgoing->name + " (" + outgoing->address + ")");
}

void LoaderShell::addNetworkAction()
{
    LogView& log = window_->log();
    auto* action = new QAction(QStringLiteral("Network\u2026"), &log);
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Preferences);
    // Ctrl+, everywhere, whatever the desktop's own key for preferences.
    const QKeySequence ctrlComma(Qt::CTRL | Qt::Key_Comma);
    if (!keys.contains(ctrlComma))
        keys.append(ctrlComma);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    log.addAction(action);
    QObject::connect(action, &QAction::triggered, window_.get(), [this] { openNetworkDialog(); });
}

void LoaderShell::openNetworkDialog()
{
    if (session().operations().run.FileOpen()) {
        session_->errorBox().showError("The network settings cannot be changed while programming runs.");
        return;
    }
    if (networkDialog_ != nullptr && networkDialog_->isVisible()) {
        networkDialog_->activateWindow();
        return;
    }
    const std::filesystem::path userFile = ConfigurationFileIn(dirs_.user);
    std::error_code error;
    const bool fileExists = std::filesystem::status(iniFile_, error).type() != std::filesystem::file_type::not_found;
    const auto& outgoing = endpoint_.outgoingInterface();
    NetworkDialogContent content{
        .address = configuration_.problem.empty() ? targetAddress_ : std::string(),
        .interfaceChoice = configuration_.interfaceChoice,
        .interfaceInUse = outgoing ? outgoing->name + " (" + outgoing->address + ")" : "the system's choice",
        .file = {},
        // The user's file is written; it is in force unless a file beside
        // the program comes first.
        .writable =
            !userFile.empty() && (!fileExists || iniFile_ == userFile || iniFile_ == ConfigurationFileIn(dirs_.system)),
        .interfaces = {},
    };
    content.file = content.writable ? userFile : fileExists ? iniFile_ : std::filesystem::path();
    try {
        content.interfaces = ListIPv4Interfaces();
    } catch (const SocketError& listing) {
        content.interfaceInUse += " (the interfaces cannot be listed: " + std::string(listing.what()) + ")";
    }
    auto* dialog = new NetworkDialog(
        content,
        [this](const std::string& address, const std::string& choice) { return applyNetwork(address, choice); },
        window_.get());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    networkDialog_ = dialog;
    dialog->open();
}

std::string LoaderShell::applyNetwork(const std::string& address, const std::string& interfaceChoice)
{
    const std::filesystem::path userFile = ConfigurationFileIn(dirs_.user);
    try {
        if (!interfaceChoice.empty())
            ResolveInterface(interfaceChoice);
        // The file in force is the user's, the system's or none: its other
        // lines are kept in the user's file.
        WriteConfigurationFile(userFile, WithNetSettings(ReadConfigurationBytes(iniFile_).value_or(std::string()),
                                                         address, interfaceChoice));
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    iniFile_ = userFile;
    configuration_.address = address;
    configuration_.interfaceChoice = interfaceChoice;
    configuration_.problem.clear();
    targetAddress_ = address;

    stopReceiving();
    // Gone before the endpoint reopens: ending, the thread wakes the
    // endpoint's waits for good, and that must not reach the new socket's.
    receiveThread_.reset();
    std::optional<std::string> socketError;
    try {
        endpoint_.reopen(address, interfaceChoice);
    } catch (const SocketError& reopening) {
        socketError = reopening.what();
    }
    window_->LogLine("Target address: " + HostForMessage(targetAddress_));
    if (socketError) {
        window_->LogLine("ERROR - " + *socketError);
        return {};
    }
    logOutgoingInterface();
    startReceiving();
    return {};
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
    const std::string& choice = configuration_.interfaceChoice;
    const auto& outgoing = endpoint_.outgoingInterface();
    session->append(std::string("vel-loader ") + VersionText());
    session->append("Configuration: " + (!configuration_.problem.empty() ? configuration_.problem
                                         : iniRead                       ? iniFile.string()
                                                                         : std::string("none")));
    session->append("Address: " + (configuration_.problem.empty() ? HostForMessage(targetAddress_) : "none"));
    session->append("Interface: " + (outgoing         ? outgoing->name + " (" + outgoing->address + ")"
                                     : choice.empty() ? std::string("the system's choice")
                                                      : choice + " (not in use)"));
    session->append("Unit locks: " + lockDirectoryText());
}

// Without the key nothing changes.  A trace that cannot be opened is
// reported in the log and the window works without it.
void LoaderShell::startTrace()
{
    const std::optional<std::filesystem::path>& path = configuration_.trace;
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
