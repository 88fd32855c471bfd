// velctl as a production line uses it, against vel-sim: one run per unit,
// discovery through lost answers, interrupted runs and clean images.
#include <nlohmann/json.hpp>

#include <algorithm>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "velctl_sim_fixture.h"

namespace {

using namespace velctl_test;
using Json = nlohmann::json;

// Turns the stdout of a --json run into events, in the order printed. outLines() keeps only text
// closed by a newline, so an unfinished last line is not parsed, and a run that printed nothing
// gives an empty vector.
std::vector<Json> jsonLines(const VelctlRun& run)
{
    std::vector<Json> events;
    for (const std::string& line : run.outLines())
        events.push_back(Json::parse(line)); // throws on a line that is not JSON
    return events;
}

// Returns the first event of that name, or null when there is none. The pointer leads into
// `events`, so the vector must be a named one that outlives it, not the temporary of a jsonLines()
// call. The const [] does not add a missing key, so the events searched must carry "event".
const Json* eventOf(const std::vector<Json>& events, const std::string& name)
{
    for (const Json& event : events) {
        if (event["event"] == name)
            return &event;
    }
    return nullptr;
}

class VelctlOnALine : public VelctlAgainstSim {};

// A first run holds unit 1A07 while further commands name the same unit by key, by lower-case key
// and by address. They must be turned away with exit code 7, while another unit stays usable and
// the death of the holder frees the lock.
TEST_F(VelctlOnALine, SecondCommandOnABusyUnitFailsAtOnceNamingTheHolder)
{
    // Every acknowledgement 2 ms late: the first run lasts seconds.
    const auto peer = sim("127.0.12.1", {"1A07@192.168.1.20:4000", "1A08@192.168.1.21:4000"}, {"--delay-ms", "2"});
    const std::string path = firmware(3000 * 24);
    RunningVelctl first({"--address", "127.0.12.1", "program", path, "--unit", "1A07"});
    // The later commands may start only once the first run has got as far as programming; started
    // earlier, they could take the unit before it does.
    ASSERT_TRUE(first.waitForLine("Programming from"));

    // Both processes run as the same user here, so the expected text has no "of user" part, unlike
    // the refusals between different users.
    const std::string holder = "velctl process " + std::to_string(first.pid()) + " holds it";
    const struct {
        Lines arguments;
        std::string message;
    } cases[] = {
        {{"program", path, "--unit", "1A07"}, "velctl: unit 1A07 is busy: " + holder},
        {{"reset", "1a07"}, "velctl: unit 1A07 is busy: " + holder},
        // Named by the address it reports: refused once it has answered.
        {{"erase", "192.168.1.20"}, "velctl: unit 1A07 is busy: " + holder},
    };
    for (const auto& c : cases) {
        Lines arguments{"--address", "127.0.12.1", "--wait", "0.3"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const VelctlRun run = RunVelctl(arguments);
        EXPECT_EQ(run.exitCode, 7) << run.out << run.err;
        // The whole of stderr is compared, so a second message or a warning would fail the case
        // too.
        EXPECT_EQ(run.err, c.message + "\n");
    }
    // Another unit is free meanwhile.
    EXPECT_EQ(RunVelctl({"--address", "127.0.12.1", "--wait", "0.3", "reset", "1A08"}).exitCode, 0);

    // A holder that dies without a word releases its lock.
    first.signal(SIGKILL);
    // Reads both pipes to their end and reaps the killed process. Its descriptors are closed by
    // then, so the reset that follows does not race with a holder still on its way out.
    first.finish();
    EXPECT_EQ(RunVelctl({"--address", "127.0.12.1", "--wait", "0.3", "reset", "1A07"}).exitCode, 0);
}

// Stops runs with different signals, in text and in JSON, during programming and during a capture
// that cannot succeed, and checks the exit code and what is said about each unit.
TEST_F(VelctlOnALine, InterruptedRunSaysHowFarItCameAndExitsWithTheSignal)
{
    // 1A09 never reaches loader mode: a run with --capture sends it no record.
    const auto peer = sim("127.0.12.2", {"1A07@192.168.1.20:4000", "1A08@192.168.1.21:4000", "1A09@192.168.1.22"},
                          {"--delay-ms", "2", "--captures", "1000000"});
    const std::string path = firmware(3000 * 24);
    // The number of records done differs from run to run, so only the fixed text after it is
    // looked for.
    const std::string partial = " of 3000 records: the unit holds a partial image; program it again";
    const struct {
        std::vector<int> signals; // the first decides
        // 128 plus the number of the first signal: 130 for SIGINT (2), 143 for SIGTERM (15), 129
        // for SIGHUP (1). The case with two signals therefore expects 130, not 143.
        int exitCode;
        bool json;
        bool capture;     // of 1A09, instead of programming 1A07 and 1A08
        std::string line; // each unit's, after "interrupted "
    } cases[] = {
        {{SIGINT}, 130, false, false, partial},
        {{SIGTERM}, 143, true, false, partial},
        {{SIGHUP}, 129, true, false, partial},
        {{SIGINT, SIGTERM}, 130, true, false, partial},
        {{SIGTERM}, 143, true, true, "before the first record: nothing was written to the unit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exitCode);
        Lines arguments{"--address", "127.0.12.2", "program", path};
        const Lines units =
            c.capture ? Lines{"--unit", "1A09", "--capture"} : Lines{"--unit", "1A07", "--unit", "1A08"};
        arguments.insert(arguments.end(), units.begin(), units.end());
        if (c.json)
            arguments.push_back("--json");
        RunningVelctl velctl(arguments);
        // The line to wait for depends on the case. Text output is awaited up to the start of
        // programming and JSON output up to a first progress event. A capture that never succeeds
        // sends no records and has no progress to show, so there the start event has to do.
        ASSERT_TRUE(velctl.waitForLine(!c.json ? "Programming from" : c.capture ? "\"start\"" : "\"progress\""));
        // The start event says nothing about the capture itself, so a pause gives velctl time to
        // get into it before the signal.
        if (c.capture)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (const int signal : c.signals)
            velctl.signal(signal);
        const VelctlRun run = velctl.finish();

        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        const std::size_t stopped = c.capture ? 1 : 2;
        if (c.json) {
            const std::vector<Json> events = jsonLines(run);
            std::size_t interrupted = 0;
            for (const Json& event : events) {
                if (event["event"] != "interrupted")
                    continue;
                ++interrupted;
                // Fewer than all 3000 records shows that the signal arrived in the middle of the
                // run and not after its end.
                EXPECT_LT(event["records"].get<int>(), 3000);
                EXPECT_EQ(event["total"], 3000);
                EXPECT_EQ(event["exit_code"], c.exitCode);
                EXPECT_NE(event["lines"][0].get<std::string>().find(c.line), std::string::npos) << event;
            }
            EXPECT_EQ(interrupted, stopped) << run.out;
            // The summary is required only of the runs on two units; the capture case has one unit
            // and is not checked for it.
            if (stopped > 1) {
                ASSERT_NE(eventOf(events, "summary"), nullptr) << run.out;
                EXPECT_EQ((*eventOf(events, "summary"))["interrupted"], stopped);
            }
        } else {
            // The text branch expects units 1A07 and 1A08 and the words "interrupted after", so it
            // fits only cases that program them. A text case with `capture` set would need checks
            // of its own.
            for (const char* unit : {"1A07", "1A08"}) {
                const std::string head = std::string(unit) + ": interrupted after ";
                const auto at = run.out.find(head);
                ASSERT_NE(at, std::string::npos) << run.out;
                // Cuts the line out from the unit's name up to its newline, so the text must be
                // found in this unit's own line and not in the other's.
                const std::string line = run.out.substr(at, run.out.find('\n', at) - at);
                EXPECT_NE(line.find(c.line), std::string::npos) << line;
            }
        }
    }
}

// Programs a small image of 10 records first, then a larger one with --erase, and expects the unit
// to hold the second image and nothing besides.
TEST_F(VelctlOnALine, EraseFirstLeavesExactlyTheNewImage)
{
    const auto peer = sim("127.0.12.3", {"1A07@192.168.1.20"}, {"--erase-ms", "0"});
    const std::string old = firmware(10 * 24, "old.cry");
    ASSERT_EQ(RunVelctl({"--address", "127.0.12.3", "program", old, "--unit", "1A07", "--capture"}).exitCode, 0);
    // 725 bytes make 30 full records and a last one with 5 bytes of its own. The unit holds whole
    // records, which is why its image is compared with recordsOf(file()) and not with file().
    const std::string path = firmware(30 * 24 + 5);

    const VelctlRun run =
        RunVelctl({"--address", "127.0.12.3", "program", path, "--unit", "1A07", "--capture", "--erase"});

    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // The two lines also fix the order: the erase is reported before programming begins.
    EXPECT_EQ(run.outLines().at(0), "PGM Memory Only Erased");
    EXPECT_EQ(run.outLines().at(1), "Programming from " + path);
    EXPECT_EQ(image("1A07"), recordsOf(file()));
}

// 1,000 bytes go out as 42 records whose last 8 bytes repeat the previous
// record's tail: one warning says so, the unit holds exactly that, the
// summary counts the file's bytes, and --reset resets the unit afterwards.
TEST_F(VelctlOnALine, ShortLastRecordIsNamedAndResetFollowsTheRun)
{
    const auto peer = sim("127.0.12.9", {"1A07@192.168.1.20:4000"});
    const std::string path = firmware(1000);

    const VelctlRun run = RunVelctl({"--address", "127.0.12.9", "program", path, "--unit", "1A07", "--reset"});

    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "velctl: warning: " + path +
                           " is 1000 bytes, not a multiple of 24: its last record is "
                           "filled out with 8 bytes of the previous record's tail (1008 bytes go on the wire)\n");
    // 1000 bytes are 41 full records (984 bytes) and 16 bytes more, so 8 are missing. They repeat
    // the end of the record before, bytes 976 to 983, which is end - 24 up to end - 16.
    Bytes expected = file();
    expected.insert(expected.end(), file().end() - 24, file().end() - 16);
    EXPECT_EQ(image("1A07"), expected);
    EXPECT_EQ(run.outLines().at(1), "Programming Complete");
    EXPECT_EQ(run.outLines().at(2), "Unit Reset");
    EXPECT_NE(run.out.find("42/42 records, 1000 bytes,"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(", reset\n"), std::string::npos) << run.out;

    // The reset took the unit out of loader mode.
    const VelctlRun located = RunVelctl({"--address", "127.0.12.9", "--json", "locate"});
    const Json flags = Json::parse(located.outLines().at(1))["flags"];
    EXPECT_EQ(std::find(flags.begin(), flags.end(), "in loader mode"), flags.end()) << located.out;
}

// With answers being lost, locate and program --all must still find all three units for every
// seed. Without losses, expecting one unit too many must fail and name those that answered.
TEST_F(VelctlOnALine, LocateThroughLostAnswersFindsEveryUnitOrFails)
{
    const Lines units{"1A07@10.0.0.1:4000", "1A08@10.0.0.2:4000", "1A09@10.0.0.3:4000"};
    const std::string path = firmware(20 * 24);
    for (const char* seed : {"1", "2", "3", "4", "5"}) {
        // This simulator lives for one round of the loop, which leaves the address to the next
        // round's and to the one after the loop.
        const auto peer = sim("127.0.12.4", units, {"--drop", "0.1", "--seed", seed});
        // A short timeout with many retries outlasts the losses: a record may be sent again 50
        // times, 0.05 s apart, before its unit fails.
        const Lines common{"--address", "127.0.12.4", "--wait", "0.3", "--timeout", "0.05", "--retries", "50"};
        Lines locate = common;
        locate.insert(locate.end(), {"locate", "--expect", "3", "--json"});
        const VelctlRun located = RunVelctl(locate);
        EXPECT_EQ(located.exitCode, 0) << "seed " << seed << located.err;
        // Hides the outer `units` for the rest of the round; the simulators are started from the
        // outer one.
        const std::vector<Json> units = jsonLines(located);
        EXPECT_EQ(std::count_if(units.begin(), units.end(), [](const Json& e) { return e["event"] == "unit"; }), 3)
            << "seed " << seed << located.out;

        Lines all = common;
        all.insert(all.end(), {"program", path, "--all", "--expect", "3", "--json"});
        const VelctlRun run = RunVelctl(all);
        ASSERT_EQ(run.exitCode, 0) << "seed " << seed << run.out << run.err;
        const std::vector<Json> events = jsonLines(run);
        const Json* summary = eventOf(events, "summary");
        ASSERT_NE(summary, nullptr) << run.out;
        EXPECT_EQ((*summary)["ok"], 3) << "seed " << seed;
        EXPECT_EQ((*summary)["units"], 3) << "seed " << seed;
    }

    const auto peer = sim("127.0.12.4", units);
    const VelctlRun missing = RunVelctl({"--address", "127.0.12.4", "--wait", "0.3", "locate", "--expect", "4"});
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_NE(missing.err.find("velctl: 4 units expected, 3 answered within 0.3 s: 1A07, 1A08, 1A09"),
              std::string::npos)
        << missing.err;
}

// The first simulator acknowledges no record, so both units fail after their resends and the
// result must show what was tried. A second one answers normally and shows the same facts for a
// run that succeeds.
TEST_F(VelctlOnALine, ResultCarriesTheRunsFactsAndVerboseNamesEachResend)
{
    const auto peer = sim("127.0.12.6", {"1A07@192.168.1.20:4000", "1A08@192.168.1.21:4000"}, {"--drop-acks", "1"});
    const std::string path = (dir() / "abc.cry").string();
    std::ofstream(path) << "abc";
    // The well-known SHA-256 of the three bytes "abc" just written. It is the hash of the file
    // alone, and is expected in the failed run as well as in the good one.
    const std::string sha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

    const VelctlRun run = RunVelctl({"--address", "127.0.12.6", "--wait", "0.3", "--timeout", "0.01", "--retries", "2",
                                     "-v", "program", path, "--unit", "1A07", "--unit", "1A08", "--json"});

    EXPECT_EQ(run.exitCode, 4);
    const std::vector<Json> events = jsonLines(run);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front()["event"], "start");
    EXPECT_EQ(events.front()["address"], "127.0.12.6");
    const Json* result = eventOf(events, "result");
    ASSERT_NE(result, nullptr) << run.out;
    // Records and bytes count what was acknowledged, not what was sent: record 0 went out three
    // times, once and then two resends, yet both stay 0.
    EXPECT_EQ((*result)["records"], 0);
    EXPECT_EQ((*result)["total"], 1);
    EXPECT_EQ((*result)["bytes"], 0);
    EXPECT_EQ((*result)["resends"], 2);
    EXPECT_EQ((*result)["sha256"], sha256);
    EXPECT_TRUE((*result)["seconds"].is_number() && (*result)["records_per_second"].is_number());
    ASSERT_NE(eventOf(events, "summary"), nullptr);
    EXPECT_EQ((*eventOf(events, "summary"))["failed"], 2);
    for (const char* unit : {"1A07", "1A08"}) {
        const std::string line = std::string(unit) + ": record 0 sent again\n";
        std::size_t count = 0;
        // Counts the lines of one unit in stderr, stepping past each hit. Two per unit match
        // --retries 2, as the first sending is not reported.
        for (auto at = run.err.find(line); at != std::string::npos; at = run.err.find(line, at + 1))
            ++count;
        EXPECT_EQ(count, 2u) << run.err;
    }

    // Needs an address of its own, since the first simulator runs until the test ends.
    const auto fine = sim("127.0.12.7", {"1A07@192.168.1.20:4000"});
    const VelctlRun done = RunVelctl({"--address", "127.0.12.7", "program", path, "--unit", "1A07", "--json"});
    ASSERT_EQ(done.exitCode, 0) << done.out << done.err;
    const std::vector<Json> doneEvents = jsonLines(done);
    const Json* complete = eventOf(doneEvents, "result");
    ASSERT_NE(complete, nullptr);
    // The file's own 3 bytes are counted, not the 24 of the record that carries them.
    EXPECT_EQ((*complete)["bytes"], 3);
    EXPECT_EQ((*complete)["records"], 1);
    EXPECT_EQ((*complete)["sha256"], sha256);
}

// Goes through failures of usage (2), missing units (3), missing acknowledgements (4) and unusable
// files (6). With --json each must leave stderr empty and report its exit code in an event.
TEST_F(VelctlOnALine, EveryFailureIsValidJsonEndingInItsExitCode)
{
    const auto peer = sim("127.0.12.8", {"1A07@192.168.1.20:4000"}, {"--drop-acks", "1"});
    const std::string path = firmware(100);
    const std::string fifo = (dir() / "fifo.cry").string();
    // Nothing ever writes to this FIFO, so a velctl that simply opened it for reading would block
    // and hang the test instead of exiting with 6.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        Lines arguments;
        int exitCode;
    } cases[] = {
        {{"locate", "--bogus"}, 2},
        {{"--wait", "nan", "locate"}, 2},
        {{"nonsense"}, 2},
        {{"program", "1A07", path}, 2},
        {{"set-ip", "1A07", "0.0.0.0"}, 2},
        {{"locate", "--expect", "3"}, 3},
        {{"program", path, "--unit", "1B00"}, 3},
        {{"program", path, "--unit", "1A07", "--timeout", "0.01", "--retries", "0"}, 4},
        {{"program", fifo, "--unit", "1A07"}, 6},
        {{"program", dir().string(), "--unit", "1A07"}, 6},
    };
    for (const auto& c : cases) {
        // --json stands before the command, so it has already been read when a wrong command or
        // option after it is reported.
        Lines arguments{"--address", "127.0.12.8", "--wait", "0.3", "--json"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const VelctlRun run = RunVelctl(arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_EQ(run.err, "");
        std::vector<Json> events;
        ASSERT_NO_THROW(events = jsonLines(run)) << run.out;
        ASSERT_FALSE(events.empty());
        // A failure comes either as an error event or as a unit's result; the error is taken when
        // both are there.
        const Json* failure = eventOf(events, "error") ? eventOf(events, "error") : eventOf(events, "result");
        ASSERT_NE(failure, nullptr) << run.out;
        EXPECT_EQ((*failure)["exit_code"], c.exitCode) << run.out;
    }
}

// Units 1A07 and 1A08 report the same address, so a command naming it must stop with exit code 2
// and list both keys, whether the address is an argument of its own or follows --unit.
TEST_F(VelctlOnALine, AddressThatSeveralUnitsReportIsAmbiguous)
{
    const auto peer = sim("127.0.12.5", {"1A07@10.0.0.9:4000", "1A08@10.0.0.9:4000", "1A09@10.0.0.10:4000"});
    const std::string path = firmware(48);
    for (const Lines& command : {Lines{"reset", "10.0.0.9"}, Lines{"program", path, "--unit", "10.0.0.9"}}) {
        Lines arguments{"--address", "127.0.12.5", "--wait", "0.3"};
        arguments.insert(arguments.end(), command.begin(), command.end());
        const VelctlRun run = RunVelctl(arguments);
        EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
        EXPECT_EQ(run.err, "velctl: unit 10.0.0.9 is ambiguous: units 1A07, 1A08 report that address; name one by "
                           "its key\n");
    }
    // An address that just one unit reports still works as a name, so the refusal above comes from
    // the sharing and not from using an address.
    EXPECT_EQ(RunVelctl({"--address", "127.0.12.5", "--wait", "0.3", "reset", "10.0.0.10"}).exitCode, 0);
}

} // namespace
