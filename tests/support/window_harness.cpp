/*
 * Runs the real window and its session against recorded or scripted seams. Clicks go through the
 * Qt widgets, found by object name, while unit replies are handed straight to the session. The log
 * is read back from the window's text, with a mark that hides the start-up lines from
 * newLogLines().
 */
#include "window_harness.h"

#include <gtest/gtest.h>

// `window_` is declared before `session_`, which is built on it and so is destroyed first.
WindowHarness::WindowHarness()
    : window_(vel::WindowSeams{&chooser, &errors, &questions, &clock}),
      session_(window_, sender, timer, &clock, &unitLocks)
{
    window_.FormCreate("127.0.0.1", std::nullopt);
    window_.show();
    logSeen_ = static_cast<int>(log().size());
}

std::uint16_t WindowHarness::lastSequence()
{
    return static_cast<std::uint16_t>(state().channel.ControlSeq.next() - 1);
}

void WindowHarness::reply(const UnitReply& reply) { session().ProcessReply(reply.bytes(), reply.length); }

void WindowHarness::answer(std::uint8_t type, std::array<std::uint8_t, 2> id, std::uint16_t status)
{
    reply(ReplyOf(lastSequence(), type, id, status));
}

QPushButton* WindowHarness::button(const char* name)
{
    auto* found = window_.findChild<QPushButton*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

void WindowHarness::click(const char* name)
{
    // CBIPaddr is a check box, which the QPushButton search in button() would not find.
    if (QString::fromLatin1(name) == "CBIPaddr")
        addressBox()->click();
    else
        button(name)->click();
}

QCheckBox* WindowHarness::addressBox() { return window_.findChild<QCheckBox*>("CBIPaddr"); }
QLineEdit* WindowHarness::edit(const char* name) { return window_.findChild<QLineEdit*>(QString::fromLatin1(name)); }
QComboBox* WindowHarness::targetList() { return window_.findChild<QComboBox*>("CVELselect"); }

QStringList WindowHarness::log()
{
    const QString text = window_.log().toPlainText();
    // Splitting an empty text would give one empty line, and the count of lines seen would start
    // at 1 instead of 0.
    return text.isEmpty() ? QStringList() : text.split('\n');
}

QStringList WindowHarness::newLogLines()
{
    const QStringList all = log();
    const QStringList fresh = all.mid(logSeen_);
    logSeen_ = static_cast<int>(all.size());
    return fresh;
}

std::string WindowHarness::enabledCommands()
{
    std::string out;
    for (const char* name : {"Locate", "BLDR_Mode", "StopCapture", "BResetVEL", "BProgram", "BErase", "BEraseEE",
                             "BErasePRG", "BUpdateVEL"}) {
        if (button(name)->isEnabled())
            out += std::string(out.empty() ? "" : " ") + name;
    }
    if (addressBox()->isEnabled())
        out += " CBIPaddr";
    if (edit("EIPAddr")->isEnabled())
        out += " EIPAddr";
    return out;
}
