/*
 * Writes command output as lines for people: results and tables go to out_, warnings and errors to
 * err_. Tables are built as rows of text first and share one routine that writes them, while the
 * lines of a run are flushed one by one so that they appear as they happen.
 */
#include "output/text_writer.h"

#include <cstdio>
#include <ostream>

#include "output/run_summary.h"
#include "protocol/wire.h"

namespace vel::ctl {
namespace {

const char* yesNo(bool value) { return value ? "yes" : "no"; }

// The size on the wire counts the filled record as a whole one, so it is larger than the file size
// named at the start.
std::string fillWarning(const FirmwareImageFile& file, const RecordFill& fill)
{
    return file.path() + " is " + std::to_string(file.bytes()) + " bytes, not a multiple of " +
           std::to_string(wire::kRecordSize) + ": its last record is filled out with " + std::to_string(fill.bytes) +
           (fill.source == RecordFill::Source::PreviousTail ? " bytes of the previous record's tail ("
                                                            : " zero bytes (") +
           std::to_string(std::uint64_t{file.records()} * wire::kRecordSize) + " bytes go on the wire)";
}

} // namespace

TextWriter::TextWriter(std::ostream& out, std::ostream& err, bool verbose) : out_(out), err_(err), verbose_(verbose) {}

void TextWriter::start(const RunStart& start, bool terminal)
{
    // Without a terminal, these lines appear only with verbose_ and on stderr, which keeps them
    // out of piped results.
    if (!start.address.empty() && (terminal || verbose_)) {
        std::ostream& to = terminal ? out_ : err_;
        to << "velctl: requests go to " << start.address << ":" << wire::kPort << '\n'
           << "velctl: configuration: " << (start.config.empty() ? "none" : start.config) << '\n';
        if (!start.lockDirectory.empty())
            to << "velctl: unit locks in " << start.lockDirectory << '\n';
        to << std::flush;
    }
    const FirmwareImageFile* file = start.file;
    // A command without a file has a null pointer here and gets no warning.
    if (const auto fill = file ? file->lastRecordFill() : std::nullopt)
        err_ << "velctl: warning: " << fillWarning(*file, *fill) << '\n' << std::flush;
}

void TextWriter::line(std::string_view unit, std::string_view text, bool prefixUnit)
{
    if (prefixUnit)
        out_ << unit << ": ";
    out_ << text << '\n' << std::flush;
}

// Goes through line(), so each text gets the unit's key when prefixUnit is set; a result without
// lines prints nothing.
void TextWriter::result(const UnitResult& result, bool prefixUnit)
{
    for (const std::string& text : result.lines)
        line(result.unit, text, prefixUnit);
}

void TextWriter::error(const Failure& failure) { err_ << "velctl: " << failure.what() << '\n' << std::flush; }

// One flush at the end is enough, since the rows are all at hand.
void TextWriter::table(const std::vector<std::string>& rows)
{
    for (const std::string& row : rows)
        out_ << row << '\n';
    out_.flush();
}

void TextWriter::units(const std::vector<StatusReply>& units) { table(UnitTable(units)); }

void TextWriter::units(const std::vector<InterfaceUnit>& units) { table(UnitTable(units)); }

void TextWriter::networkInterfaces(const std::vector<NetworkInterface>& interfaces)
{
    std::vector<std::string> rows;
    char row[128];
    std::snprintf(row, sizeof row, "%-17s%-17s%-5s%-10s%s", "NAME", "ADDRESS", "UP", "MULTICAST", "LOOPBACK");
    rows.emplace_back(row);
    for (const NetworkInterface& entry : interfaces) {
        // The widths are minimums: a name of 17 or more characters pushes the later columns right.
        // snprintf cuts a row at 127 characters.
        std::snprintf(row, sizeof row, "%-17s%-17s%-5s%-10s%s", entry.name.c_str(), entry.address.c_str(),
                      yesNo(entry.up), yesNo(entry.multicast), yesNo(entry.loopback));
        rows.emplace_back(row);
    }
    table(rows);
}

void TextWriter::programSummary(const std::vector<SummaryRow>& rows) { WriteSummary(rows, out_); }

} // namespace vel::ctl
