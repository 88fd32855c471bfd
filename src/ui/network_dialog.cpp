// The Network dialog, laid out in fixed pixels as the window is.
#include "ui/network_dialog.h"

#include <QAccessible>

#include "config/ini_text.h"
#include "config/target_address.h"

namespace vel {
namespace {

constexpr int kWidth = 460;
constexpr int kHeight = 380;
constexpr int kFieldLeft = 130;

// Builds a child widget whose constructor takes `args` and then the parent: `place<QLabel>(this,
// ..., QString())` calls `QLabel(QString(), this)`, and with no `args` the parent alone is passed.
// The parent owns the result, so the pointer is not deleted by hand.
template <typename Widget, typename... Args>
Widget* place(QWidget* parent, const char* name, QRect geometry, const QString& accessibleName, Args&&... args)
{
    auto* widget = new Widget(std::forward<Args>(args)..., parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    // Labels are read by their text.
    if (!accessibleName.isEmpty())
        widget->setAccessibleName(accessibleName);
    return widget;
}

// A caption on the left of `field`, whose mnemonic moves the focus to it.
void caption(QWidget* parent, const QString& text, QWidget* field)
{
    // The field's geometry must be set before this runs, since the label takes its row and height
    // from it. The label spans 12 to 126 (130 - 16 = 114 wide), 4 px short of the field. The `&`
    // in the text works as a shortcut only through the buddy.
    auto* label = new QLabel(text, parent);
    label->setGeometry(12, field->y(), kFieldLeft - 16, field->height());
    label->setBuddy(field);
}

QString yesNo(bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); }

} // namespace

NetworkDialog::NetworkDialog(const NetworkDialogContent& content, Apply apply, QWidget* parent)
    : QDialog(parent), apply_(std::move(apply))
{
    setObjectName(QStringLiteral("NetworkDialog"));
    setWindowTitle(QStringLiteral("Network"));
    // A dialog is a window of its own and does not inherit its parent's font, so the font is
    // copied. This comes before `buildLayout`, which measures the list's columns with it.
    if (parent != nullptr)
        setFont(parent->font());
    setFixedSize(kWidth, kHeight);
    buildLayout(content);
}

void NetworkDialog::buildLayout(const NetworkDialogContent& content)
{
    const int fieldWidth = kWidth - kFieldLeft - 12;
    file_ =
        place<QLineEdit>(this, "settingsFile", {kFieldLeft, 12, fieldWidth, 22}, QStringLiteral("Settings file"),
                         content.file.empty() ? QStringLiteral("none") : QString::fromStdString(content.file.string()));
    file_->setReadOnly(true);
    file_->setCursorPosition(0);
    file_->setToolTip(file_->text());
    caption(this, QStringLiteral("Settings &file:"), file_);
    note_ = place<QLabel>(this, "settingsNote", {12, 40, kWidth - 24, 32}, QString(),
                          content.writable ? QStringLiteral("The address and the interface are saved in this file "
                                                            "and apply at once.")
                                           : QStringLiteral("This file beside the program is in force: change it "
                                                            "there. Nothing is changed here."));
    note_->setWordWrap(true);

    address_ = place<QLineEdit>(this, "targetAddress", {kFieldLeft, 80, 180, 22}, QStringLiteral("Target address"),
                                QString::fromStdString(content.address));
    // Read-only rather than disabled, so the address can still take the focus and be copied.
    address_->setReadOnly(!content.writable);
    caption(this, QStringLiteral("Target &address:"), address_);

    interface_ =
        place<QComboBox>(this, "interfaceChoice", {kFieldLeft, 108, fieldWidth, 22}, QStringLiteral("Interface"));
    // An item's data is what `accept` hands to `apply_`: empty here, the bare name below, while
    // the visible text adds the address. An empty configured choice therefore finds this first
    // row.
    interface_->addItem(QStringLiteral("The system's choice"), QString());
    for (const NetworkInterface& entry : content.interfaces) {
        const QString name = QString::fromStdString(entry.name);
        interface_->addItem(name + " (" + QString::fromStdString(entry.address) + ")", name);
    }
    const int chosen = interface_->findData(QString::fromStdString(content.interfaceChoice));
    if (chosen >= 0) {
        interface_->setCurrentIndex(chosen);
    } else {
        // A choice the list does not hold (an address, or a name that is gone)
        // is shown as it is written.
        interface_->addItem(QString::fromStdString(content.interfaceChoice),
                            QString::fromStdString(content.interfaceChoice));
        // Its data is the same text, so OK without a new choice passes the configured value on
        // unchanged.
        interface_->setCurrentIndex(interface_->count() - 1);
    }
    interface_->setEnabled(content.writable);
    caption(this, QStringLiteral("&Interface:"), interface_);

    inUse_ = place<QLabel>(this, "interfaceInUse", {kFieldLeft, 136, fieldWidth, 22}, QString(),
                           QString::fromStdString(content.interfaceInUse));
    caption(this, QStringLiteral("In use:"), inUse_);

    interfaces_ = place<QTreeWidget>(this, "interfaceList", {12, 190, kWidth - 24, 110},
                                     QStringLiteral("Interfaces of this machine"));
    interfaces_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Address"), QStringLiteral("Up"),
                                  QStringLiteral("Multicast"), QStringLiteral("Loopback")});
    interfaces_->setRootIsDecorated(false);
    for (const NetworkInterface& entry : content.interfaces) {
        interfaces_->addTopLevelItem(
            new QTreeWidgetItem({QString::fromStdString(entry.name), QString::fromStdString(entry.address),
                                 yesNo(entry.up), yesNo(entry.multicast), yesNo(entry.loopback)}));
    }
    // Widths are fitted only after the rows are in, as they follow the contents.
    for (int column = 0; column < interfaces_->columnCount(); ++column)
        interfaces_->resizeColumnToContents(column);
    auto* listCaption = new QLabel(QStringLiteral("Interfaces of this &machine:"), this);
    listCaption->setGeometry(12, 166, kWidth - 24, 20);
    listCaption->setBuddy(interfaces_);

    problem_ = place<QLabel>(this, "problem", {12, 306, kWidth - 24, 32}, QString());
    problem_->setWordWrap(true);

    cancel_ = place<QPushButton>(this, "cancel", {kWidth - 92, kHeight - 36, 80, 25},
                                 content.writable ? QStringLiteral("Cancel") : QStringLiteral("Close"),
                                 content.writable ? QStringLiteral("Cancel") : QStringLiteral("Close"));
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // `ok_` stays null when the settings cannot be written; `accept` and the tab order below test
    // for that.
    if (content.writable) {
        ok_ = place<QPushButton>(this, "ok", {kWidth - 180, kHeight - 36, 80, 25}, QStringLiteral("OK"),
                                 QStringLiteral("OK"));
        ok_->setDefault(true);
        connect(ok_, &QPushButton::clicked, this, &NetworkDialog::accept);
        setTabOrder(ok_, cancel_);
    } else {
        cancel_->setDefault(true);
    }
    setTabOrder(file_, address_);
    setTabOrder(address_, interface_);
    setTabOrder(interface_, interfaces_);
    // Tab runs from file, address, interface and list to OK and Cancel, or from the list straight
    // to Close when there is no OK.
    setTabOrder(interfaces_, ok_ != nullptr ? static_cast<QWidget*>(ok_) : cancel_);
    address_->setFocus();
}

// Sends the event itself on each call, so a repeated problem is reported too. The text is set
// first, since assistive technology reads it in answer to the event.
void NetworkDialog::showProblem(const std::string& problem)
{
    problem_->setText(QString::fromStdString(problem));
    QAccessibleEvent changed(problem_, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

void NetworkDialog::accept()
{
    // Without an OK button the dialog is a view only: the call does nothing, and the dialog stays
    // open until it is closed through `reject`.
    if (ok_ == nullptr)
        return;
    // The copy is made in the same statement, while the temporary from `toStdString` still lives.
    const std::string address(ini::Trimmed(address_->text().toStdString()));
    if (const auto problem = TargetAddressProblem(address)) {
        showProblem(*problem);
        address_->setFocus();
        return;
    }
    // Reached only with an address that passed the check. A refusal leaves the dialog open with
    // the input as typed, so the operator can correct it and press OK again.
    const std::string problem = apply_(address, interface_->currentData().toString().toStdString());
    if (!problem.empty()) {
        showProblem(problem);
        return;
    }
    QDialog::accept();
}

} // namespace vel
