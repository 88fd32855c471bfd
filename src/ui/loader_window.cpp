#include "ui/loader_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QShortcut>

#include <utility>

#include "net/udp_endpoint.h"
#include "ui/qt_seams.h"
#include "ui/run_progress_text.h"

namespace vel {
namespace {

QString toQString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

} // namespace

LoaderWindow::LoaderWindow(WindowSeams seams)
    : ownFileChooser_(seams.fileChooser ? nullptr : std::make_unique<QtFileChooser>(this)),
      ownErrorBox_(seams.errorBox ? nullptr : std::make_unique<QtErrorBox>(this)),
      ownQuestionBox_(seams.questionBox ? nullptr : std::make_unique<QtQuestionBox>(this)),
      fileChooser_(seams.fileChooser ? *seams.fileChooser : *ownFileChooser_),
      errorBox_(seams.errorBox ? *seams.errorBox : *ownErrorBox_),
      questionBox_(seams.questionBox ? *seams.questionBox : *ownQuestionBox_)
{
    buildLayout();
    targetList_ = new TargetList(CVELselect);
    progress_ = new RunProgress(
        Panel2,
        [this] {
            const auto progress = session_->runProgress();
            return RunProgress::Sample{session_->runActive(), progress.acknowledged, progress.total};
        },
        seams.clock ? *seams.clock : steadyClock_);
    progress_->setObjectName("RunProgress");
    // Between the group box and the bottom row of commands: room for a line
    // of text across the panel.
    progress_->setGeometry(8, 403, 369, 13);
    // Keys for the two commands used most; a disabled button ignores its key.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this), &QShortcut::activated, BSource,
            &QAbstractButton::click);
    connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, Locate, &QAbstractButton::click);
    wireSessionActions();
    acceptFileDrops();
}

LoaderWindow::~LoaderWindow() = default;

void LoaderWindow::connectSession(LoaderSession& session)
{
    session_ = &session;
    const auto onClick = [this, &session](QAbstractButton* button, Control control) {
        connect(button, &QAbstractButton::clicked, this, [&session, control] { session.click(control); });
    };
    onClick(Locate, Control::Locate);
    onClick(BLDR_Mode, Control::CaptureTarget);
    onClick(StopCapture, Control::StopCapture);
    onClick(BProgram, Control::Program);
    onClick(BErase, Control::Erase);
    onClick(BEraseEE, Control::EraseData);
    onClick(BErasePRG, Control::EraseProgram);
    onClick(BResetVEL, Control::Reset);
    onClick(CBIPaddr, Control::AddressBox);
    onClick(BUpdateVEL, Control::Update);
    connect(BSource, &QAbstractButton::clicked, this, [&session] { session.chooseFile(); });
    // Every change of the fields reaches the session, also one made through
    // an accessibility tool; the list's handler runs for the operator's only.
    const auto listText = [this]() -> std::u16string {
        const QString text = targetList_->text();
        return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
    };
    connect(CVELselect, &QComboBox::currentTextChanged, this,
            [this, &session, listText] { session.targetListChanged(listText(), targetList_->hasSelectedEntry()); });
    connect(targetList_, &TargetList::operatorChanged, this,
            [this, &session, listText] { session.targetListEdited(listText(), targetList_->hasSelectedEntry()); });
    connect(EIPAddr, &QLineEdit::textChanged, this,
            [&session](const QString& text) { session.addressEdited(text.toStdString()); });
    connect(CBIPaddr, &QAbstractButton::toggled, this,
            [&session](bool checked) { session.addressBoxToggled(checked); });
}

void LoaderWindow::FormCreate(const std::string& targetAddress, const std::optional<std::string>& socketError)
{
    Memo1->clearLog();
    LogLine("Target address: " + HostForMessage(targetAddress));
    if (socketError)
        LogLine("ERROR - " + *socketError);
    targetList_->clear();
    EIPAddr->clear();
    for (QWidget* enabled : std::initializer_list<QWidget*>{BSource, ESource, CVELselect, Memo1})
        enabled->setEnabled(true);
    session_->FormCreate();
}

void LoaderWindow::addListEntry(const std::string& key) { targetList_->addEntry(QString::fromStdString(key)); }

void LoaderWindow::setListTextFromCode(const std::string& key)
{
    targetList_->setTextFromCode(QString::fromStdString(key));
}

void LoaderWindow::setControlEnabled(Control control, bool enabled)
{
    switch (control) {
    case Control::Locate: Locate->setEnabled(enabled); break;
    case Control::CaptureTarget: BLDR_Mode->setEnabled(enabled); break;
    case Control::StopCapture: StopCapture->setEnabled(enabled); break;
    case Control::Reset: BResetVEL->setEnabled(enabled); break;
    case Control::Program: BProgram->setEnabled(enabled); break;
    case Control::Erase: BErase->setEnabled(enabled); break;
    case Control::EraseData: BEraseEE->setEnabled(enabled); break;
    case Control::EraseProgram: BErasePRG->setEnabled(enabled); break;
    case Control::AddressBox: CBIPaddr->setEnabled(enabled); break;
    case Control::AddressEdit: EIPAddr->setEnabled(enabled); break;
    case Control::Update: BUpdateVEL->setEnabled(enabled); break;
    }
}

void LoaderWindow::setAddressText(std::string_view text) { EIPAddr->setText(toQString(text)); }

void LoaderWindow::setSourceText(std::string_view text) { ESource->setText(toQString(text)); }

Question LoaderWindow::runQuestion(std::function<std::string(const ProgrammingRun&)> text,
                                   QMessageBox::StandardButton goAhead, QMessageBox::StandardButton defaultButton) const
{
    const LoaderSession& session = *session_;
    return {[&session, text = std::move(text)]() -> std::optional<std::string> {
                const ProgrammingRun& run = session.operations().run;
                if (!run.FileOpen())
                    return std::nullopt;
                return text(run);
            },
            goAhead, defaultButton};
}

// A run that ends while the question is open withdraws it: the window stays
// open, showing how the run ended, and closes without a question next time.
bool LoaderWindow::mayCloseDuringRun()
{
    if (!session_->runActive())
        return true;
    return questionBox_.confirm(runQuestion(
        [](const ProgrammingRun& run) {
            const ProgrammingRun::Progress progress = run.progress();
            const std::string unit = run.unitKey();
            return "Programming " + (unit.empty() ? std::string() : unit + " ") + "is at " +
                   std::to_string(PercentDone(progress.acknowledged, progress.total)) + " % (" +
                   std::to_string(progress.acknowledged) + " of " + std::to_string(progress.total) +
                   " records). Closing now leaves a partial image in the unit. Close anyway?";
        },
        QMessageBox::Close, QMessageBox::Cancel));
}

void LoaderWindow::askToAbortRun()
{
    const bool abort = questionBox_.confirm(runQuestion(
        [](const ProgrammingRun& run) {
            const std::string unit = run.unitKey();
            return "Abort programming" + (unit.empty() ? std::string() : " " + unit) + "?";
        },
        QMessageBox::Yes, QMessageBox::No));
    if (abort)
        session_->abortRun();
}

void LoaderWindow::keyPressEvent(QKeyEvent* event)
{
    // Only a key no control took comes here: Esc still closes a list's
    // pop-up or a completion first.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && session_->runActive()) {
        askToAbortRun();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LoaderWindow::closeOnSignal(std::string_view signalName)
{
    LogLine("Closing: " + std::string(signalName) + " received");
    closingOnSignal_ = true;
    // The abort line goes into the record now, after the last reply: a
    // dialog open meanwhile (the close question, the file dialog, an error
    // box) holds up the close until it is closed below.
    if (const auto closing = std::exchange(closing_, nullptr))
        closing();
    session_->closeWindow();
    for (QWidget* dialog = QApplication::activeModalWidget(); dialog != nullptr;) {
        dialog->close();
        QWidget* next = QApplication::activeModalWidget();
        if (next == dialog)
            break;
        dialog = next;
    }
    close();
}

void LoaderWindow::closeEvent(QCloseEvent* event)
{
    // A stop signal closes without asking: nobody may be there to answer.
    // One that came while the question was open closes too.
    if (!closingOnSignal_) {
        const bool mayClose = mayCloseDuringRun();
        if (!mayClose && !closingOnSignal_) {
            event->ignore();
            return;
        }
    }
    // The run is aborted after the last reply has been taken in: its
    // acknowledgement, taken in after the abort, would log "Programming
    // Complete".  A run that ended meanwhile has logged its own end.
    if (closing_)
        closing_();
    session_->closeWindow();
    event->accept();
}

} // namespace vel
