// The velctl binary against vel-sim on loopback addresses of their own.
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cstdio>

#include "velctl_sim_fixture.h"

namespace {

using namespace velctl_test;

TEST_F(VelctlAgainstSim, LocateListsEveryUnitThatAnswers)
{
    // Listed out of order on purpose: 2B00 stands before 1A08 here, but the output is expected
    // sorted by ID.
    const auto peer = sim("127.0.0.61", {"1A07@192.168.1.20", "2B00@10.0.0.5:4000", "1A08@192.168.1.21"});
    const VelctlRun run = RunVelctl({"--address", "127.0.0.61", "locate", "--json"});

    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Lines lines = run.outLines();
    // Asserted, not expected, because the checks below index lines[0] to lines[3].
    ASSERT_EQ(lines.size(), 5u) << run.out; // start, three units, summary
    const nlohmann::json start = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(start["event"], "start");
    EXPECT_EQ(start["address"], "127.0.0.61");
    // Skips the start event, so unit(0) is the second line of output.
    const auto unit = [&](std::size_t i) { return nlohmann::json::parse(lines[i + 1]); };
    EXPECT_EQ(unit(0)["id"], "1A07");
    EXPECT_EQ(unit(0)["ip"], "192.168.1.20");
    EXPECT_EQ(unit(1)["id"], "1A08");
    EXPECT_EQ(unit(2)["id"], "2B00");
    EXPECT_EQ(unit(2)["status"], "4000");
    EXPECT_EQ(unit(2)["flags"], nlohmann::json::array({"in loader mode"}));
}

TEST_F(VelctlAgainstSim, LocateListsAThousandUnitsAnsweringAtOnce)
{
    const auto peer = sim("127.0.19.51", {}, {"--units", "1000"});
    const VelctlRun run = RunVelctl({"--address", "127.0.19.51", "-v", "locate", "--json"});

    // Looked at before the exit code: with a capped receive buffer, replies arriving together can
    // be dropped, and the missing units would say nothing about velctl.
    if (run.err.find("the receive buffer holds") != std::string::npos)
        GTEST_SKIP() << "the system limits the receive buffer: " << run.err;
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.outLines().size(), 1002u); // the start event, one line a unit, the summary
}

TEST_F(VelctlAgainstSim, CapturesAndProgramsOneUnitByteForByte)
{
    const auto peer = sim("127.0.0.62", {"1A07@192.168.1.20"});
    // 1207 bytes: fifty whole records and a tail of 7 bytes, which takes a record of its own. The
    // summary therefore counts 51.
    const std::string path = firmware(50 * 24 + 7);
    const VelctlRun run = RunVelctl({"--address", "127.0.0.62", "program", path, "--unit", "1A07", "--capture"});

    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const Lines lines = run.outLines();
    ASSERT_EQ(lines.size(), 4u) << run.out;
    // Only these three lines are compared whole. The summary line carries a speed that changes
    // from run to run, so it is matched by the pieces around it.
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3),
              (Lines{"Programming from " + path, "Programming Complete", "Summary:"}));
    EXPECT_TRUE(lines[3].starts_with("  1A07  OK      51/51 records, 1207 bytes, ")) << lines[3];
    EXPECT_NE(lines[3].find(" records/s, 0 resends, sha256 "), std::string::npos) << lines[3];
    EXPECT_EQ(image("1A07"), recordsOf(file()));
}

TEST_F(VelctlAgainstSim, ProgramsFourUnitsAtOnceThroughLostAcknowledgements)
{
    const Lines units{"1A07@10.0.0.1:4000", "1A08@10.0.0.2:4000", "1A09@10.0.0.3:4000", "1A0A@10.0.0.4:4000"};
    // Over 480 records, a rate of 0.1 loses roughly 48 acknowledgements on the first sending
    // alone, so each run has to resend.
    const auto peer = sim("127.0.0.63", units, {"--drop-acks", "0.1", "--seed", "3"});
    const std::string path = firmware(120 * 24);
    // A short supervision time keeps the resends quick; many resends keep a
    // busy machine's scheduling delays from failing the run.
    const VelctlRun run = RunVelctl({"--address", "127.0.0.63", "--timeout", "0.05", "--retries", "50", "program", path,
                                     "--unit", "1A07", "--unit", "1A08", "--unit", "1A09", "--unit", "1A0A"});

    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    for (const char* unit : {"1A07", "1A08", "1A09", "1A0A"}) {
        // A lost acknowledgement leaves a record stored that velctl sends again. Comparing the
        // whole image catches a record stored twice as well as one left out.
        EXPECT_EQ(image(unit), recordsOf(file())) << unit;
        // With several units in a run each outcome line starts with the unit's ID; a run of one
        // unit prints it bare.
        EXPECT_NE(run.out.find(std::string(unit) + ": Programming Complete"), std::string::npos) << unit;
    }
}

// A thousand units at once take the loop's batched, gathered path and its
// deadline wheel: lost acknowledgements are resent in time, and every unit
// gets a result of its own and holds the file exactly.
TEST_F(VelctlAgainstSim, ProgramsAThousandUnitsAtOnceThroughLostAcknowledgements)
{
    // 1000 units at 30 records each make 30,000 acknowledgements, of which about 600 are lost at
    // this rate.
    const auto peer = sim("127.0.19.52", {}, {"--units", "1000", "--drop-acks", "0.02", "--seed", "5"});
    const std::string path = firmware(30 * 24);
    const VelctlRun run = RunVelctl({"--address", "127.0.19.52", "--wait", "2", "--timeout", "0.2", "--retries", "50",
                                     "program", path, "--all", "--expect", "1000", "--capture"});

    if (run.err.find("the receive buffer holds") != std::string::npos)
        GTEST_SKIP() << "the system limits the receive buffer: " << run.err;
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::size_t ok = 0;
    // Counts the OK rows of the summary. The step past each match keeps find from returning the
    // same one again.
    for (std::size_t at = 0; (at = run.out.find("  OK ", at)) != std::string::npos; ++at)
        ++ok;
    EXPECT_EQ(ok, 1000u);
    // The simulated IDs run on from 1A07, so the last of the thousand is 1DEE.
    for (int id = 0x1A07; id < 0x1A07 + 1000; ++id) {
        char unit[8];
        std::snprintf(unit, sizeof unit, "%04X", id);
        // Stops at the first wrong image, where an EXPECT could print a thousand failures.
        ASSERT_EQ(image(unit), recordsOf(file())) << unit;
    }
}

TEST_F(VelctlAgainstSim, UnitWithChecksumErrorFailsWhileTheOthersFinish)
{
    // vel-sim reports the error at record 3 once per unit, to every unit: the
    // three others meet theirs in a first run and are erased again.
    const auto peer =
        sim("127.0.0.64", {"1A07@10.0.0.1:4000", "1A08@10.0.0.2:4000", "1A09@10.0.0.3:4000", "1A0A@10.0.0.4:4000"},
            {"--record-error", "0x0040@3", "--erase-ms", "0"});
    const std::string path = firmware(40 * 24);
    const Lines address{"--address", "127.0.0.64"};
    // Takes the arguments by value, so putting the address in front changes only this call's copy.
    const auto velctl = [&](Lines arguments) {
        arguments.insert(arguments.begin(), address.begin(), address.end());
        return RunVelctl(arguments);
    };
    // Uses up the single error of these three units. It must fail with 5, or they would still have
    // theirs to come in the run under test.
    ASSERT_EQ(velctl({"program", path, "--unit", "1A08", "--unit", "1A09", "--unit", "1A0A"}).exitCode, 5);
    // Clears the records stored before the error; the next run's records would otherwise follow
    // them in the image.
    for (const char* unit : {"1A08", "1A09", "1A0A"})
        ASSERT_EQ(velctl({"erase", unit, "--program"}).exitCode, 0) << unit;

    const VelctlRun run =
        velctl({"program", path, "--unit", "1A07", "--unit", "1A08", "--unit", "1A09", "--unit", "1A0A"});

    // One failed unit decides the exit code, although the three others complete.
    EXPECT_EQ(run.exitCode, 5) << run.out << run.err;
    const Lines lines = run.outLines();
    const Lines failure{"1A07: ERROR - Error during Programming", "1A07:   record checksum error",
                        "1A07:   Programming Aborted"};
    // The three lines must stand together in this order. Lines of other units may come before or
    // after them, but not between.
    EXPECT_NE(std::search(lines.begin(), lines.end(), failure.begin(), failure.end()), lines.end()) << run.out;
    const Bytes records = recordsOf(file());
    // The error comes at record 3, so the unit holds records 1 and 2, 48 bytes.
    EXPECT_EQ(image("1A07"), Bytes(records.begin(), records.begin() + 2 * 24));
    for (const char* unit : {"1A08", "1A09", "1A0A"})
        EXPECT_EQ(image(unit), records) << unit;
}

// Held-back replies and lost acknowledgements make velctl resend records the
// units have stored, some just as a held-back acknowledgement arrives.  A
// unit reported complete holds the file exactly; any other holds its start,
// never a record twice.
TEST_F(VelctlAgainstSim, ThreeUnitsThroughHeldBackRepliesAndLostAcknowledgementsEndExactOrFailed)
{
    const Lines units{"1A07@10.0.0.1:4000", "1A08@10.0.0.2:4000", "1A09@10.0.0.3:4000"};
    const std::string path = firmware(200 * 24 + 5);
    const Bytes records = recordsOf(file());
    for (const std::string seed : {"1", "2", "3"}) {
        SCOPED_TRACE("seed " + seed);
        // Images outlast a simulator and are appended to, so without this the second seed's
        // records would land behind the first's.
        clearImages();
        const std::string address = "127.0.29.2" + seed;
        const auto peer = sim(address, units, {"--reorder", "0.1", "--drop-acks", "0.1", "--seed", seed});
        const VelctlRun run = RunVelctl({"--address", address, "--timeout", "0.05", "--retries", "50", "program", path,
                                         "--unit", "1A07", "--unit", "1A08", "--unit", "1A09"});
        // 3: a held-back answer to the locate that starts the run.
        EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 3 || run.exitCode == 4) << run.out << run.err;
        for (const char* unit : {"1A07", "1A08", "1A09"}) {
            const Bytes held = image(unit);
            if (run.out.find(std::string(unit) + ": Programming Complete") != std::string::npos) {
                EXPECT_EQ(held, records) << unit;
            } else {
                // A unit that did not complete must show in the exit code as well as in its image.
                EXPECT_NE(run.exitCode, 0) << unit;
                EXPECT_LE(held.size(), records.size()) << unit;
                EXPECT_TRUE(std::equal(held.begin(), held.end(), records.begin())) << unit;
            }
        }
    }
}

// A unit that sends every reply twice: a run shorter than its settle time
// still hears the repeat of its last acknowledgement, which is counted as a
// reply that answered nothing, not taken for a second source.
TEST_F(VelctlAgainstSim, RepliesSentTwiceAreCountedNotFailed)
{
    const auto peer = sim("127.0.33.1", {"1A07@192.168.1.20:4000"}, {"--duplicate", "1"});
    const std::string path = firmware(5 * 24);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const VelctlRun run = RunVelctl({"--address", "127.0.33.1", "-v", "program", path, "--unit", "1A07"});

        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.err.find(" that answered no request"), std::string::npos) << run.err;
    }
    // vel-sim appends each run's records to the unit's image.
    const Bytes records = recordsOf(file());
    // Three runs of five records: 360 bytes if no repeated reply made velctl skip or resend a
    // record into the image.
    Bytes thrice;
    for (int run = 0; run < 3; ++run)
        thrice.insert(thrice.end(), records.begin(), records.end());
    EXPECT_EQ(image("1A07"), thrice);
}

TEST_F(VelctlAgainstSim, UnitThatStopsAnsweringTimesOut)
{
    // A rate of 1 drops every acknowledgement, while the unit still answers the locate that starts
    // the run.
    const auto peer = sim("127.0.0.66", {"1A07@192.168.1.20:4000"}, {"--drop-acks", "1"});
    const std::string path = firmware(100);
    const VelctlRun run =
        RunVelctl({"--address", "127.0.0.66", "--timeout", "0.05", "program", path, "--unit", "1A07"});

    // 4 and not 3, which is the code for a unit that never answered the locate.
    EXPECT_EQ(run.exitCode, 4);
    const Lines lines = run.outLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 2),
              (Lines{"Programming from " + path, "FAILED - Comms Timeout Error Programming VEL"}));
}

TEST_F(VelctlAgainstSim, BadInputEndsWithOneLineAndItsExitCode)
{
    // 1A08 is given no 4000 status, so it is not in loader mode; the last case below depends on
    // that.
    const auto peer = sim("127.0.0.65", {"1A07@192.168.1.20:4000", "1A08@192.168.1.21"});
    const std::string path = firmware(96); // whole records: no warning line
    const std::string empty = firmware(0, "empty.cry");
    const std::string fifo = (dir() / "fifo.cry").string();
    // Nothing ever writes to this FIFO. A plain blocking open for reading would wait forever, so
    // the file's type has to be found out first.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        Lines arguments;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"program", path, "--unit", "1B00"}, 3, "velctl: no unit 1B00 answered within 0.3 s"},
        {{"program", "/nonexistent/fw.cry", "--unit", "1A07"},
         6,
         "velctl: cannot open firmware file /nonexistent/fw.cry"},
        {{"program", empty, "--unit", "1A07"}, 6, "velctl: firmware file " + empty + " is empty"},
        {{"program", fifo, "--unit", "1A07"}, 6, "velctl: firmware file " + fifo + " is a FIFO, not a regular file"},
        {{"program", dir().string(), "--unit", "1A07"},
         6,
         "velctl: firmware file " + dir().string() + " is a directory, not a regular file"},
        {{"set-ip", "1A07", "10.0.0"}, 2, "velctl: '10.0.0' is not a valid IP address"},
        {{"set-ip", "1A07", "192.168.1.21"},
         2,
         "velctl: 192.168.1.21 is the address of unit 1A08; --force gives it all the same"},
        {{"--address", "127.0.0.69", "capture", "1A07"}, 3, "velctl: no unit 1A07 answered within 0.3 s"},
        {{"program", path, "--unit", "1A08"}, 5, "ERROR - System not in Loader Mode"},
    };
    for (const auto& c : cases) {
        // The wait given here is the 0.3 s quoted in the messages. These options go first, so the
        // case with an --address of its own overrides this one and finds no unit there.
        Lines arguments{"--address", "127.0.0.65", "--wait", "0.3"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const VelctlRun run = RunVelctl(arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.message;
        // Both streams are searched, since a programming outcome is written to stdout and not to
        // stderr.
        EXPECT_NE((run.out + run.err).find(c.message), std::string::npos) << run.out << run.err;
        // At most one line, not exactly one: a case whose message is on stdout may leave stderr
        // empty.
        EXPECT_LE(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

} // namespace
