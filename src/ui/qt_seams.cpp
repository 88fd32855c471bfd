#include "ui/qt_seams.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace vel {

QtSupervisionTimer::QtSupervisionTimer()
{
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (handler_)
            handler_();
    });
}

void QtSupervisionTimer::start()
{
    if (handler_)
        timer_.start();
}

std::optional<std::string> QtFileChooser::chooseFirmwareFile()
{
    QFileDialog dialog(parent_);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix("cry");
    dialog.setNameFilter("*.cry");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst().toStdString();
}

void QtErrorBox::showError(const std::string& message)
{
    QMessageBox::critical(parent_, QApplication::applicationName(), QString::fromStdString(message));
}

} // namespace vel
