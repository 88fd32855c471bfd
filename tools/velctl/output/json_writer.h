#pragma once

#include <iosfwd>

#include "output/output_writer.h"

namespace vel::ctl {

// One JSON object a line on stdout (--json), each with "event", "schema"
// and "time"; docs/velctl-events.schema.json describes every event.  Lines
// for people (a unit's lines as they happen, the program summary) are not
// written: the events carry what they say.
class JsonWriter final : public OutputWriter {
public:
    explicit JsonWriter(std::ostream& out);

    bool json() const override { return true; }
    void start(const RunStart& start, bool terminal) override;
    void line(std::string_view, std::string_view, bool) override {}
    void result(const UnitResult& result, bool prefixUnit) override;
    void error(const Failure& failure) override;
    void units(const std::vector<StatusReply>& units) override;
    void units(const std::vector<InterfaceUnit>& units) override;
    void networkInterfaces(const std::vector<NetworkInterface>& interfaces) override;
    void progress(const UnitProgress& progress) override;
    void programSummary(const std::vector<SummaryRow>&) override {}
    void summary(const Tally& tally, ExitCode exit) override;

private:
    std::ostream& out_;
};

// The format of the JSON events, in each of them as "schema"; it grows by one
// when a field changes meaning or goes away, not when one is added.
inline constexpr int kEventSchema = 1;

} // namespace vel::ctl
