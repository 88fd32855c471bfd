/*
 * Runs the window against a loopback peer with a Trace key in its INI file, and checks the file
 * the key names. One test sends a locate, has the peer answer, closes the window, then reads the
 * trace back and compares addresses, ports and payloads by their offsets in each frame. The other
 * points the key at a file with other content and checks that its text stays as it was while the
 * locate still goes out.
 */
#include <gtest/gtest.h>

#include <QComboBox>

#include <chrono>
#include <fstream>
#include <iterator>
#include <vector>

#include "hex_text.h"
#include "loopback_peer.h"
#include "reply_builder.h"
#include "shell_fixture.h"
#include "trace_frames.h"

using namespace std::chrono_literals;

namespace {

// Copies the half-open range from..to, so 12, 20 gives eight bytes. Nothing is checked here: both
// ends must lie within the frame.
std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to)
{
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to)};
}

TEST(WindowTrace, TraceKeyWritesTheLocateAndItsAnswerBesideTheIni)
{
    LoopbackPeer peer("127.0.17.2");
    ASSERT_TRUE(peer.bound());
    ShellFixture app("127.0.17.2", nullptr, "Trace=window.pcap\n");
    const auto trace = app.dir() / "window.pcap";
    EXPECT_EQ(app.log().value(1), QString::fromStdString("Packet trace: " + trace.string()));

    Click(app.window(), "Locate");
    ASSERT_TRUE(peer.receive(2000));
    UnitReply answer;
    answer.id = {0x1A, 0x07};
    answer.status = 0x4000;
    const auto bytes = answer.bytes();
    peer.answer(bytes.data(), answer.length);
    auto* list = app.window().findChild<QComboBox*>("CVELselect");
    // The window must have handled the answer before it is closed, or the trace could end with the
    // request alone.
    ASSERT_TRUE(ShellFixture::waitUntil([&] { return list->count() == 1; }, 5s));
    app.close();

    const TraceFrames read = ReadTraceFrames(trace);
    ASSERT_EQ(read.frames.size(), 2u);
    // The offsets are those of a frame that starts at its IPv4 header: addresses at 12 to 19,
    // source port at 20, destination port at 22, and the payload at 28, after 20 bytes of IPv4 and
    // 8 of UDP header.
    const auto& frames = read.frames;
    // Request: 127.0.0.1 to 127.0.17.2, destination port 16388, the locate.
    EXPECT_EQ(slice(frames[0].bytes, 12, 20), (std::vector<std::uint8_t>{127, 0, 0, 1, 127, 0, 17, 2}));
    EXPECT_EQ(slice(frames[0].bytes, 22, 24), (std::vector<std::uint8_t>{0x40, 0x04}));
    EXPECT_EQ(vel::test::hexOf(slice(frames[0].bytes, 28, frames[0].bytes.size())), "5AA50000000000");
    // Reply: back from the peer, to the port the request came from.
    EXPECT_EQ(slice(frames[1].bytes, 12, 20), (std::vector<std::uint8_t>{127, 0, 17, 2, 127, 0, 0, 1}));
    EXPECT_EQ(slice(frames[1].bytes, 20, 22), (std::vector<std::uint8_t>{0x40, 0x04}));
    // The window's own port is not known in advance, so the reply's destination is compared with
    // the request's source.
    EXPECT_EQ(slice(frames[1].bytes, 22, 24), slice(frames[0].bytes, 20, 22));
    EXPECT_EQ(slice(frames[1].bytes, 28, frames[1].bytes.size()),
              std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(answer.length)));
}

// The key names the INI file itself: it is not a trace, so it is left alone,
// the log says why, and the window works without a trace.
TEST(WindowTrace, FileThatIsNotATraceIsNeitherOverwrittenNorNeededToWork)
{
    LoopbackPeer peer("127.0.17.3");
    ASSERT_TRUE(peer.bound());
    ShellFixture app("127.0.17.3", nullptr, "Trace=vel-loader.INI\n");
    const auto ini = app.dir() / "vel-loader.INI";
    EXPECT_TRUE(app.log().value(1).startsWith("Packet trace not written: ")) << app.log().value(1).toStdString();
    EXPECT_TRUE(app.log().value(1).contains("it exists and is not a packet trace"));

    Click(app.window(), "Locate");
    EXPECT_TRUE(peer.receive(2000));
    std::ifstream in(ini);
    // The whole text is compared, so a trace header written over the start or a frame added at the
    // end would both show.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[Net]\nAddress=127.0.17.3\nTrace=vel-loader.INI\n");
}

} // namespace
