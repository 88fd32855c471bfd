/*
 * Programs one firmware image into one or more units over a single session. Units are located
 * first, then captured if asked, then programmed all at once, and each step hands its state on in
 * one UnitRun per unit. A run that already holds a result has failed, and the steps after that
 * pass it over. The closing steps read the result of each run without checking for it, so by then
 * none may be without one.
 */
#include <algorithm>
#include <ostream>

#include "commands.h"
#include "program_watcher.h"
#include "protocol/hex.h"
#include "protocol/status_report.h"
#include "run_texts.h"
#include "unit_lookup.h"
#include "unit_results.h"

namespace vel::ctl {
namespace {

// Builds the runs from whatever answers, or from the units named. FindUnits gives one entry per
// name in the same order, so index i pairs an answer with its name. A run made for a unit that did
// not answer has a result but no id.
std::vector<UnitRun> locatedRuns(Session& session, const Invocation& invocation, Output& output)
{
    const CommonOptions& common = invocation.common;
    std::vector<UnitRun> runs;
    if (invocation.allUnits) {
        std::vector<std::string> keys;
        for (const StatusReply& unit : LocateUnits(session, common.locateWait))
            keys.push_back(TargetKey(unit.targetId()));
        if (keys.empty())
            throw Failure(ExitCode::NoSuchUnit, "no unit answered within " + SecondsText(common.locateWait) + " s");
        // Answers come in whatever order the network delivers them; sorting fixes the order of the
        // runs, which the summary and the exit code follow.
        std::sort(keys.begin(), keys.end());
        for (std::string& key : keys)
            runs.push_back({.key = key, .id = KeyBytes(HexToInt(key))});
        return runs;
    }

    const auto found = FindUnits(session, invocation.units, common.locateWait);
    for (std::size_t i = 0; i < found.size(); ++i) {
        const NamedUnit& named = invocation.units[i];
        if (found[i]) {
            runs.push_back({.key = TargetKey(found[i]->targetId()), .id = found[i]->targetId()});
            continue;
        }
        // A unit named on its own ends the command here. In a list, the missing unit gets its
        // failure recorded and the others still go ahead.
        if (!invocation.unitsListed)
            throw Failure(ExitCode::NoSuchUnit, NotFoundMessage(named, common.locateWait));
        UnitResult missing{.command = "program", .unit = named.text, .exit = ExitCode::NoSuchUnit,
                           .lines = {NotFoundMessage(named, common.locateWait)}};
        // Written out before the result is moved into the run below.
        output.result(missing);
        runs.push_back({.key = named.text, .result = std::move(missing)});
    }
    // Ids are compared, not texts, so a unit named once by key and once by IP address is caught
    // too. The check for an id is needed because two units that did not answer both have an empty
    // one, and those would compare equal.
    for (std::size_t i = 0; i < runs.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (runs[i].id && runs[i].id == runs[j].id)
                throw Failure(ExitCode::Usage, "unit " + runs[i].key + " is named twice");
        }
    }
    return runs;
}

// Captures every unit still to be programmed, all at once.
void captureUnits(Session& session, std::vector<UnitRun>& runs, Output& output)
{
    std::vector<CaptureExchange> captures;
    // capturing[i] is the run that captures[i] works for. The two differ in index from runs as
    // soon as one run is skipped. The pointers hold because runs is not resized here.
    std::vector<UnitRun*> capturing;
    captures.reserve(runs.size());
    for (UnitRun& run : runs) {
        if (!run.result) {
            captures.emplace_back(*run.id, kCaptureRepeat, kCaptureLimit, session.channel());
            capturing.push_back(&run);
        }
    }
    // Addresses are taken only after the last capture is added, since growth of the vector would
    // move its elements.
    std::vector<Exchange*> exchanges;
    for (CaptureExchange& capture : captures)
        exchanges.push_back(&capture);
    ExchangeSet set(std::move(exchanges));
    session.run(set);

    // A failed capture stores its result in the run, which keeps programUnits from starting a
    // stream for it. A successful one leaves the run without a result, so that it goes on to
    // programming.
    for (std::size_t i = 0; i < captures.size(); ++i) {
        UnitResult result = CaptureResult(captures[i], kCaptureLimit);
        if (result.exit != ExitCode::Success) {
            output.result(result);
            capturing[i]->result = std::move(result);
        } else if (output.verbose()) {
            for (const std::string& line : result.lines)
                output.line(capturing[i]->key, line);
        }
    }
}

// Starts a stream in each run that has no result yet and drives them together in one loop. The
// exchange set holds pointers to streams that live inside the runs, so runs must not grow or
// shrink until the loop is over.
void programUnits(Session& session, std::vector<UnitRun>& runs, const RecordImage& image,
                  const Invocation& invocation, Output& output, bool terminal)
{
    const ProgrammingStream::Settings settings{invocation.common.timeout, invocation.common.retries};
    std::vector<Exchange*> exchanges;
    for (UnitRun& run : runs) {
        if (run.result)
            continue;
        output.line(run.key, ProgrammingFromLine(invocation.file));
        run.stream.emplace(*run.id, image, settings, session.channel());
        exchanges.push_back(&*run.stream);
    }
    // Each unit has failed already, so there is nothing to watch or send.
    if (exchanges.empty())
        return;
    ExchangeSet set(std::move(exchanges));
    ProgramWatcher watcher(runs, output, terminal, Clock::now());
    session.run(set, &watcher);
    watcher.finish();
}

void writeSummary(const std::vector<UnitRun>& runs, std::ostream& out)
{
    out << "Summary:\n";
    for (const UnitRun& run : runs) {
        char line[128];
        const UnitResult& result = *run.result;
        const bool ok = result.exit == ExitCode::Success;
        // Stays empty for a unit that failed before programming, as its result carries no record
        // counts.
        std::string records;
        if (result.records)
            records = std::to_string(*result.records) + "/" + std::to_string(*result.total) + " records";
        // Key 1A07 with 240 of 240 records gives "  1A07  OK      240/240 records". The failure
        // text is streamed separately below, so the size of the buffer does not cut it.
        std::snprintf(line, sizeof line, "  %-5s %-7s %s", run.key.c_str(), ok ? "OK" : "FAILED", records.c_str());
        out << line;
        if (!ok)
            out << (records.empty() ? "" : ", ") << result.lines.front();
        out << '\n';
    }
    out << std::flush;
}

} // namespace

// The image is loaded before the session opens its sockets, so a bad file ends the command before
// anything is sent.
ExitCode RunProgram(const Invocation& invocation, Output& output, bool terminal)
{
    const RecordImage image = LoadRecordImage(invocation.file);
    Session session(invocation.common);
    output.prefixUnits(invocation.unitsListed);
    std::vector<UnitRun> runs = locatedRuns(session, invocation, output);

    if (invocation.capture)
        captureUnits(session, runs, output);
    programUnits(session, runs, image, invocation, output, terminal);

    if (invocation.unitsListed && !output.json())
        writeSummary(runs, output.out());
    // The first failure in run order decides, not the gravest: results of 0, 4 and 3 give exit
    // code 4.
    for (const UnitRun& run : runs) {
        if (run.result->exit != ExitCode::Success)
            return run.result->exit;
    }
    return ExitCode::Success;
}

} // namespace vel::ctl
