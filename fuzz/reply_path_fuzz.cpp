// Whatever arrives on the socket, in whatever state the tool is in, and
// whatever the operator does in between: the dispatcher and the operations
// keep their invariants and touch no memory they do not own.
//
// Input: one byte chooses the starting state (and a send failure period);
// then each step is an operation byte and its arguments:
//   0-5   a datagram: flags, a 16-bit length (taken modulo 301), its bytes;
//         flag 1 stamps the expected sequence number, 2 a listed unit's ID
//         (next byte picks it), 4 a reply type 0-10 (next byte)
//   6     Locate VEL            7  Capture Target       8  Stop Capture
//   9     File (next byte: cancel, image, empty file, missing file)
//   10    Program               11 an erase (next byte: which)
//   12    Reset VEL
//   13    target list (next byte: bit 7 chooses entry n, else types n & 7 bytes)
//   14    address (next byte: odd ticks the box, else types (n >> 1) & 15
//         bytes and presses Update)
//   15    the supervision timer's interval passes
#include <cstddef>
#include <cstdint>

#include "fuzz_invariant.h"
#include "input_reader.h"
#include "protocol/wire.h"
#include "reply_path_session.h"

namespace {

using vel::Control;

std::vector<std::uint8_t> datagram(InputReader& in, const ReplyPathSession& session)
{
    const std::uint8_t flags = in.byte();
    auto bytes = in.bytes(in.word() % 301);
    const auto& channel = session.state.channel;
    if ((flags & 1) && bytes.size() > 5) {
        const std::uint16_t sequence = channel.ControlSeq.lastIssued().value_or(0);
        bytes[4] = static_cast<std::uint8_t>(sequence >> 8);
        bytes[5] = static_cast<std::uint8_t>(sequence);
    }
    if ((flags & 2) && bytes.size() > 11 && channel.Targets.size() > 0) {
        const auto id = channel.Targets.record(in.byte() % channel.Targets.size()).targetId();
        bytes[10] = id[0];
        bytes[11] = id[1];
    }
    if ((flags & 4) && bytes.size() > 6)
        bytes[6] = in.byte() % 11;
    return bytes;
}

void step(InputReader& in, ReplyPathSession& session, const FirmwareFiles& files)
{
    const std::uint8_t operation = in.byte() % 16;
    switch (operation) {
    case 6: session.click(Control::Locate); break;
    case 7: session.click(Control::CaptureTarget); break;
    case 8: session.click(Control::StopCapture); break;
    case 9: {
        const std::uint8_t choice = in.byte() % 4;
        session.chooseFile(choice == 0   ? std::nullopt
                           : choice == 1 ? std::optional(files.full)
                           : choice == 2 ? std::optional(files.empty)
                                         : std::optional(files.missing));
        break;
    }
    case 10: session.click(Control::Program); break;
    case 11: {
        constexpr Control erases[] = {Control::Erase, Control::EraseData, Control::EraseProgram};
        session.click(erases[in.byte() % 3]);
        break;
    }
    case 12: session.click(Control::Reset); break;
    case 13: {
        const std::uint8_t choice = in.byte();
        if (choice & 0x80)
            session.chooseEntry(choice & 0x7F);
        else
            session.typeListText(in.text(choice & 7));
        break;
    }
    case 14: {
        const std::uint8_t choice = in.byte();
        if (choice & 1) {
            session.click(Control::AddressBox);
        } else if (session.window.enabled(Control::AddressEdit)) {
            session.typeAddress(in.text((choice >> 1) & 15));
            session.click(Control::Update);
        }
        break;
    }
    case 15: session.fireTimer(); break;
    default: session.receive(datagram(in, session)); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const FirmwareFiles files;
    InputReader in(data, size);
    const std::uint8_t setup = in.byte();

    ReplyPathSession session(files);
    session.enter(static_cast<ReplyPathSession::Start>(setup % 5));
    session.checkInvariants();
    // From here on every n-th send fails, n from the setup byte (0: none).
    session.sender.failEvery(setup >> 4);
    while (!in.empty()) {
        step(in, session, files);
        session.checkInvariants();
    }
    return 0;
}
