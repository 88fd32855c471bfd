#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fake_screen.h"
#include "operations/loader_session.h"
#include "recording_seams.h"
#include "reply_builder.h"

// Log lines, compared as a whole or in part.
using Lines = std::vector<std::string>;
Lines operator+(Lines head, const Lines& tail);
bool contains(const Lines& lines, const std::string& line);
// The first `count` lines (fewer when there are fewer).
Lines firstLines(const Lines& lines, std::size_t count);

// The session on the fake screen with a manual timer and clock, a recording
// socket, scripted dialogs and unit locks in memory, started as the program
// starts it.  Controls are named as the window names its widgets ("BProgram",
// "CBIPaddr"); the operator's edits are shown on the screen and forwarded to
// the session, as the window does.
class ScreenHarness : public FakedSeams {
public:
    // `timer`, when given, replaces the manual one.
    explicit ScreenHarness(vel::SupervisionTimer* timer = nullptr);

    vel::LoaderSession& session() { return session_; }
    vel::LoaderState& state() { return session_.state(); }
    vel::Operations& operations() { return session_.operations(); }

    // The next request's sequence number, i.e. what a reply to the last one carries.
    std::uint16_t lastSequence();
    void reply(const UnitReply& reply);
    // A reply to the latest request, from unit `id` with `status`.
    void answer(std::uint8_t type, std::array<std::uint8_t, 2> id, std::uint16_t status);

    // The operator: a click on the widget `name` (File opens the scripted
    // dialog), whether it is enabled, a drop-down choice of entry `index`,
    // typing into the list (which selects an entry only when the text is
    // one), typing an address, dropping a file.
    void click(const char* name);
    bool enabled(const char* name);
    void chooseEntry(std::size_t index);
    void typeListText(const std::string& text);
    void typeAddress(const std::string& text);
    // The list's text changed as a change from code does, without the
    // change handler: an entry is selected only when the text is one.
    void setListTextQuietly(const std::string& text);
    void dropFile(const std::string& path) { session_.fileDropped(path); }

    Lines log() const { return screen.log(); }
    // Log lines written since the last call.
    Lines newLogLines();
    // Enabled state of the target commands, in a fixed order, as text
    // (e.g. "Locate BLDR_Mode ..."), for compact expectations.
    std::string enabledCommands();

    FakeScreen screen;
    // Commands that told the screen to follow the run.
    int runCommands = 0;

private:
    vel::LoaderSession session_;
    std::size_t logSeen_ = 0;
};
