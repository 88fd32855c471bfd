#include "output/output.h"

#include <cerrno>
#include <cstring>
#include <ostream>

#include "protocol/reply_decision.h"

namespace vel::ctl {

Output::Output(OutputWriter& writer, bool verbose, std::ostream& out, std::ostream& err)
    : writer_(writer), verbose_(verbose), out_(out), err_(err)
{
}

void Output::lose(std::string_view why)
{
    if (lost_)
        return;
    lost_ = true;
    err_ << "velctl: the results cannot be written to stdout: " << why << "; the runs go on to their end\n"
         << std::flush;
}

void Output::watchOut()
{
    if (!out_ && !lost_)
        lose(errno != 0 ? std::strerror(errno) : "write error");
}

bool Output::finish()
{
    out_.flush();
    watchOut();
    return !lost_;
}

void Output::start(const RunStart& start, bool terminal)
{
    writer_.start(start, terminal);
    watchOut();
}

void Output::line(std::string_view unit, std::string_view text)
{
    writer_.line(unit, text, prefixUnits_);
    watchOut();
}

void Output::result(const UnitResult& result)
{
    ++(result.exit == ExitCode::Success ? tally_.ok : IsInterruption(result.exit) ? tally_.interrupted : tally_.failed);
    writer_.result(result, prefixUnits_);
    watchOut();
}

void Output::error(const Failure& failure)
{
    writer_.error(failure);
    watchOut();
}

void Output::units(const std::vector<StatusReply>& units)
{
    tally_.located += units.size();
    writer_.units(units);
    watchOut();
}

void Output::units(const std::vector<InterfaceUnit>& units)
{
    tally_.located += units.size();
    writer_.units(units);
    watchOut();
}

void Output::networkInterfaces(const std::vector<NetworkInterface>& interfaces)
{
    writer_.networkInterfaces(interfaces);
    watchOut();
}

void Output::progress(const UnitProgress& progress)
{
    writer_.progress(progress);
    watchOut();
}

void Output::programSummary(const std::vector<SummaryRow>& rows)
{
    writer_.programSummary(rows);
    watchOut();
}

void Output::summary(ExitCode exit)
{
    writer_.summary(tally_, exit);
    watchOut();
}

void Output::resent(std::string_view unit, std::size_t record)
{
    if (verbose_)
        err_ << unit << ": record " << record << " sent again\n";
}

void Output::unmatched(const StatusReply& reply)
{
    if (verbose_)
        err_ << OutOfSequenceLine(reply.sequence()) << '\n';
}

void Output::note(std::string_view text)
{
    if (verbose_)
        err_ << "velctl: " << text << '\n' << std::flush;
}

} // namespace vel::ctl
