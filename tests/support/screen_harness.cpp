/*
 * Drives the loader session on a fake screen in place of the window. What the operator does is put
 * on the screen first and then told to the session, so the session finds the screen already
 * changed. Replies take their number from the session's own request counter. The constructor
 * starts the session and marks the end of the log, so newLogLines() leaves out what start-up
 * wrote.
 */
#include "screen_harness.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

using vel::Control;

// The window's widget names of the controls.
constexpr std::pair<const char*, Control> kWidgets[] = {
    {"Locate", Control::Locate},       {"BLDR_Mode", Control::CaptureTarget}, {"StopCapture", Control::StopCapture},
    {"BResetVEL", Control::Reset},     {"BProgram", Control::Program},        {"BErase", Control::Erase},
    {"BEraseEE", Control::EraseData},  {"BErasePRG", Control::EraseProgram},  {"CBIPaddr", Control::AddressBox},
    {"EIPAddr", Control::AddressEdit}, {"BUpdateVEL", Control::Update},
};

Control controlNamed(const std::string& name)
{
    for (const auto& [widget, control] : kWidgets) {
        if (name == widget)
            return control;
    }
    // A misspelt name fails the test here rather than passing as a disabled control. "BSource" is
    // not in the table, so only click() accepts it.
    throw std::invalid_argument("no control " + name);
}

// Turns each char into one char16_t without decoding, so it fits ASCII text only.
std::u16string widened(const std::string& text) { return {text.begin(), text.end()}; }

} // namespace

Lines operator+(Lines head, const Lines& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

bool contains(const Lines& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

Lines firstLines(const Lines& lines, std::size_t count)
{
    return {lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(count, lines.size()))};
}

// The seams of the base class, `screen` and `runCommands` come before `session_` in construction
// order, so they exist before the session is built and are destroyed after it.
ScreenHarness::ScreenHarness(vel::SupervisionTimer* otherTimer)
    : session_(vel::SessionSeams{screen, screen, otherTimer ? *otherTimer : timer, sender, unitLocks, chooser, errors,
                                 clock, [this] { ++runCommands; }})
{
    session_.FormCreate();
    logSeen_ = screen.logLines();
}

std::uint16_t ScreenHarness::lastSequence()
{
    // Where next() gives 0, the subtraction gives -1 and the cast makes it 65535, the number
    // before the wrap.
    return static_cast<std::uint16_t>(state().channel.ControlSeq.next() - 1);
}

void ScreenHarness::reply(const UnitReply& reply) { session_.ProcessReply(reply.bytes(), reply.length); }

void ScreenHarness::answer(std::uint8_t type, std::array<std::uint8_t, 2> id, std::uint16_t status)
{
    reply(ReplyOf(lastSequence(), type, id, status));
}

void ScreenHarness::click(const char* name)
{
    if (std::string(name) == "BSource") {
        session_.chooseFile();
        return;
    }
    const Control control = controlNamed(name);
    // The box flips first, then its toggle is reported with the new state, and the click comes
    // last.
    if (control == Control::AddressBox) {
        screen.showOperatorAddressBoxToggle();
        session_.addressBoxToggled(screen.addressBoxChecked());
    }
    session_.click(control);
}

bool ScreenHarness::enabled(const char* name) { return screen.enabled(controlNamed(name)); }

void ScreenHarness::chooseEntry(std::size_t index)
{
    // at() throws std::out_of_range for an index past the last entry.
    const std::string entry = screen.entries().at(index);
    screen.showOperatorListText(entry, entry);
    session_.targetListEdited(widened(entry), true);
}

void ScreenHarness::typeListText(const std::string& text)
{
    const auto& entries = screen.entries();
    const bool entry = std::find(entries.begin(), entries.end(), text) != entries.end();
    screen.showOperatorListText(text, entry ? std::optional<std::string>(text) : std::nullopt);
    session_.targetListEdited(widened(text), entry);
}

void ScreenHarness::setListTextQuietly(const std::string& text)
{
    const auto& entries = screen.entries();
    const bool entry = std::find(entries.begin(), entries.end(), text) != entries.end();
    screen.showOperatorListText(text, entry ? std::optional<std::string>(text) : std::nullopt);
    session_.targetListChanged(widened(text), entry);
}

void ScreenHarness::typeAddress(const std::string& text)
{
    screen.showOperatorAddressText(text);
    session_.addressEdited(text);
}

Lines ScreenHarness::newLogLines()
{
    // Needs a log that only grows: with 3 lines seen and 5 present, it returns the last two and
    // moves the mark to 5.
    const Lines& all = screen.log();
    Lines fresh(all.begin() + static_cast<std::ptrdiff_t>(logSeen_), all.end());
    logSeen_ = all.size();
    return fresh;
}

std::string ScreenHarness::enabledCommands()
{
    std::string out;
    for (const char* name : {"Locate", "BLDR_Mode", "StopCapture", "BResetVEL", "BProgram", "BErase", "BEraseEE",
                             "BErasePRG", "BUpdateVEL"}) {
        if (enabled(name))
            out += std::string(out.empty() ? "" : " ") + name;
    }
    if (enabled("CBIPaddr"))
        out += " CBIPaddr";
    if (enabled("EIPAddr"))
        out += " EIPAddr";
    return out;
}
