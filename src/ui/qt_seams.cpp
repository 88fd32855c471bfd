/*
 * Implements the program's timer, file chooser, error box and question box with Qt. The three
 * dialogs are modal and hold their caller in a nested event loop until the operator answers, so
 * timers and other events still run meanwhile. The question box relies on that to reread its text
 * while it waits.
 */
#include "ui/qt_seams.h"

#include <QFileDialog>
#include <QMessageBox>

#include "ui/desktop_identity.h"
#include "ui/last_folder.h"

namespace vel {
namespace {
// Often enough that a percentage in the text keeps up with the run.
constexpr int kQuestionRereadMs = 200;
} // namespace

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
    // Without a handler a stopped timer stays stopped. With one, a running timer starts its
    // interval afresh.
    if (handler_)
        timer_.start();
}

std::optional<std::string> QtFileChooser::chooseFirmwareFile()
{
    // Qt's own dialog everywhere, without the places bar.  A typed name need
    // not exist yet: Program reports a missing file in the log.
    QFileDialog dialog(parent_);
    // Set before the other properties, as Qt asks; the lookup of the sidebar below also needs Qt's
    // own widgets.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(QStringLiteral("cry"));
    dialog.setNameFilter(QStringLiteral("*.cry"));
    dialog.setDirectory(RememberedFolder());
    dialog.setSidebarUrls({});
    if (auto* places = dialog.findChild<QWidget*>(QStringLiteral("sidebar")))
        places->hide();
    // Cancelling leaves the remembered folder as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().constFirst();
    RememberFolderOf(chosen);
    return chosen.toStdString();
}

void QtErrorBox::showError(const std::string& message)
{
    QMessageBox::critical(parent_, QString::fromLatin1(kApplicationTitle), QString::fromStdString(message));
}

bool QtQuestionBox::confirm(const Question& question)
{
    const std::optional<std::string> shown = question.text();
    if (!shown)
        return false;
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kApplicationTitle), QString::fromStdString(*shown),
                    question.goAhead | question.defaultButton, parent_);
    box.setDefaultButton(question.defaultButton);
    box.setEscapeButton(question.defaultButton);
    QTimer reread;
    reread.setInterval(kQuestionRereadMs);
    QObject::connect(&reread, &QTimer::timeout, &box, [&] {
        const std::optional<std::string> now = question.text();
        if (!now) {
            box.reject();
            return;
        }
        const QString text = QString::fromStdString(*now);
        if (text != box.text())
            box.setText(text);
    });
    reread.start();
    box.exec();
    // The text is read once more, since the question may have lapsed between the last tick and the
    // click. After `reject` no button counts as clicked, so a withdrawn question gives false.
    return question.text() && box.clickedButton() == box.button(question.goAhead);
}

} // namespace vel
