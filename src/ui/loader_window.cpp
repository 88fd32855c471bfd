#include "ui/loader_window.h"

#include <QCloseEvent>
#include <QShortcut>

#include "net/udp_endpoint.h"
#include "ui/qt_seams.h"

namespace vel {
namespace {

QString toQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

LoaderWindow::LoaderWindow(WindowSeams seams)
    : ownFileChooser_(seams.fileChooser ? nullptr : std::make_unique<QtFileChooser>(this)),
      ownErrorBox_(seams.errorBox ? nullptr : std::make_unique<QtErrorBox>(this)),
      ownQuestionBox_(seams.questionBox ? nullptr : std::make_unique<QtQuestionBox>(this)),
      endpoint_(seams.endpoint),
      errorBox_(seams.errorBox ? *seams.errorBox : *ownErrorBox_,
                [this](const std::string& message) {
                    if (session_)
                        session_->append("Error box: " + message);
                }),
      questionBox_(seams.questionBox ? *seams.questionBox : *ownQuestionBox_),
      timer_(seams.timer, errorBox_)
{
    buildLayout();
    targetList_ = new TargetList(CVELselect);
    progress_ = new RunProgress(Panel2, [this] {
        const auto progress = operations_->run.progress();
        return RunProgress::Sample{operations_->run.FileOpen(), progress.acknowledged, progress.total};
    });
    progress_->setObjectName("RunProgress");
    progress_->setGeometry(8, 82, 369, 5);

    const OperationContext context{state_, *this, *this, timer_, endpoint_,
                                   seams.unitLocks ? *seams.unitLocks : ownUnitLocks_};
    operations_ = std::make_unique<Operations>(context, seams.fileChooser ? *seams.fileChooser : *ownFileChooser_,
                                               seams.clock ? *seams.clock : steadyClock_);
    wireControls();
}

LoaderWindow::~LoaderWindow() { stopReceiveThread(); }

template <typename Handler> void LoaderWindow::guarded(Handler handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        errorBox_.showError(error.what());
    }
}

void LoaderWindow::wireControls()
{
    Operations& ops = *operations_;
    const auto onClick = [this](QAbstractButton* button, auto handler) {
        connect(button, &QAbstractButton::clicked, this, [this, handler] { guarded(handler); });
    };
    onClick(Locate, [&ops] { ops.locate.LocateClick(); });
    onClick(BLDR_Mode, [this, &ops] { followRun([&ops] { ops.capture.BLDR_ModeClick(); }); });
    onClick(StopCapture, [&ops] { ops.capture.StopCaptureClick(); });
    onClick(BSource, [&ops] { ops.run.BSourceClick(); });
    onClick(BProgram, [this, &ops] { followRun([&ops] { ops.run.BProgramClick(); }); });
    onClick(BErase, [this, &ops] { followRun([&ops] { ops.erase.BEraseClick(); }); });
    onClick(BEraseEE, [this, &ops] { followRun([&ops] { ops.erase.BEraseEEClick(); }); });
    onClick(BErasePRG, [this, &ops] { followRun([&ops] { ops.erase.BErasePRGClick(); }); });
    onClick(BResetVEL, [&ops] { ops.erase.BResetVELClick(); });
    onClick(CBIPaddr, [&ops] { ops.addressBox.CBIPaddrClick(); });
    onClick(BUpdateVEL, [&ops] { ops.address.BUpdateVELClick(); });
    connect(targetList_, &TargetList::operatorChanged, this,
            [this, &ops] { guarded([&ops] { ops.selection.CVELselectChange(); }); });
    // Keys for the two commands used most; a disabled button ignores its key.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this), &QShortcut::activated, BSource,
            &QAbstractButton::click);
    connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, Locate, &QAbstractButton::click);
    wireSessionActions();
    acceptFileDrops();
}

void LoaderWindow::followRun(const std::function<void()>& command)
{
    // The progress bar follows at once, even when a send fails part-way.
    struct FollowRun {
        RunProgress& progress;
        ~FollowRun() { progress.follow(); }
    } follow{*progress_};
    command();
}

void LoaderWindow::FormCreate(const std::string& targetAddress, const std::optional<std::string>& socketError)
{
    state_.Captured = false;
    Memo1->clearLog();
    LogLine("Target address: " + HostForMessage(targetAddress));
    if (socketError)
        LogLine("ERROR - " + *socketError);
    targetList_->clear();
    state_.channel.Targets.clear();
    EIPAddr->clear();

    for (QWidget* enabled : std::initializer_list<QWidget*>{Locate, BLDR_Mode, BSource, ESource, CVELselect, Memo1})
        enabled->setEnabled(true);
    for (QWidget* disabled : std::initializer_list<QWidget*>{StopCapture, BResetVEL, BProgram, BErase, BEraseEE,
                                                             BErasePRG, CBIPaddr, EIPAddr, BUpdateVEL})
        disabled->setEnabled(false);
    CBIPaddr->setChecked(false);

    state_.channel.CurrentTarget = kNoTarget;
    state_.FileSelected = false;
    state_.channel.ControlSeq.reset();
}

int LoaderWindow::FindSelectedTarget() const
{
    const QString text = targetList_->text();
    return state_.channel.Targets.FindTarget(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

bool LoaderWindow::isListed(const std::string& key) const
{
    return targetList_->findEntry(QString::fromStdString(key)) >= 0;
}

void LoaderWindow::addListEntry(const std::string& key) { targetList_->addEntry(QString::fromStdString(key)); }

void LoaderWindow::setListTextFromCode(const std::string& key)
{
    targetList_->setTextFromCode(QString::fromStdString(key));
}

void LoaderWindow::ShowTargetIP()
{
    const int selected = FindSelectedTarget();
    if (selected < 0)
        return;
    const StatusReply& record = state_.channel.Targets.record(static_cast<std::size_t>(selected));
    // During a run this happens for every record: skip the formatting when
    // the field already shows this address.
    if (!shownAddress_.text.isEmpty() && record.ipOctets() == shownAddress_.octets &&
        EIPAddr->text() == shownAddress_.text)
        return;
    const std::string address = record.ipText();
    shownAddress_ = {record.ipOctets(), QString::fromLatin1(address.data(), static_cast<qsizetype>(address.size()))};
    EIPAddr->setText(shownAddress_.text);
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

bool LoaderWindow::mayCloseDuringRun()
{
    ProgrammingRun& run = operations_->run;
    if (!run.FileOpen())
        return true;
    const ProgrammingRun::Progress progress = run.progress();
    const std::string unit = run.unitKey();
    const std::string question =
        "Programming " + (unit.empty() ? std::string() : unit + " ") + "is at " +
        std::to_string(progress.total == 0 ? 0 : progress.acknowledged * 100 / progress.total) + " % (" +
        std::to_string(progress.acknowledged) + " of " + std::to_string(progress.total) +
        " records). Closing now leaves a partial image in the unit. Close anyway?";
    return questionBox_.confirm(question);
}

void LoaderWindow::closeOnSignal(std::string_view signalName)
{
    LogLine("Closing: " + std::string(signalName) + " received");
    closingOnSignal_ = true;
    close();
}

void LoaderWindow::closeEvent(QCloseEvent* event)
{
    // A stop signal closes without asking: nobody may be there to answer.
    if (!closingOnSignal_ && !mayCloseDuringRun()) {
        event->ignore();
        return;
    }
    stopReceiveThread();
    // The run is aborted after the last reply has been taken in: its
    // acknowledgement, taken in after the abort, would log "Programming
    // Complete".  A run that ended meanwhile has logged its own end.
    operations_->run.Abort("  Programming Aborted: the window was closed");
    timer_.stop();
    event->accept();
}

} // namespace vel
