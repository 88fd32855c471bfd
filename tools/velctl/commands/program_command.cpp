/*
 * Programs one or more units in phases that share one list of runs: lock, locate, capture and
 * erase if asked, send the records, and reset if asked. A run that has a result is passed over by
 * the phases that follow, so one unit's failure need not stop the others. A result not yet
 * reported belongs to a success that awaits its reset. When a stop signal breaks off a phase after
 * the locate, the unfinished runs are given interrupted results, so that the summary still covers
 * each unit.
 */
#include <algorithm>
#include <optional>
#include <ostream>
#include <span>

#include "commands/commands.h"
#include "commands/program_watcher.h"
#include "exchange/answer_exchange.h"
#include "exchange/unit_lookup.h"
#include "output/run_texts.h"
#include "output/unit_results.h"
#include "process/interrupt_signals.h"
#include "protocol/hex.h"
#include "protocol/status_report.h"

namespace vel::ctl {
namespace {

// How long a unit's run waits after its last acknowledgement for a second
// source's reply before it is complete: a unit answers within a few
// milliseconds.
constexpr Duration kSettle = std::chrono::milliseconds(30);

// A unit that cannot be run: reported at once, kept for the summary.
void failRun(UnitRun& run, UnitResult result, Output& output)
{
    // Written out first, because the move below leaves the result without its contents.
    output.result(result);
    run.result = std::move(result);
    run.reported = true;
}

// A unit whose lock was refused: busy, or its lock file cannot be used.
UnitResult refusedResult(const std::string& unit, const LockRefusal& refusal)
{
    return {.command = "program",
            .unit = unit,
            .exit = refusal.exit(),
            .lines = {refusal.why},
            .reason = refusal.busy ? Reason::Busy : Reason::Lock};
}

// Takes the lock of each unit named by key before any traffic.  A refusal
// ends the command when it names one unit, else only that unit's run.
std::vector<std::optional<LockRefusal>> lockNamedUnits(UnitLocks& locks, const Invocation& invocation, bool several)
{
    // Asked for the full number of units before the first lock is taken, rather than found out
    // halfway through.
    UnitLocks::RequireDescriptors(invocation.units.size());
    std::vector<std::optional<LockRefusal>> refused;
    for (const NamedUnit& named : invocation.units) {
        // One entry per named unit, in the order named; an empty entry means the lock is held.
        // Later code relies on the matching index.
        refused.push_back(locks.take(named.ref));
        if (refused.back() && !several)
            throw Failure(refused.back()->exit(), refused.back()->why, named.text,
                          refused.back()->busy ? Reason::Busy : Reason::Lock);
    }
    return refused;
}

// The named units' runs when the locate could not be completed: a stop
// signal, or a network that refused every locate request.  Each unit ends
// with it, nothing having been sent to it.
std::vector<UnitRun> endedBeforeLocate(const Invocation& invocation,
                                       const std::vector<std::optional<LockRefusal>>& refused,
                                       const FirmwareImageFile& file, const Failure& failure, Output& output)
{
    // Read once, so that a signal arriving during the loop cannot give the units different causes.
    const int signal = InterruptSignal();
    std::vector<UnitRun> runs;
    for (std::size_t i = 0; i < invocation.units.size(); ++i) {
        UnitRun& run = runs.emplace_back();
        run.key = invocation.units[i].text;
        // A refused lock comes first: that unit would not have been run even if the locate had
        // succeeded.
        if (refused[i])
            failRun(run, refusedResult(run.key, *refused[i]), output);
        else if (signal)
            failRun(run,
                    InterruptedResult(run.key, FactsOf(nullptr, file, Clock::now()), signal, SentBeforeStop::Nothing),
                    output);
        else
            failRun(run,
                    {.command = "program",
                     .unit = run.key,
                     .exit = failure.exit(),
                     .lines = {"ERROR - requests not sent: " + std::string(failure.what())},
                     .reason = Reason::SendFailed},
                    output);
    }
    return runs;
}

// Makes one run per unit, in key order for all units or in the order named. A run leaves here
// either with a result, when it cannot go on, or with the id the later phases address it by. A
// problem with a single named unit is thrown instead, which ends the command.
std::vector<UnitRun> locatedRuns(Session& session, UnitLocks& locks, const Invocation& invocation,
                                 const std::vector<std::optional<LockRefusal>>& refused, const FirmwareImageFile& file,
                                 Output& output)
{
    const CommonOptions& common = invocation.common;
    std::vector<std::optional<StatusReply>> found;
    std::vector<std::string> texts;
    if (invocation.allUnits) {
        std::vector<StatusReply> located = LocateUnits(session, common.locateWait);
        if (located.empty())
            throw Failure(ExitCode::NoSuchUnit, "no unit answered within " + SecondsText(common.locateWait) + " s");
        ExpectUnits(located, invocation.expect, common.locateWait);
        // The number of units is known only now, as these were not named and so had no lock taken
        // beforehand.
        UnitLocks::RequireDescriptors(located.size());
        SortByKey(located);
        for (const StatusReply& unit : located) {
            found.emplace_back(unit);
            texts.push_back(TargetKey(unit.targetId()));
        }
    } else {
        try {
            // Entry i answers for named unit i and is empty when that unit was not found.
            found = FindUnits(session, invocation.units, common.locateWait);
        } catch (const Failure& failure) {
            // Only a stop signal or an Io failure is turned into a result for each unit; other
            // failures end the command.
            if (!InterruptSignal() && failure.exit() != ExitCode::Io)
                throw;
            return endedBeforeLocate(invocation, refused, file, failure, output);
        }
        for (const NamedUnit& named : invocation.units)
            texts.push_back(named.text);
    }
    const bool several = found.size() > 1 || invocation.allUnits;

    std::vector<UnitRun> runs;
    for (std::size_t i = 0; i < found.size(); ++i) {
        UnitRun& run = runs.emplace_back();
        // The refusals cover the named units only, so the index is tested before use: units found
        // by locating all may outnumber them.
        if (i < refused.size() && refused[i]) {
            run.key = texts[i];
            failRun(run, refusedResult(run.key, *refused[i]), output);
            continue;
        }
        if (!found[i]) {
            if (!several)
                throw Failure(ExitCode::NoSuchUnit, NotFoundMessage(invocation.units[i], common.locateWait),
                              invocation.units[i].text);
            run.key = texts[i];
            failRun(run,
                    {.command = "program",
                     .unit = run.key,
                     .exit = ExitCode::NoSuchUnit,
                     .lines = {NotFoundMessage(invocation.units[i], common.locateWait)}},
                    output);
            continue;
        }
        session.sockets().requireOneInterface(found[i]->targetId());
        run.key = TargetKey(found[i]->targetId());
        if (auto ambiguity = session.ambiguity(found[i]->targetId())) {
            failRun(run,
                    {.command = "program",
                     .unit = run.key,
                     .exit = ExitCode::Interference,
                     .lines = {"ERROR - " + *ambiguity},
                     .reason = Reason::SecondSource},
                    output);
            continue;
        }
        // Two different names can lead to the same unit, which would then get two streams at once.
        // The last run is left out of the search because it is the one being filled.
        if (std::any_of(runs.begin(), runs.end() - 1,
                        [&](const UnitRun& other) { return other.id == found[i]->targetId(); }))
            throw Failure(ExitCode::Usage, "unit " + run.key + " is named twice", run.key);
        // Needed for named units as well: the first lock went by the name given, this one goes by
        // the unit's own reply.
        if (auto refusal = locks.take(*found[i])) {
            if (!several)
                throw Failure(refusal->exit(), refusal->why, run.key, refusal->busy ? Reason::Busy : Reason::Lock);
            failRun(run, refusedResult(run.key, *refusal), output);
            continue;
        }
        // Set last, so only a run that passed the checks above has an id; runs ended earlier take
        // no part in the duplicate test.
        run.id = found[i]->targetId();
    }
    return runs;
}

// Runs one exchange per unit still to be programmed, all at once; a unit
// whose exchange fails is reported and left out of what follows.  Of a
// success the first line is shown when `announce`, the unit's report with -v.
template <typename Step, typename Make, typename Judge>
void stepUnits(Session& session, std::vector<UnitRun>& runs, Output& output, bool announce, Make make, Judge judge)
{
    // Steps and runs are filled side by side, so step i belongs to run i of this list, not of the
    // full one, where ended runs leave gaps.
    std::vector<Step> steps;
    std::vector<UnitRun*> stepping;
    steps.reserve(runs.size());
    for (UnitRun& run : runs) {
        if (!run.result) {
            steps.push_back(make(*run.id));
            stepping.push_back(&run);
        }
    }
    std::vector<Exchange*> exchanges;
    for (Step& step : steps)
        exchanges.push_back(&step);
    ExchangeSet set(std::move(exchanges));
    session.run(set);

    for (std::size_t i = 0; i < steps.size(); ++i) {
        UnitResult result = judge(steps[i]);
        // Comes before the exit code is tested, so that a refused send can figure in what is
        // reported.
        BlameRefusedSend(result, session.sockets().refusals().latest(*stepping[i]->id));
        if (result.exit != ExitCode::Success) {
            failRun(*stepping[i], std::move(result), output);
        } else {
            // Of a success with five lines, -v shows all five, an announced step one and any other
            // step none. The minimum covers a result without lines.
            const std::size_t shown = output.verbose() ? result.lines.size()
                                      : announce       ? std::min<std::size_t>(1, result.lines.size())
                                                       : 0;
            for (std::size_t line = 0; line < shown; ++line)
                output.line(stepping[i]->key, result.lines[line]);
        }
    }
}

void captureUnits(Session& session, std::vector<UnitRun>& runs, Output& output)
{
    // Not announced: a capture that succeeds prints nothing unless -v is given, while one that
    // fails ends the unit's run before anything is erased or written.
    stepUnits<CaptureExchange>(
        session, runs, output, false,
        [&](TargetId unit) { return CaptureExchange(unit, kCaptureRepeat, kCaptureLimit, session.channel()); },
        [](const CaptureExchange& capture) { return CaptureResult(capture, kCaptureLimit); });
}

// Erases each unit's program memory (command 7) and waits for its answer.
void eraseUnits(Session& session, std::vector<UnitRun>& runs, Output& output)
{
    constexpr wire::Command erase = wire::Command::EraseProgramMemory;
    // A unit that fails here gets a result and so receives no records.
    stepUnits<AnswerExchange>(
        session, runs, output, true,
        [&](TargetId unit) { return AnswerExchange(unit, erase, {}, kEraseLimit, 0, session.channel()); },
        [](const AnswerExchange& exchange) { return AnswerResult("program", erase, exchange); });
}

void programUnits(Session& session, std::vector<UnitRun>& runs, const FirmwareImageFile& file,
                  const Invocation& invocation, Output& output, bool terminal)
{
    // The watcher refers to the list of runs and the streams below live inside its elements, so
    // the list must not grow or shrink while the session runs.
    ProgramWatcher watcher(runs, file, output, terminal, session.sockets().refusals(), invocation.resetAfter,
                           Clock::now());
    const ProgrammingStream::Settings settings{invocation.common.timeout, invocation.common.retries, &watcher, kSettle};
    std::vector<Exchange*> exchanges;
    for (UnitRun& run : runs) {
        if (run.result)
            continue;
        output.line(run.key, ProgrammingFromLine(invocation.file));
        // The records are made first because the stream is built on them. Both stay in the run
        // after this function returns, where an interruption can still read how far the stream
        // came.
        run.records.emplace(file, runs.size());
        run.stream.emplace(*run.id, *run.records, settings, session.channel());
        exchanges.push_back(&*run.stream);
    }
    // Each unit may have failed in an earlier phase; then there is nothing to send and no progress
    // to show.
    if (exchanges.empty())
        return;
    ExchangeSet set(std::move(exchanges));
    try {
        session.run(set, &watcher);
    } catch (...) {
        // Units that finished since the last look get their true result before the failure travels
        // on; otherwise they would be taken for interrupted ones. This also clears the bar.
        watcher.finish(Clock::now());
        throw;
    }
    watcher.finish(Clock::now());
}

// A run that succeeded and awaits its reset: its result is held back until then.
bool awaitsReset(const UnitRun& run) { return run.result && !run.reported; }

// Resets each unit whose run succeeded (command 9, its answer awaited as the
// reset command awaits it), all at once, and reports each.
void resetUnits(Session& session, std::vector<UnitRun>& runs, Output& output)
{
    std::vector<AnswerExchange> resets;
    std::vector<UnitRun*> resetting;
    resets.reserve(runs.size());
    for (UnitRun& run : runs) {
        // Only successes held back by the watcher qualify; failed runs were reported at once and
        // are not reset.
        if (awaitsReset(run)) {
            resets.emplace_back(*run.id, wire::Command::Reset, std::span<const std::uint8_t>(), kResetLimit, 0,
                                session.channel());
            resetting.push_back(&run);
        }
    }
    if (resets.empty())
        return;
    std::vector<Exchange*> exchanges;
    for (AnswerExchange& reset : resets)
        exchanges.push_back(&reset);
    ExchangeSet set(std::move(exchanges));
    session.run(set);
    for (std::size_t i = 0; i < resets.size(); ++i) {
        // The reset's outcome is added to the programming result, so the unit is reported once,
        // for both together.
        AddReset(*resetting[i]->result, resets[i], output.verbose());
        output.result(*resetting[i]->result);
        resetting[i]->reported = true;
    }
}

// Every unit not yet ended, stopped by `signal`; one that awaited its reset
// holds the whole file.  `erased`: the erase was sent to the units that
// reached it.
void interruptUnits(std::vector<UnitRun>& runs, const FirmwareImageFile& file, int signal, bool erased, Output& output)
{
    const TimePoint now = Clock::now();
    for (UnitRun& run : runs) {
        // Must precede the test below: a run awaiting its reset already has a result and would be
        // passed over without ever being reported.
        if (awaitsReset(run)) {
            failRun(run, InterruptedBeforeReset(std::move(*run.result), signal), output);
            continue;
        }
        if (run.result)
            continue;
        // A stream sends its first record as the loop starts.
        const SentBeforeStop sent = run.stream ? SentBeforeStop::Records
                                    : erased   ? SentBeforeStop::Erase
                                               : SentBeforeStop::Nothing;
        failRun(run, InterruptedResult(run.key, FactsOf(run.stream ? &*run.stream : nullptr, file, now), signal, sent),
                output);
    }
}

// The exit code of the first failed run in list order, or success. Each run's result is read
// without a test, so all runs must have ended before this is called.
ExitCode exitOf(const std::vector<UnitRun>& runs)
{
    for (const UnitRun& run : runs) {
        if (run.result->exit != ExitCode::Success)
            return run.result->exit;
    }
    return ExitCode::Success;
}

} // namespace

ExitCode RunProgram(const Invocation& invocation, RunStart start, Output& output, bool terminal)
{
    std::optional<FirmwareImageFile> opened;
    try {
        opened.emplace(invocation.file);
    } catch (const Failure&) {
        // The start event is still written when the file cannot be opened, only without the file,
        // so it precedes the failure in the output.
        output.start(start, terminal);
        throw;
    }
    const FirmwareImageFile& file = *opened;
    start.file = &file;
    output.start(start, terminal);
    // Declared before the session and therefore destroyed after it: the locks are held until the
    // session is gone.
    UnitLocks locks;
    Session session(invocation.common.address, output, invocation.common.interfaces, invocation.common.allInterfaces);
    const bool several = invocation.allUnits || invocation.units.size() > 1;
    output.prefixUnits(several);
    const auto refused = lockNamedUnits(locks, invocation, several);
    std::vector<UnitRun> runs = locatedRuns(session, locks, invocation, refused, file, output);

    ExitCode exit = ExitCode::Success;
    bool erased = false;
    try {
        if (invocation.capture)
            captureUnits(session, runs, output);
        if (invocation.eraseFirst) {
            // Set before the erase begins, since a signal can break it off when some units have
            // already been sent the command.
            erased = true;
            eraseUnits(session, runs, output);
        }
        programUnits(session, runs, file, invocation, output, terminal);
        if (invocation.resetAfter)
            resetUnits(session, runs, output);
    } catch (const Failure& failure) {
        const int signal = InterruptSignal();
        // Without a signal the failure concerns the whole command, so it is passed on and no
        // summary is written.
        if (!signal)
            throw;
        interruptUnits(runs, file, signal, erased, output);
        exit = failure.exit();
    }

    std::vector<SummaryRow> rows;
    for (const UnitRun& run : runs)
        rows.push_back({run.key, &*run.result});
    output.programSummary(rows);
    // An interruption's exit code takes precedence over those of the single units.
    return exit == ExitCode::Success ? exitOf(runs) : exit;
}

} // namespace vel::ctl
