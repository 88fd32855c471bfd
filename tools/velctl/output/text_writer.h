#pragma once

#include <iosfwd>

#include "output/output_writer.h"

namespace vel::ctl {

// Lines for people and pipes on stdout, the command's errors on stderr: the
// window's log texts, tables of units and interfaces, and the program
// command's summary.  Progress and the JSON summary are not written.
class TextWriter final : public OutputWriter {
public:
    TextWriter(std::ostream& out, std::ostream& err, bool verbose);

    bool json() const override { return false; }
    void start(const RunStart& start, bool terminal) override;
    void line(std::string_view unit, std::string_view text, bool prefixUnit) override;
    void result(const UnitResult& result, bool prefixUnit) override;
    void error(const Failure& failure) override;
    void units(const std::vector<StatusReply>& units) override;
    void units(const std::vector<InterfaceUnit>& units) override;
    void networkInterfaces(const std::vector<NetworkInterface>& interfaces) override;
    void progress(const UnitProgress&) override {}
    void programSummary(const std::vector<SummaryRow>& rows) override;
    void summary(const Tally&, ExitCode) override {}

private:
    void table(const std::vector<std::string>& rows);

    std::ostream& out_;
    std::ostream& err_;
    bool verbose_;
};

} // namespace vel::ctl
