#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

#include <string>

#include "recording_seams.h"
#include "reply_builder.h"
#include "scripted_question_box.h"
#include "ui/loader_window.h"
#include "ui/window_session.h"

// The real window with a manual timer and clock, a recording endpoint and
// scripted dialogs, connected to its session as the shell connects it and
// started as the program starts it.
class WindowHarness : public FakedSeams {
public:
    WindowHarness();

    vel::LoaderWindow& window() { return window_; }
    vel::LoaderSession& session() { return session_.session(); }
    vel::LoaderState& state() { return session().state(); }
    vel::Operations& operations() { return session().operations(); }
    QString startSessionRecord(const QString& directory) { return session_.startSessionRecord(directory); }
    vel::SessionRecord* record() { return session_.record(); }

    // The next request's sequence number, i.e. what a reply to the last one carries.
    std::uint16_t lastSequence();

    void reply(const UnitReply& reply);
    // A reply to the latest request, from unit `id` with `status`.
    void answer(std::uint8_t type, std::array<std::uint8_t, 2> id, std::uint16_t status);

    void click(const char* name);
    QPushButton* button(const char* name);
    QCheckBox* addressBox();
    QLineEdit* edit(const char* name);
    QComboBox* targetList();

    QStringList log();
    // Log lines written since the last call.
    QStringList newLogLines();

    // Enabled state of the target commands, in a fixed order, as text
    // (e.g. "Locate BLDR_Mode ..."), for compact expectations.
    std::string enabledCommands();

    ScriptedQuestionBox questions;

private:
    vel::LoaderWindow window_;
    vel::WindowSession session_;
    int logSeen_ = 0;
};
