#pragma once

#include <QPointer>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "config/configuration.h"
#include "net/receive_thread.h"
#include "net/udp_endpoint.h"
#include "trace/packet_trace.h"
#include "ui/loader_window.h"
#include "ui/network_dialog.h"
#include "ui/qt_seams.h"
#include "ui/window_session.h"

namespace vel {

// Seams that tests replace; null means the production one.
struct ShellSeams {
    SupervisionTimer* timer = nullptr;
    FileChooser* fileChooser = nullptr;
    ErrorBox* errorBox = nullptr;
    QuestionBox* questionBox = nullptr;
};

// The whole window program, started as it starts: configuration read, the
// endpoint opened, the window built and connected to the session and the
// session's record, the window put into its initial state, the receive
// thread running and handing each datagram to the session.  Tests build it
// with their own INI file and seams.
class LoaderShell {
public:
    // What the INI file says for the window; `problem` names the file and why
    // it cannot be read, empty when it was read (or there is none).
    struct Configuration {
        std::string address;
        std::string interfaceChoice;
        std::optional<std::filesystem::path> trace;
        std::string problem;
    };

    // `dirs`: the folders searched for `iniFile`; the Network dialog writes
    // the file in the user's folder, and only shows the settings when there
    // is none.
    explicit LoaderShell(const std::filesystem::path& iniFile, ShellSeams seams = {},
                         ConfigurationDirs dirs = {{}, {}});
    ~LoaderShell();

    LoaderWindow& window() { return *window_; }
    LoaderSession& session() { return session_->session(); }
    // The session's record; null when it could not be started.
    SessionRecord* record() { return session_->record(); }
    UdpEndpoint& endpoint() { return endpoint_; }
    const std::string& targetAddress() const { return targetAddress_; }
    // The running receive thread; null when the socket could not be opened.
    const TCRecvThread* receiveThread() const { return receiveThread_.get(); }

private:
    // Starts the receive thread on the endpoint; closing the window stops it
    // and waits for it.
    void startReceiving();
    void stopReceiving();
    void writeSessionHeader(const std::filesystem::path& iniFile);
    void startTrace();
    void logOutgoingInterface();
    // The Network dialog, opened from the log's menu and by the Preferences
    // key; refused while a programming run goes.
    void addNetworkAction();
    void openNetworkDialog();
    // Writes the address and the interface into the user's file and reopens
    // the endpoint with them; why it could not, or empty.
    std::string applyNetwork(const std::string& address, const std::string& interfaceChoice);

    std::filesystem::path iniFile_; // the file in force
    ConfigurationDirs dirs_;
    Configuration configuration_;
    std::string targetAddress_;
    std::unique_ptr<PacketTrace> trace_; // [Net] Trace; outlives the endpoint's use of it
    UdpEndpoint endpoint_;
    QtSupervisionTimer ownTimer_;
    // Made after the window and destroyed after it: the window shows the
    // session and writes into its record until it is gone.
    std::unique_ptr<WindowSession> session_;
    std::unique_ptr<LoaderWindow> window_;
    std::unique_ptr<TCRecvThread> receiveThread_;
    QPointer<NetworkDialog> networkDialog_;
};

} // namespace vel
