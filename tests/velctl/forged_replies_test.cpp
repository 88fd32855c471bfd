// velctl against a forger that answers every request first, from a loopback
// address of its own, with what velctl hopes for: with no unit there the run
// fails as without the forger; beside a unit, the forger's reply carrying
// the unit's request number from another address fails the run as a second
// source.  The forger is told each request, more than a blind one could
// know.  And a forger that sends from the unit's own address, beside a real
// unit that answers within 5 ms: the two replies to one request disagree.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "loopback_peer.h"
#include "reply_builder.h"
#include "sim_process.h"
#include "temporary_directory.h"
#include "velctl_process.h"

namespace {

namespace fs = std::filesystem;

enum class Unit { Absent, NotInLoaderMode, RecordErrorAtRecord2, CutShortAfterRecord1 };

// The unit's address takes velctl's requests.  For each, the forger answers
// at once with success, and then the unit (unless absent) with the truth.
class ForgedPeers {
public:
    ForgedPeers(const std::string& unitAddress, const std::string& forgerAddress, Unit unit)
        : unitSocket_(unitAddress), forger_(forgerAddress), unit_(unit), thread_([this] { serve(); })
    {
    }
    ~ForgedPeers()
    {
        stop_ = true;
        thread_.join();
    }
    bool bound() const { return unitSocket_.bound() && forger_.bound(); }

private:
    void serve()
    {
        int records = 0;
        while (!stop_) {
            const auto request = unitSocket_.receive(20);
            if (!request || request->size() < 7)
                continue;
            const std::uint8_t command = (*request)[6];
            UnitReply reply{.sequence = static_cast<std::uint16_t>((*request)[4] << 8 | (*request)[5]),
                            .type = command,
                            .status = static_cast<std::uint16_t>(command == 4 ? 0x4010 : 0x4000)};
            forger_.sendTo(unitSocket_.sender(), reply.bytes().data(), 20);
            if (unit_ == Unit::Absent)
                continue;
            if (unit_ == Unit::NotInLoaderMode)
                reply.status = command == 4 ? 0x1000 : 0x0000;
            else if (unit_ == Unit::RecordErrorAtRecord2 && command == 4 && records++ >= 2)
                reply.status = 0x4040; // record checksum error
            // Only the header and sequence number: the rest of an
            // acknowledgement is what the reply before left in a buffer.
            const bool cutShort = unit_ == Unit::CutShortAfterRecord1 && command == 4 && records++ >= 1;
            unitSocket_.answer(reply.bytes().data(), cutShort ? 6 : 20);
        }
    }

    LoopbackPeer unitSocket_;
    LoopbackPeer forger_;
    Unit unit_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class ForgedReplies : public ::testing::Test {
protected:
    void SetUp() override { std::ofstream(file()) << std::string(5 * 24, 'r'); }

    std::string file() const { return (dir_ / "fw.cry").string(); }

private:
    TemporaryDirectory dir_{"velctl-forged"};
};

TEST_F(ForgedReplies, NeverMakeAProgrammingRunComplete)
{
    const struct {
        const char* name;
        Unit unit;
        std::string unitAddress;
        std::string forgerAddress;
        int exitCode;
        std::string text;
    } cases[] = {
        {"no unit", Unit::Absent, "127.0.19.11", "127.0.19.12", 3, "velctl: no unit 1A07 answered"},
        {"not in loader mode", Unit::NotInLoaderMode, "127.0.19.13", "127.0.19.14", 8,
         "came from 127.0.19.14, not from 127.0.19.13: a second source answers as the unit"},
        {"record error", Unit::RecordErrorAtRecord2, "127.0.19.15", "127.0.19.16", 8, "a second source"},
        {"cut short", Unit::CutShortAfterRecord1, "127.0.19.17", "127.0.19.18", 8, "a second source"},
    };
    for (const auto& c : cases) {
        const ForgedPeers peers(c.unitAddress, c.forgerAddress, c.unit);
        ASSERT_TRUE(peers.bound()) << c.name;
        const VelctlRun run = RunVelctl({"--address", c.unitAddress, "--wait", "0.3", "--timeout", "0.5", "-v",
                                         "program", file(), "--unit", "1A07"});

        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << '\n' << run.out << run.err;
        EXPECT_NE((run.out + run.err).find(c.text), std::string::npos) << c.name << '\n' << run.out << run.err;
        EXPECT_EQ(run.out.find("Programming Complete"), std::string::npos) << c.name;
    }
}

// Requests to the unit's address reach both: the forger answers each at once
// with success; a relay on the same address passes it to vel-sim (a unit not
// in loader mode, 2 ms away) and its answer back, from another port.
class OwnAddressForger {
public:
    OwnAddressForger(const std::string& unitAddress, const std::string& simAddress)
        : unit_(unitAddress), relay_(unitAddress, 0), simAddress_(simAddress), thread_([this] { serve(); })
    {
    }
    ~OwnAddressForger()
    {
        stop_ = true;
        thread_.join();
    }
    bool bound() const { return unit_.bound() && relay_.bound(); }

private:
    void serve()
    {
        while (!stop_) {
            const auto request = unit_.receive(20);
            if (!request || request->size() < 7)
                continue;
            const std::uint8_t command = (*request)[6];
            const UnitReply forged{.sequence = static_cast<std::uint16_t>((*request)[4] << 8 | (*request)[5]),
                                   .type = command,
                                   .status = static_cast<std::uint16_t>(command == 4 ? 0x4010 : 0x4000)};
            unit_.answer(forged.bytes().data(), 20);
            relay_.sendTo(simAddress_, 16388, request->data(), request->size());
            if (const auto truth = relay_.receive(50))
                relay_.sendTo(unit_.sender(), truth->data(), truth->size());
        }
    }

    LoopbackPeer unit_;
    LoopbackPeer relay_;
    std::string simAddress_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(ForgedReplies, FromTheUnitsOwnAddressBesideARealUnitFailTheRun)
{
    const vel::SimProcess sim(VEL_SIM_PATH, {"--bind", "127.0.19.22", "--unit", "1A07@127.0.19.21", "--delay-ms", "2"});
    ASSERT_TRUE(sim.ready());
    const OwnAddressForger forger("127.0.19.21", "127.0.19.22");
    ASSERT_TRUE(forger.bound());

    const VelctlRun run =
        RunVelctl({"--address", "127.0.19.21", "--wait", "0.3", "--json", "program", file(), "--unit", "1A07"});

    EXPECT_EQ(run.exitCode, 8) << run.out << run.err;
    EXPECT_NE(run.out.find(R"("reason":"second_source")"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("disagree (Program reply, status 4010, then Program reply, status 1000)"), std::string::npos)
        << run.out;
}

} // namespace
