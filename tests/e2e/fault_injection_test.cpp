// The window program against vel-sim on a bad network, and against strangers
// on its port.  Whatever arrives, a run ends with "Programming Complete" and a
// byte-exact image or with the time-out failure, the receive thread
// is never left waiting for the UI thread, and the window goes on working.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QPushButton>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <limits>
#include <random>
#include <thread>

#include "firmware_image.h"
#include "loopback_peer.h"
#include "reply_builder.h"
#include "scaled_timer.h"
#include "shell_fixture.h"
#include "sim_process.h"

using namespace std::chrono_literals;

namespace {

constexpr std::string_view kComplete = "Programming Complete";
constexpr std::string_view kTimedOut = "FAILED - Comms Timeout Error Programming VEL";
// The window's bound on a hand-off.  Sanitizer builds run its code several
// times slower (Qt's own code is not instrumented), and the bound grows with
// them: there the runs look for memory and thread errors, not for speed.
#if defined(__SANITIZE_THREAD__)
constexpr int kSanitizerSlowdown = 10;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int kSanitizerSlowdown = 4;
#else
constexpr int kSanitizerSlowdown = 1;
#endif
// A UI thread that stops taking datagrams shows as a hand-off of seconds; a
// loaded machine may hold one for tens of milliseconds without any fault.
constexpr auto kLongestHandoff = 2000ms * kSanitizerSlowdown;

std::string firstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return "first difference in record " + std::to_string((at.first - a.begin()) / 24);
}

// A firmware file of random bytes and what a unit receives for it: 24-byte
// records, the last one keeping the tail of the one before.
struct Firmware {
    Firmware(const std::filesystem::path& dir, std::size_t size) : path(dir / "image.cry")
    {
        const auto bytes = vel::test::randomBytes(size, static_cast<unsigned>(size));
        vel::test::writeBytes(path, bytes);
        image = vel::test::recordsOf(bytes);
    }

    std::filesystem::path path;
    std::vector<std::uint8_t> image;
};

// The window against one simulated unit, 1A07, that writes its image to disk.
class SimRun {
public:
    SimRun(const std::string& address, std::vector<std::string> faults, vel::SupervisionTimer& timer)
        : app_(address, &timer), imageDir_(app_.imageDir())
    {
        faults.insert(faults.begin(), {"--seed", "9"});
        sim_ = app_.simulateUnit(faults);
    }

    bool simReady() const { return sim_->ready(); }
    ShellFixture& app() { return app_; }
    vel::LoaderWindow& window() { return app_.window(); }

    // Locate and capture the unit, then choose the file.  A lost or held-back
    // locate answer is made up for by locating again.
    bool captureAndChoose(const Firmware& firmware)
    {
        auto* list = window().findChild<QComboBox*>("CVELselect");
        for (int attempt = 0; attempt < 10 && list->count() == 0; ++attempt)
            LocateUnits(window(), 1, 1s);
        if (list->count() != 1)
            return false;
        Click(window(), "BLDR_Mode");
        if (!ShellFixture::waitUntil([&] { return app_.state().Captured; }, 10s))
            return false;
        app_.chooser.next = firmware.path.string();
        Click(window(), "BSource");
        return window().findChild<QPushButton*>("BProgram")->isEnabled();
    }

    // Presses Program and waits for the run to end, whichever way.
    void program()
    {
        Click(window(), "BProgram");
        ASSERT_TRUE(ShellFixture::waitUntil([&] { return !app_.operations().run.FileOpen(); }, 180s));
    }

    // The run ended as it may: complete with the unit's image byte-exact, or
    // with the time-out failure; and the window is responsive.
    void expectCompleteOrTimedOut(const Firmware& firmware)
    {
        expectExactOrTimedOut(firmware);
        EXPECT_TRUE(app_.errors.messages.empty());
        EXPECT_TRUE(window().findChild<QPushButton*>("Locate")->isEnabled());
        expectResponsive(app_);
    }

    // Every entry logged so far, without the session file's time stamps.
    QStringList sessionLog()
    {
        vel::SessionRecord* session = app_.record();
        if (session == nullptr)
            return app_.log();
        session->flush();
        QFile file(session->path());
        if (!file.open(QIODevice::ReadOnly))
            return app_.log();
        QStringList entries;
        for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
            // "2026-12-15 10:59:48.123 " before each entry.
            entries.append(line.mid(24));
        }
        return entries;
    }

    void expectExactOrTimedOut(const Firmware& firmware)
    {
        const auto progress = app_.operations().run.progress();
        // The whole session: under a flood the run's last line may already
        // have scrolled out of the 101 lines the log shows.
        const QStringList log = sessionLog();
        const auto image = vel::test::readBytes(imageDir_ / "1A07.bin");
        if (progress.acknowledged == progress.total) {
            EXPECT_TRUE(log.contains(QString::fromLatin1(kComplete.data(), kComplete.size())));
            EXPECT_EQ(image.size(), firmware.image.size());
            EXPECT_TRUE(image == firmware.image) << firstDifference(image, firmware.image);
        } else {
            // vel-sim takes a repeat of the record it stored last as a resend,
            // so what it holds is the start of the image, no record twice.
            EXPECT_TRUE(log.contains(QString::fromLatin1(kTimedOut.data(), kTimedOut.size())));
            EXPECT_LE(image.size(), firmware.image.size());
            EXPECT_TRUE(std::equal(image.begin(), image.end(), firmware.image.begin()))
                << firstDifference(image, firmware.image);
        }
        std::printf("%s: %llu of %llu records acknowledged, longest hand-off %lld us\n", app_.dir().filename().c_str(),
                    static_cast<unsigned long long>(progress.acknowledged),
                    static_cast<unsigned long long>(progress.total),
                    static_cast<long long>(app_.shell().receiveThread()->longestHandoff().count() / 1000));
    }

    static void expectResponsive(ShellFixture& app)
    {
        const vel::TCRecvThread* thread = app.shell().receiveThread();
        ASSERT_NE(thread, nullptr);
        EXPECT_FALSE(thread->hasEnded());
        EXPECT_LT(thread->longestHandoff(), kLongestHandoff);
    }

private:
    ShellFixture app_;
    std::filesystem::path imageDir_;
    std::unique_ptr<vel::SimProcess> sim_;
};

struct FaultCase {
    const char* name;
    const char* address;
    std::vector<std::string> faults;
    std::size_t fileSize;
};

class FaultyNetwork : public ::testing::TestWithParam<FaultCase> {
protected:
    // Time-outs at a fifth of their length (100 ms): far above a loopback
    // round trip even on a loaded machine, and --late-ms below is past them.
    ScaledTimer timer{5};
};

TEST_P(FaultyNetwork, RunEndsAsItMayAndTheWindowStaysResponsive)
{
    const FaultCase& fault = GetParam();
    SimRun run(fault.address, fault.faults, timer);
    ASSERT_TRUE(run.simReady());
    const Firmware firmware(run.app().dir(), fault.fileSize);
    ASSERT_TRUE(run.captureAndChoose(firmware));
    run.program();
    run.expectCompleteOrTimedOut(firmware);
}

INSTANTIATE_TEST_SUITE_P(
    FaultInjection, FaultyNetwork,
    ::testing::Values(FaultCase{"OneAcknowledgementInFiveDropped", "127.0.0.101", {"--drop-acks", "0.2"}, 6 * 1024},
                      FaultCase{"RepliesDuplicatedAndLatePastTheTimeOut",
                                "127.0.0.102",
                                {"--duplicate", "0.2", "--late", "0.1", "--late-ms", "250"},
                                6 * 1024},
                      FaultCase{"RepliesHeldBackBehindTheNext", "127.0.0.103", {"--reorder", "0.2"}, 6 * 1024},
                      // A held-back acknowledgement released just as the time-out
                      // resends its record: the repeat must not be stored twice.
                      FaultCase{"RepliesHeldBackAndAcknowledgementsDropped",
                                "127.0.29.1",
                                {"--reorder", "0.1", "--drop-acks", "0.1"},
                                6 * 1024}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Sends datagrams of random bytes and sizes, a tenth of them longer than a
// reply can be, at a steady rate from its own socket until stopped or until
// `limit` have been sent.
class Flood {
public:
    Flood(const std::string& from, std::uint16_t toPort, int perSecond,
          std::uint64_t limit = std::numeric_limits<std::uint64_t>::max())
        : limit_(limit)
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        to_.sin_family = AF_INET;
        to_.sin_port = htons(toPort);
        ::inet_pton(AF_INET, "127.0.0.1", &to_.sin_addr);
        thread_ = std::thread([this, perSecond] { send(perSecond); });
    }
    ~Flood()
    {
        stop();
        ::close(fd_);
    }

    void stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    std::uint64_t sent() const { return sent_; }

private:
    // Paced in batches of ten per millisecond-sized slot.
    void send(int perSecond)
    {
        std::mt19937 generator(5);
        std::vector<std::uint8_t> datagram(1400);
        const auto slot = std::chrono::microseconds(10'000'000 / perSecond);
        auto next = std::chrono::steady_clock::now();
        while (!stop_ && sent_ < limit_) {
            for (int i = 0; i < 10; ++i) {
                const std::size_t size = generator() % 10 == 0 ? 257 + generator() % 1100 : generator() % 257;
                for (std::size_t b = 0; b < size; ++b)
                    datagram[b] = static_cast<std::uint8_t>(generator());
                if (::sendto(fd_, datagram.data(), size, 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_) >= 0)
                    ++sent_;
            }
            next += slot;
            std::this_thread::sleep_until(next);
        }
    }

    const std::uint64_t limit_;
    int fd_ = -1;
    sockaddr_in to_{};
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> sent_{0};
    std::thread thread_;
};

TEST(FaultInjection, ProgrammingRunThroughAFloodOfTenThousandGarbageDatagramsPerSecond)
{
    // Real time-outs: acknowledgements queue behind the garbage.
    ScaledTimer timer{1};
    SimRun run("127.0.0.104", {}, timer);
    ASSERT_TRUE(run.simReady());
    const Firmware firmware(run.app().dir(), 2400);
    ASSERT_TRUE(run.captureAndChoose(firmware));

    Flood flood("127.0.0.105", run.app().shell().endpoint().localPort(), 10'000);
    run.program();
    flood.stop();
    run.expectCompleteOrTimedOut(firmware);
    const std::uint64_t handedOff = run.app().shell().receiveThread()->handedOff();
    std::printf("flood: %llu datagrams sent, %llu handed to the window\n",
                static_cast<unsigned long long>(flood.sent()), static_cast<unsigned long long>(handedOff));
    EXPECT_GT(handedOff, firmware.image.size() / 24);
}

// Acknowledgements lost in the window's full socket buffer make it resend
// records the unit has stored: the run still ends exact or failed.
TEST(FaultInjection, ProgrammingRunThroughAOneSecondBurstOfTwentyThousandDatagramsPerSecond)
{
    ScaledTimer timer{1};
    SimRun run("127.0.29.2", {}, timer);
    ASSERT_TRUE(run.simReady());
    const Firmware firmware(run.app().dir(), 48 * 1024);
    ASSERT_TRUE(run.captureAndChoose(firmware));

    Flood burst("127.0.29.3", run.app().shell().endpoint().localPort(), 20'000, 20'000);
    run.program();
    burst.stop();
    // What the image shows, not how fast: the hand-off bound is the other
    // flood test's, on a machine that may be loaded.
    run.expectExactOrTimedOut(firmware);
    EXPECT_FALSE(run.app().shell().receiveThread()->hasEnded());
    std::printf("burst: %llu datagrams sent, %llu handed to the window\n",
                static_cast<unsigned long long>(burst.sent()),
                static_cast<unsigned long long>(run.app().shell().receiveThread()->handedOff()));
}

QStringList linesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n');
}

// Stray datagrams of random bytes and sizes up to a reply's, sent from the
// UI thread's event loop at up to ten a millisecond, but never more than
// `kInFlight` ahead of what the window has been handed: fewer than the
// socket's buffer holds, so that none is dropped, however slow the machine.
// Each carries a sequence number half the counter's range away from the
// window's, so that all are out of sequence when they are handled (a stray
// that hits the sequence number reports a unit, which is the dispatcher's
// concern, not this test's).  How fast the window keeps up with a flood is
// measured in bench/.
class PacedStrays {
public:
    static constexpr std::uint64_t kInFlight = 64;

    // `handled` tells how many strays the window has been handed so far,
    // `sequence` the window's latest sequence number.
    PacedStrays(const std::string& from, std::uint16_t port, std::function<std::uint64_t()> handled,
                std::function<std::uint16_t()> sequence)
        : peer_(from, 0), port_(port), handled_(std::move(handled)), sequence_(std::move(sequence))
    {
        QObject::connect(&tick_, &QTimer::timeout, [this] { send(); });
        tick_.start(1);
    }
    void stop() { tick_.stop(); }
    std::uint64_t sent() const { return sent_; }

private:
    void send()
    {
        std::array<std::uint8_t, 256> datagram{};
        for (int i = 0; i < 10 && sent_ < handled_() + kInFlight; ++i, ++sent_) {
            const std::size_t size =
                vel::wire::kReplyFieldsLength + generator_() % (datagram.size() - vel::wire::kReplyFieldsLength + 1);
            for (std::size_t b = 0; b < size; ++b)
                datagram[b] = static_cast<std::uint8_t>(generator_());
            const auto far = static_cast<std::uint16_t>(sequence_() + 0x8000);
            datagram[4] = static_cast<std::uint8_t>(far >> 8);
            datagram[5] = static_cast<std::uint8_t>(far);
            peer_.sendTo("127.0.0.1", port_, datagram.data(), size);
        }
    }

    LoopbackPeer peer_;
    std::uint16_t port_;
    std::function<std::uint64_t()> handled_;
    std::function<std::uint16_t()> sequence_;
    std::mt19937 generator_{11};
    std::uint64_t sent_ = 0;
    QTimer tick_;
};

TEST(FaultInjection, ProgrammingRunCompletesByteExactWithStrayDatagramsBetweenItsAcknowledgements)
{
    ScaledTimer timer{1};
    SimRun run("127.0.14.3", {}, timer);
    ASSERT_TRUE(run.simReady());
    const Firmware firmware(run.app().dir(), 48 * 1024);
    ASSERT_TRUE(run.captureAndChoose(firmware));
    // The fault-free unit answers every request of the window once, and
    // each request, a resend too, takes the next sequence number from 0: all
    // else handed to the window is a stray.  A late answer to a locate or a
    // capture before the run counts as much as one to a record; an answer
    // still on its way counts as handed, so the count never runs ahead of the
    // strays that arrived.
    const vel::TCRecvThread& thread = *run.app().shell().receiveThread();
    const vel::ControlSequence& sequence = run.app().state().channel.ControlSeq;
    const auto straysHanded = [&] {
        const std::uint64_t handed = thread.handedOff();
        return handed > sequence.next() ? handed - sequence.next() : 0;
    };

    PacedStrays strays("127.0.14.4", run.app().shell().endpoint().localPort(), straysHanded,
                       [&] { return sequence.lastIssued().value_or(0); });
    run.program();
    strays.stop();
    const auto progress = run.app().operations().run.progress();
    ASSERT_EQ(progress.acknowledged, progress.total) << run.app().log().back().toStdString();
    run.expectCompleteOrTimedOut(firmware);

    // Every stray reached the window and went through the dispatcher: out of
    // sequence, each left its line in the session record (the log shows only
    // the last 101).  A loaded machine may hold an acknowledgement past its
    // time-out: the record is resent and the late one is out of sequence
    // too, but its number is one the window issued, a stray's half the
    // counter's range beyond.
    ASSERT_TRUE(ShellFixture::waitUntil([&] { return straysHanded() == strays.sent(); }, 5s))
        << straysHanded() << " of " << strays.sent() << " strays handed";
    vel::SessionRecord* session = run.app().record();
    ASSERT_NE(session, nullptr);
    session->flush();
    const QString outOfSequenceLine = "**ERROR Out of Sequence Control PDU Seq: ";
    std::uint64_t outOfSequence = 0;
    for (const QString& line : linesOf(session->path()).filter(outOfSequenceLine)) {
        const auto number = static_cast<std::uint16_t>(line.section(outOfSequenceLine, 1).toUInt());
        if (number >= sequence.next())
            ++outOfSequence;
    }
    std::printf("strays: %llu sent, %llu logged out of sequence\n", static_cast<unsigned long long>(strays.sent()),
                static_cast<unsigned long long>(outOfSequence));
    EXPECT_GT(strays.sent(), 100u);
    EXPECT_EQ(outOfSequence, strays.sent());
}

TEST(FaultInjection, SixtyFourUnitsAnsweringOneLocateAreAllListed)
{
    ShellFixture app("127.0.0.106");
    vel::SimProcess sim(VEL_SIM_PATH, {"--bind", "127.0.0.106:16388", "--units", "64"});
    ASSERT_TRUE(sim.ready());
    auto* list = app.window().findChild<QComboBox*>("CVELselect");
    ASSERT_TRUE(LocateUnits(app.window(), 64, 10s)) << list->count();
    EXPECT_EQ(app.state().channel.Targets.size(), 64u);
    EXPECT_EQ(list->itemText(0), "1A07");
    EXPECT_EQ(list->itemText(63), "1A46");
    EXPECT_TRUE(app.log().filter("ERROR").isEmpty());
    SimRun::expectResponsive(app);
}

TEST(FaultInjection, ARefusedSendGivesTheErrorBoxAndTheWindowGoesOnReceiving)
{
    // Broadcast is switched off on the socket, so the system refuses this
    // destination before anything is sent.
    ShellFixture app("255.255.255.255");
    auto* locate = app.window().findChild<QPushButton*>("Locate");
    locate->click();
    ASSERT_EQ(app.errors.messages.size(), 1u);
    EXPECT_NE(app.errors.messages[0].find("255.255.255.255"), std::string::npos);
    EXPECT_TRUE(locate->isEnabled());

    // The refused send still gave the socket its port: an answer to the
    // request that was built reaches the window and is listed.
    LoopbackPeer stranger("127.0.0.107", 0);
    ASSERT_TRUE(stranger.bound());
    UnitReply reply;
    reply.id = {0x55, 0x53};
    const auto bytes = reply.bytes();
    stranger.sendTo("127.0.0.1", app.shell().endpoint().localPort(), bytes.data(), reply.length);
    auto* list = app.window().findChild<QComboBox*>("CVELselect");
    ASSERT_TRUE(ShellFixture::waitUntil([&] { return list->count() == 1; }, 5s));
    EXPECT_EQ(list->currentText(), "5553");
    SimRun::expectResponsive(app);

    locate->click();
    EXPECT_EQ(app.errors.messages.size(), 2u);
}

} // namespace
