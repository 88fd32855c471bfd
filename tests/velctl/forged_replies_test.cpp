// velctl against a forger that answers every request first, from a loopback
// address of its own, with what velctl hopes for: no unit, a unit not in
// loader mode or a record error still ends as they do without it.  The
// forger is told each request, more than a blind one could know.  A unit
// that answers with datagrams too short for the reply fields has not
// answered, whatever the reply before them held.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "loopback_peer.h"
#include "reply_builder.h"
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
    void SetUp() override
    {
        std::ofstream(file()) << std::string(5 * 24, 'r');
    }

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
        {"not in loader mode", Unit::NotInLoaderMode, "127.0.19.13", "127.0.19.14", 5,
         "ERROR - System not in Loader Mode"},
        {"record error", Unit::RecordErrorAtRecord2, "127.0.19.15", "127.0.19.16", 5, "record checksum error"},
        {"cut short", Unit::CutShortAfterRecord1, "127.0.19.17", "127.0.19.18", 4, "Comms Timeout"},
    };
    for (const auto& c : cases) {
        const ForgedPeers peers(c.unitAddress, c.forgerAddress, c.unit);
        ASSERT_TRUE(peers.bound()) << c.name;
        const VelctlRun run = RunVelctl({"--address", c.unitAddress, "--wait", "0.3", "--timeout", "0.5", "-v",
                                         "program", file(), "--unit", "1A07"});

        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << '\n' << run.out << run.err;
        EXPECT_NE((run.out + run.err).find(c.text), std::string::npos) << c.name << '\n' << run.out << run.err;
        EXPECT_EQ(run.out.find("Programming Complete"), std::string::npos) << c.name;
        EXPECT_NE(run.err.find("replies from other addresses"), std::string::npos) << c.name << '\n' << run.err;
    }
}

} // namespace
