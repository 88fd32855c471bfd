#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "operations/command_controls.h"
#include "operations/error_box.h"
#include "operations/file_chooser.h"
#include "operations/loader_session.h"
#include "operations/monotonic_clock.h"
#include "operations/operator_window.h"
#include "ui/log_view.h"
#include "ui/question_box.h"
#include "ui/run_progress.h"
#include "ui/session_record.h"
#include "ui/target_list.h"

namespace vel {

// The dialogs the window opens; production leaves them null for the Qt ones.
struct WindowSeams {
    FileChooser* fileChooser = nullptr;
    ErrorBox* errorBox = nullptr;
    QuestionBox* questionBox = nullptr;
    // Times the progress strip's time left; null for the steady clock.
    const MonotonicClock* clock = nullptr;
};

// `Form1`: the one window.  It holds the controls, wires each to the
// session's handler for it and shows what the operations decide; the
// protocol rules, the command rules and the state live in the session, which
// the window neither makes nor owns.
class LoaderWindow : public QWidget, public OperatorWindow, public CommandControls {
public:
    explicit LoaderWindow(WindowSeams seams = {});
    ~LoaderWindow() override;

    // Wires each control to `session`'s handler for it; once, before
    // FormCreate.  The session outlives the window's use of it.
    void connectSession(LoaderSession& session);
    // Every log entry from now on goes into `record` too, and the log's menu
    // offers it; the record outlives the window's use of it.
    void recordTo(SessionRecord& record);

    // Startup: the log's first line (and the socket error, if any), an
    // empty target list and address field, and the session's startup reset.
    void FormCreate(const std::string& targetAddress, const std::optional<std::string>& socketError);

    // Called once the window has agreed to close, before the run is aborted:
    // the program stops taking in replies there.
    void onClosing(std::function<void()> closing) { closing_ = std::move(closing); }

    void reportNoSessionRecord(const QString& reason);
    // The running record has stopped writing.
    void stopSessionRecord(const QString& reason);
    // The dialogs the session shows through.
    FileChooser& fileChooser() { return fileChooser_; }
    ErrorBox& errorBox() { return errorBox_; }
    // A command may have started or aborted a programming run.
    void followRun() { progress_->follow(); }
    // Closes as the close button does, without asking anything: nobody is
    // there to answer.  `signalName` is logged as the reason, and a run still
    // going is aborted at once, before any dialog open now is closed.
    void closeOnSignal(std::string_view signalName);

    LogView& log() { return *Memo1; }
    RunProgress& runProgress() { return *progress_; }

    // OperatorWindow
    void LogLine(std::string_view text) override
    {
        Memo1->LogLine(text);
        if (record_)
            record_->append(text);
    }
    void addListEntry(const std::string& key) override;
    void selectFirstEntry() override { targetList_->selectFirstEntry(); }
    void setListTextFromCode(const std::string& key) override;
    void setAddressText(std::string_view text) override;
    void setSourceText(std::string_view text) override;

    // CommandControls
    void setControlEnabled(Control control, bool enabled) override;
    void setAddressBoxChecked(bool checked) override { CBIPaddr->setChecked(checked); }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Esc during a programming run asks whether to abort it.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildLayout();
    // Files dropped anywhere on the window go to the File field.
    void acceptFileDrops();
    void filesDropped(const QStringList& paths);
    // True when the window may close: no run is going, or the operator
    // chose to close anyway.
    bool mayCloseDuringRun();
    // Asks whether to abort the run going, and aborts it if told to.
    void askToAbortRun();
    // A question about the run going, withdrawn once the run has ended.
    Question runQuestion(std::function<std::string(const ProgrammingRun&)> text, QMessageBox::StandardButton goAhead,
                         QMessageBox::StandardButton defaultButton) const;
    void wireSessionActions();
    void saveSessionLogAs();

    QFrame* Panel2 = nullptr;
    QFrame* Panel3 = nullptr;
    QLineEdit* ESource = nullptr;
    QPushButton* BSource = nullptr;
    QPushButton* BProgram = nullptr;
    QPushButton* BErase = nullptr;
    QPushButton* BEraseEE = nullptr;
    QPushButton* BErasePRG = nullptr;
    LogView* Memo1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QCheckBox* CBIPaddr = nullptr;
    QPushButton* BUpdateVEL = nullptr;
    QComboBox* CVELselect = nullptr;
    QPushButton* BLDR_Mode = nullptr;
    QPushButton* StopCapture = nullptr;
    QPushButton* Locate = nullptr;
    QPushButton* BResetVEL = nullptr;
    QLineEdit* EIPAddr = nullptr;
    RunProgress* progress_ = nullptr;
    TargetList* targetList_ = nullptr;

    SteadyClock steadyClock_;
    std::unique_ptr<FileChooser> ownFileChooser_;
    std::unique_ptr<ErrorBox> ownErrorBox_;
    std::unique_ptr<QuestionBox> ownQuestionBox_;
    FileChooser& fileChooser_;
    ErrorBox& errorBox_;
    QuestionBox& questionBox_;
    LoaderSession* session_ = nullptr;
    SessionRecord* record_ = nullptr;
    std::function<void()> closing_;
    // Set by closeOnSignal: the close asks no question.
    bool closingOnSignal_ = false;
    QAction* saveSessionLog_ = nullptr;
    QAction* openSessionFolder_ = nullptr;
};

} // namespace vel
