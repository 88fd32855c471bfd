/*
 * Follows the programming streams while the session loop runs: it turns each finished stream into
 * its unit's result and shows progress as events or as a bar. The loop's turns drive both, each at
 * its own interval, and a last call to finish picks up what ended after the latest look. Results
 * go into the shared runs, where the reset and the summary find them.
 */
#include "commands/program_watcher.h"

#include "output/unit_results.h"
#include "protocol/hex.h"

namespace vel::ctl {
namespace {

constexpr Duration kShowEvery = std::chrono::milliseconds(100);
// How often the runs are looked over for those that have ended: a turn of
// the loop comes for every few replies, and a look costs one test per unit.
constexpr Duration kLookEvery = std::chrono::milliseconds(1);

} // namespace

ProgramWatcher::ProgramWatcher(std::vector<UnitRun>& runs, const FirmwareImageFile& file, Output& output, bool terminal,
                               const SendRefusals& refusals, bool holdSuccesses, TimePoint start)
    : runs_(runs), file_(file), output_(output), refusals_(refusals), drawBar_(terminal && !output.json()),
      holdSuccesses_(holdSuccesses), start_(start), nextShow_(start), nextLook_(start), bar_(output.out()),
      shownRecords_(runs.size(), 0)
{
}

void ProgramWatcher::turn(TimePoint now)
{
    // The next look is counted from now, not from the time it was due, so a late turn does not
    // cause a burst of looks.
    if (now >= nextLook_) {
        nextLook_ = now + kLookEvery;
        reportFinished(now);
    }
    if (now >= nextShow_) {
        nextShow_ = now + kShowEvery;
        showProgress(now);
    }
}

void ProgramWatcher::resent(TargetId unit, std::size_t record)
{
    if (output_.verbose()) {
        // The bar is cleared before a line is written, so the two do not mix on the terminal.
        bar_.clear();
        output_.resent(TargetKey(unit), record);
    }
}

void ProgramWatcher::finish(TimePoint now)
{
    // Looks regardless of the interval, as no further turn will come.
    reportFinished(now);
    bar_.clear();
}

void ProgramWatcher::reportFinished(TimePoint now)
{
    for (UnitRun& run : runs_) {
        // The test for a result makes sure each stream is judged and reported once.
        if (run.stream && !run.result && run.stream->finished()) {
            bar_.clear();
            run.result = ProgramResult(*run.stream, *run.records, file_, output_.verbose(), now);
            BlameRefusedSend(*run.result, refusals_.latest(run.stream->unit()));
            // The result is kept but left unreported, which is how the reset phase recognises the
            // units it has to reset.
            if (holdSuccesses_ && run.result->exit == ExitCode::Success)
                continue;
            output_.result(*run.result);
            run.reported = true;
        }
    }
}

void ProgramWatcher::showProgress(TimePoint now)
{
    const Duration elapsed = now - start_;
    if (output_.json()) {
        const double seconds = std::chrono::duration<double>(elapsed).count();
        for (std::size_t i = 0; i < runs_.size(); ++i) {
            const auto& stream = runs_[i].stream;
            // The counts shown start at zero, so a unit sends no event before its first
            // acknowledgement, nor while its count stands still.
            if (!stream || stream->acknowledged() == shownRecords_[i])
                continue;
            shownRecords_[i] = stream->acknowledged();
            // The rate is the average since the start: 500 records after 2 seconds give 250. At
            // zero elapsed time it is given as 0 to avoid the division.
            output_.progress({.unit = runs_[i].key,
                              .records = stream->acknowledged(),
                              .total = stream->total(),
                              .recordsPerSecond = seconds > 0 ? double(stream->acknowledged()) / seconds : 0.0});
        }
        return;
    }
    if (!drawBar_)
        return;
    // A unit whose run has ended has no records left to wait for.
    ProgressFigures figures{.units = 0, .records = 0, .total = 0, .elapsed = elapsed};
    for (const UnitRun& run : runs_) {
        if (!run.stream)
            continue;
        ++figures.units;
        figures.records += run.stream->acknowledged();
        // With two units of 1000 records, one ended at 200 and the other at 600, the bar shows 800
        // of 1200 and can still reach its end.
        figures.total += run.stream->finished() ? run.stream->acknowledged() : run.stream->total();
    }
    bar_.show(ProgressLine(figures));
}

} // namespace vel::ctl
