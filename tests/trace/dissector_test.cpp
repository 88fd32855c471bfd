// tools/wireshark/vel.lua read through tshark: the fields it registers, and
// the traces that velctl and vel-sim write of a real run on loopback.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "sim_process.h"
#include "temporary_directory.h"
#include "trace/packet_trace.h"
#include "velctl_process.h"

namespace {

// Unit 1A07 of vel-sim, alone on this address among the tests.
constexpr const char* kSimAddress = "127.0.17.1";

std::string fileContent(const std::filesystem::path& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Keeps empty parts between separators but drops an empty one at the end: "a||b|" gives "a", "",
// "b". Text that ends in a newline thus yields no extra line, but a row whose last field is empty
// comes back one column short, so callers check the size before they index.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    if (start < text.size())
        parts.push_back(text.substr(start));
    return parts;
}

// Runs tshark with the dissector loaded; its lines on stdout.  Its stderr
// goes to `errors`, shown when a test fails.
class Tshark {
public:
    explicit Tshark(const TemporaryDirectory& dir) : errors_(dir / "tshark.err") {}

    // The command goes through the shell, so `arguments` is read by shell rules. `2>` starts the
    // error file afresh at each call, and errors() therefore tells of the latest call only. A
    // tshark that fails shows up as lines that are absent.
    std::vector<std::string> lines(const std::string& arguments) const
    {
        const std::string command =
            std::string(TSHARK_BINARY) + " " + arguments + " -X lua_script:" VEL_LUA " 2>" + errors_.string();
        std::FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr)
            return {};
        std::string out;
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
            out.append(chunk, n);
        ::pclose(pipe);
        return split(out, '\n');
    }

    // One row per frame: the fields named, '|' between them, ',' between
    // repeated occurrences.  -2 reads the trace twice, so that requests
    // know their replies.
    std::vector<std::string> rows(const std::filesystem::path& trace, const std::vector<std::string>& fields) const
    {
        // The quotes keep the shell from taking '|' for a pipe. A field that a frame lacks leaves
        // its column empty, so the columns stay in place from row to row.
        std::string arguments = "-2 -n -r " + trace.string() +
                                " -T fields -E separator='|' -E occurrence=a "
                                "-E aggregator=,";
        for (const std::string& field : fields)
            arguments += " -e " + field;
        return lines(arguments);
    }

    // What tshark said on stderr.  As root it runs the script only while
    // Wireshark's global init.lua sets run_user_scripts_when_superuser =
    // true (Debian's default), which the failure message recalls.
    std::string errors() const
    {
        return fileContent(errors_) + "(run as root, tshark needs run_user_scripts_when_superuser = true in "
                                      "Wireshark's global init.lua to load the dissector)";
    }

private:
    std::filesystem::path errors_;
};

TEST(Dissector, RegistersEveryFieldAndCommandByName)
{
    // Comparing sets makes the order of tshark's listing irrelevant, while a field that is
    // missing, surplus or changed in name, type or mask still fails the test. "Target ID" names
    // two fields, which their abbreviations keep apart.
    TemporaryDirectory dir("vel-dissector");
    const Tshark tshark(dir);
    // name, abbreviation, type, bit mask
    const std::set<std::string> expected{
        "Marker|vel.marker|FT_UINT16|0x0",
        "Target ID|vel.target_id|FT_UINT16|0x0",
        "Control PDU sequence number|vel.seq|FT_UINT16|0x0",
        "Command|vel.command|FT_UINT8|0x0",
        "New IP address|vel.new_address|FT_IPv4|0x0",
        "Record|vel.record|FT_BYTES|0x0",
        "Sequence number answered|vel.reply.seq|FT_UINT16|0x0",
        "Reply type|vel.reply.type|FT_UINT8|0x0",
        "Target ID|vel.reply.target_id|FT_UINT16|0x0",
        "IP address|vel.reply.ip|FT_IPv4|0x0",
        "Status|vel.reply.status|FT_UINT16|0x0",
        "Pending reset vector|vel.reply.status.pending_reset_vector|FT_BOOLEAN|0x8000",
        "In loader mode|vel.reply.status.loader_mode|FT_BOOLEAN|0x4000",
        "User code space invalid|vel.reply.status.user_code_invalid|FT_BOOLEAN|0x2000",
        "LDR command while not in LDR mode|vel.reply.status.not_in_loader_mode|FT_BOOLEAN|0x1000",
        "Record frame length error|vel.reply.status.frame_length_error|FT_BOOLEAN|0x800",
        "Multicast IP packet processed|vel.reply.status.multicast_processed|FT_BOOLEAN|0x400",
        "Record framing error|vel.reply.status.framing_error|FT_BOOLEAN|0x200",
        "Unsupported record type|vel.reply.status.unsupported_record_type|FT_BOOLEAN|0x100",
        "ID and configuration record skipped|vel.reply.status.id_config_skipped|FT_BOOLEAN|0x80",
        "Record checksum error|vel.reply.status.checksum_error|FT_BOOLEAN|0x40",
        "Attempt to overwrite loader|vel.reply.status.overwrite_loader|FT_BOOLEAN|0x20",
        "Finished programming current record|vel.reply.status.record_finished|FT_BOOLEAN|0x10",
        "Finished programming file|vel.reply.status.file_finished|FT_BOOLEAN|0x8",
        "EEPROM updated|vel.reply.status.eeprom_updated|FT_BOOLEAN|0x4",
        "Missing type 4 record|vel.reply.status.missing_type4|FT_BOOLEAN|0x2",
        "Data PDU sequence number|vel.reply.data_seq|FT_UINT8|0x0",
        "Not interpreted|vel.reply.uninterpreted|FT_BYTES|0x0",
        "Response in|vel.response_in|FT_FRAMENUM|0x0",
        "Request in|vel.request_in|FT_FRAMENUM|0x0",
        "Time since request|vel.time|FT_RELATIVE_TIME|0x0",
        "Resend of the record in|vel.resend_of|FT_FRAMENUM|0x0",
        "Reply answers no request|vel.reply.answers_no_request|FT_NONE|0x0",
        "Record resent: its previous copy was not acknowledged|vel.record.resent|FT_NONE|0x0",
        "Request length does not fit its command|vel.request.bad_length|FT_NONE|0x0",
    };
    std::set<std::string> registered;
    for (const std::string& line : tshark.lines("-G fields")) {
        // F, name, abbreviation, type, protocol, base, mask, description
        const auto column = split(line, '\t');
        // Column 4 is the protocol, which leaves out the fields of other dissectors. The mask in
        // column 6 is the last one needed, and split() drops an empty description after it, so
        // seven columns are enough.
        if (column.size() >= 7 && column[0] == "F" && column[4] == "vel")
            registered.insert(column[1] + "|" + column[2] + "|" + column[3] + "|" + column[6]);
    }
    EXPECT_EQ(registered, expected) << tshark.errors();

    const std::set<std::string> commands{
        "0|locate",       "1|set IP address",       "2|invalidate program space", "3|capture", "4|program record",
        "6|erase device", "7|erase program memory", "8|erase data memory",        "9|reset"};
    // Requests and replies share one set of command names, so both fields are held to the same
    // list. `names` starts empty for each, so one field cannot cover for a gap in the other.
    for (const char* field : {"vel.command", "vel.reply.type"}) {
        std::set<std::string> names;
        for (const std::string& line : tshark.lines("-G values")) {
            const auto column = split(line, '\t'); // V, abbreviation, value, name
            if (column.size() == 4 && column[0] == "V" && column[1] == field)
                names.insert(column[2] + "|" + column[3]);
        }
        EXPECT_EQ(names, commands) << field;
    }
}

// velctl captures unit 1A07 and programs 100 bytes (five records) into it;
// vel-sim's seed 3 loses the acknowledgement of the second record, which
// velctl sends again after its time-out.  Both programs trace the run.
TEST(Dissector, TracesOfAProgrammingRunWithALostAcknowledgementReadAsTheGoldenTable)
{
    TemporaryDirectory dir("vel-dissector");
    {
        // The block closes the file, and so flushes it, before velctl reads it.
        std::ofstream firmware(dir / "fw.cry", std::ios::binary);
        // Bytes step by 7 modulo 256: i = 36 gives 253 (fd) and i = 37 gives 260, cut to 04. As 7
        // is odd, the 100 values all differ, so a record read from the wrong place cannot match.
        // At 24 bytes a record they fill four records and leave 4 bytes for the fifth.
        for (int i = 0; i < 100; ++i)
            firmware.put(static_cast<char>((i * 7 + 1) & 0xFF));
    }
    {
        // The simulator lives for this block only; leaving it, also through a failed ASSERT, runs
        // the destructor that sends SIGTERM. The golden table depends on the drop rate and the
        // seed: with other values other acknowledgements may be lost, and the frames change.
        vel::SimProcess sim(VEL_SIM_PATH, {"--bind", std::string(kSimAddress) + ":16388", "--trace",
                                           (dir / "sim.pcap").string(), "--drop-acks", "0.3", "--seed", "3"});
        // velctl must not start before the simulator listens, or its first request could go
        // unanswered and the frames would no longer fit the table.
        ASSERT_TRUE(sim.ready());
        const VelctlRun run = RunVelctl({"--address", kSimAddress, "--trace", (dir / "velctl.pcap").string(), "program",
                                         (dir / "fw.cry").string(), "--unit", "1A07", "--capture"});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    }

    // Sets the column order of the golden rows: 21 fields, hence 20 separators. Columns 4 to 8
    // belong to requests and 9 to 16 to replies, so the long runs of '|' stand for the other
    // side's columns. A field added or moved here shifts them.
    const std::vector<std::string> fields{"frame.number",
                                          "ip.src",
                                          "ip.dst",
                                          "vel.marker",
                                          "vel.target_id",
                                          "vel.seq",
                                          "vel.command",
                                          "vel.record",
                                          "vel.reply.seq",
                                          "vel.reply.type",
                                          "vel.reply.target_id",
                                          "vel.reply.ip",
                                          "vel.reply.status",
                                          "vel.reply.status.loader_mode",
                                          "vel.reply.status.record_finished",
                                          "vel.reply.data_seq",
                                          "vel.response_in",
                                          "vel.request_in",
                                          "vel.resend_of",
                                          "_ws.expert.message",
                                          "_ws.col.Info"};
    const std::string tool = "127.0.0.1|127.0.17.1|0x5aa5";
    const std::string unit = "127.0.17.1|127.0.0.1||";
    const std::string answer = "0x1a07|192.168.1.20";
    const std::string resent = "Record resent: its previous copy was not acknowledged";
    // Request numbers start at a random value: the table counts from the first.
    const Tshark tshark(dir);
    // The first frame is a request, so the first row holds the number to count from. The ASSERT
    // after it keeps front() from being called on an empty vector.
    const std::vector<std::string> firstSeq = tshark.rows(dir / "velctl.pcap", {"vel.seq"});
    ASSERT_FALSE(firstSeq.empty()) << tshark.errors();
    const unsigned long base = std::stoul(firstSeq.front());
    // Numbers are 16 bits wide and may wrap during the run: with base 65534, seq(1) is 65535 and
    // seq(2) is 0.
    const auto seq = [base](unsigned long n) { return std::to_string((base + n) % 65536); };
    // Frame 7 has no response: its acknowledgement was dropped and appears in neither trace. Frame
    // 8 repeats its 24 bytes under the next number, points back to 7 and is answered by 9. The
    // unit's data number ends at 0x05, one for each record, although six record requests were
    // sent. Status 0x4010 is 0x4000 plus 0x0010, hence the 1 in both the loader mode and the
    // record finished column.
    const std::vector<std::string> golden{
        "1|" + tool + "|0x0000|" + seq(0) + "|0||||||||||2||||Request " + seq(0) + ": locate to 0000",
        "2|" + unit + "||||" + seq(0) + "|0|" + answer + "|0x0000|0|0|0x00||1|||Reply to " + seq(0) +
            ": locate from 1A07, status 0000",
        "3|" + tool + "|0x1a07|" + seq(1) + "|3||||||||||4||||Request " + seq(1) + ": capture to 1A07",
        "4|" + unit + "||||" + seq(1) + "|3|" + answer + "|0x4000|1|0|0x00||3|||Reply to " + seq(1) +
            ": capture from 1A07, status 4000",
        "5|" + tool + "|0x1a07|" + seq(2) +
            "|4|01080f161d242b323940474e555c636a71787f868d949ba2|||||||||6||||"
            "Request " +
            seq(2) + ": program record to 1A07",
        "6|" + unit + "||||" + seq(2) + "|4|" + answer + "|0x4010|1|1|0x01||5|||Reply to " + seq(2) +
            ": program record from 1A07, status 4010",
        "7|" + tool + "|0x1a07|" + seq(3) +
            "|4|a9b0b7bec5ccd3dae1e8eff6fd040b121920272e353c434a|||||||||||||"
            "Request " +
            seq(3) + ": program record to 1A07",
        "8|" + tool + "|0x1a07|" + seq(4) + "|4|a9b0b7bec5ccd3dae1e8eff6fd040b121920272e353c434a|||||||||9||7|" +
            resent + "|Request " + seq(4) + ": program record to 1A07 (resent)",
        "9|" + unit + "||||" + seq(4) + "|4|" + answer + "|0x4010|1|1|0x02||8|||Reply to " + seq(4) +
            ": program record from 1A07, status 4010",
        "10|" + tool + "|0x1a07|" + seq(5) +
            "|4|51585f666d747b828990979ea5acb3bac1c8cfd6dde4ebf2|||||||||11||||"
            "Request " +
            seq(5) + ": program record to 1A07",
        "11|" + unit + "||||" + seq(5) + "|4|" + answer + "|0x4010|1|1|0x03||10|||Reply to " + seq(5) +
            ": program record from 1A07, status 4010",
        "12|" + tool + "|0x1a07|" + seq(6) +
            "|4|f900070e151c232a31383f464d545b626970777e858c939a|||||||||13||||"
            "Request " +
            seq(6) + ": program record to 1A07",
        "13|" + unit + "||||" + seq(6) + "|4|" + answer + "|0x4010|1|1|0x04||12|||Reply to " + seq(6) +
            ": program record from 1A07, status 4010",
        // A short last read keeps the tail of the record before it.
        "14|" + tool + "|0x1a07|" + seq(7) +
            "|4|a1a8afb6151c232a31383f464d545b626970777e858c939a|||||||||15||||"
            "Request " +
            seq(7) + ": program record to 1A07",
        "15|" + unit + "||||" + seq(7) + "|4|" + answer + "|0x4010|1|1|0x05||14|||Reply to " + seq(7) +
            ": program record from 1A07, status 4010",
    };
    // Both ends must have traced the same frames in the same order, so one table serves for both.
    // EXPECT lets the second trace be compared even when the first differs.
    for (const char* trace : {"velctl.pcap", "sim.pcap"}) {
        EXPECT_EQ(tshark.rows(dir / trace, fields), golden) << trace << "\n" << tshark.errors();

        // Every reply knows how long after its request it came.
        for (const std::string& row : tshark.rows(dir / trace, {"vel.request_in", "vel.time"})) {
            // A request has neither field: its row "|" splits into one empty part and is passed
            // over. A reply gives two columns, such as "1|0.0002"; the size is tested before
            // column[1] is read because split() would drop an empty time.
            const auto column = split(row, '|');
            if (!column.empty() && !column[0].empty()) {
                EXPECT_TRUE(column.size() == 2 && std::stod(column[1]) >= 0.0) << trace << ": " << row;
            }
        }
    }
}

// Frames no run of ours produces, written straight through the trace
// writer: replies with every status bit and none, one that answers no
// request, a cut-short reply, a set-IP request and a request too short for
// its command.
TEST(Dissector, ShowsEveryStatusBitAndFlagsRepliesThatAnswerNoRequestAndMalformedRequests)
{
    TemporaryDirectory dir("vel-dissector");
    const vel::TraceEndpoint tool{0x7F000001, 40000};
    const vel::TraceEndpoint unit{0x7F001101, 16388};
    // Lays out a 20-byte capture reply (type 3) from unit 1A07 at 10.0.0.5. Sequence number and
    // status go high byte first; the number's high byte stays 0, and a status of 0x4000 becomes 40
    // 00 at offsets 16 and 17.
    const auto reply = [](std::uint8_t seq, std::uint16_t status) {
        return std::vector<std::uint8_t>{0,
                                         0,
                                         0,
                                         0,
                                         0,
                                         seq,
                                         3,
                                         0,
                                         0,
                                         0,
                                         0x1A,
                                         0x07,
                                         10,
                                         0,
                                         0,
                                         5,
                                         static_cast<std::uint8_t>(status >> 8),
                                         static_cast<std::uint8_t>(status),
                                         0x2C,
                                         0};
    };
    // The order counts: the set-IP request numbered 5 is frame 1, and the replies to 5 point back
    // to it. They are of type 3 while the request is command 1, so the match rests on the number
    // and not on the command. Status 0x0001 sets the one bit that no flag field covers, so each
    // flag must read 0.
    const std::vector<std::vector<std::uint8_t>> datagrams{
        {0x5A, 0xA5, 0x1A, 0x07, 0x00, 0x05, 0x01, 10, 0, 0, 5}, // set IP 10.0.0.5
        reply(5, 0xFFFF),
        reply(5, 0x0001),
        reply(9, 0x4000),
        {0, 0, 0, 0, 0, 5, 3, 0, 0, 0, 0x1A, 0x07},             // cut after the target ID
        {0x5A, 0xA5, 0x1A, 0x07, 0x00, 0x06, 0x04, 1, 2, 3, 4}, // a record of 4 bytes
    };
    {
        // The block ends the writer's life before tshark opens the file.
        vel::PacketTrace trace(::open((dir / "fixture.pcap").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), "fixture",
                               [](const std::string&) {});
        for (const auto& datagram : datagrams) {
            const bool request = datagram[0] == 0x5A;
            trace.record(request ? tool : unit, request ? unit : tool, datagram.data(), datagram.size());
        }
    }
    std::vector<std::string> fields{"vel.new_address", "vel.reply.ip", "vel.reply.status", "vel.reply.data_seq",
                                    "vel.request_in"};
    // This order fixes the flag columns of the golden rows. multicast_processed comes first and
    // the others follow from the highest mask to the lowest, so loader mode is the third: status
    // 0x4000 reads 0|0|1 and then twelve zeros.
    for (const char* bit :
         {"multicast_processed", "pending_reset_vector", "loader_mode", "user_code_invalid", "not_in_loader_mode",
          "frame_length_error", "framing_error", "unsupported_record_type", "id_config_skipped", "checksum_error",
          "overwrite_loader", "record_finished", "file_finished", "eeprom_updated", "missing_type4"})
        fields.push_back(std::string("vel.reply.status.") + bit);
    fields.push_back("_ws.expert.message");
    const std::string all = "|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1";
    const std::string none = "|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0";
    // Each row has 21 columns: five fields, 15 flags and the message. The cut reply lacks address,
    // status and flags, yet its number at offsets 4 and 5 survives and ties it to frame 1. The
    // short request has 7 bytes of header and 4 of record, 11 in all, where a full record of 24
    // makes 31. Set IP is also 11 bytes long, which fits its command and draws no message.
    const std::vector<std::string> golden{
        "10.0.0.5||||" + std::string(15, '|') + "|",
        "|10.0.0.5|0xffff|0x2c|1" + all + "|",
        "|10.0.0.5|0x0001|0x2c|1" + none + "|",
        "|10.0.0.5|0x4000|0x2c||0|0|1|0|0|0|0|0|0|0|0|0|0|0|0|"
        "Reply answers no request: no request carried sequence number 9",
        "||||1" + std::string(16, '|'),
        std::string(20, '|') + "Request of 11 bytes; program record takes 31",
    };
    const Tshark tshark(dir);
    EXPECT_EQ(tshark.rows(dir / "fixture.pcap", fields), golden) << tshark.errors();
}

} // namespace
