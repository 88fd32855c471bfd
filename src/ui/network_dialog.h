#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "net/network_interfaces.h"

namespace vel {

// What the Network dialog shows.
struct NetworkDialogContent {
    std::string address;         // where requests go now
    std::string interfaceChoice; // the configured interface; empty: the system's choice
    std::string interfaceInUse;  // as the log names it, or a phrase for none
    // The user's settings file, which the dialog writes; or, when not
    // `writable`, the file in force; empty: none.
    std::filesystem::path file;
    // False when `file` lies beside the program and so takes precedence over
    // the user's file, the one the dialog writes: then it only shows.
    bool writable = true;
    std::vector<NetworkInterface> interfaces; // this machine's, as listed
};

// The dialog titled "Network": the target address and the interface, the
// machine's interfaces with their IPv4 addresses, and the settings file.  An
// address is checked as the INI reader's callers check it before `apply`
// gets it; `apply` writes and applies the settings and returns why it could
// not, empty when it did, which closes the dialog.
class NetworkDialog : public QDialog {
public:
    using Apply = std::function<std::string(const std::string& address, const std::string& interfaceChoice)>;

    NetworkDialog(const NetworkDialogContent& content, Apply apply, QWidget* parent);

    // Checks the address and applies; what the OK button does.
    void accept() override;

private:
    void buildLayout(const NetworkDialogContent& content);
    void showProblem(const std::string& problem);

    Apply apply_;
    QLineEdit* file_ = nullptr;
    QLabel* note_ = nullptr;
    QLineEdit* address_ = nullptr;
    QComboBox* interface_ = nullptr;
    QLabel* inUse_ = nullptr;
    QTreeWidget* interfaces_ = nullptr;
    QLabel* problem_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace vel
