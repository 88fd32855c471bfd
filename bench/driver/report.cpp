/*
 * Turns the bench's measurements into one Markdown table. printReport writes the lines about the
 * machine and settings, then one table line for each Row that rows() returns, in that order. A row
 * starts with its result text, or the reason there is none, and its goal in plain words; the
 * comparison and the verdict are filled in only when the values they divide are present. A skipped
 * or failed measurement therefore keeps its place in the table, and a row that depends on another
 * row's value simply stays unjudged.
 */
#include "report.h"

#include <functional>
#include <utility>
#include <vector>

namespace vel::bench {
namespace {

// One table line, its fields in column order. The strings go out unescaped, so a "|" in one of
// them, including a failure reason, would split the cell.
struct Row {
    std::string number;
    std::string name;
    std::string result;
    // Stays empty when a value needed for the comparison is missing.
    std::string compared;
    // The bare goal until the row is judged, then the goal followed by its verdict.
    std::string goal;
};

// The format must consume exactly one double. Text longer than 63 characters is cut to fit the
// buffer.
std::string printed(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A whole number with thousands separated: 123,456.
std::string grouped(double value)
{
    // Rounds to a whole number first, so 1234.6 becomes "1235" and then "1,235".
    const std::string digits = printed("%.0f", value);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever a multiple of three digits remains: in "43691" that is at i =
        // 2, with three left, giving "43,691". The test on i keeps a comma from leading a number
        // such as "123456".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text;
}

// "1 MiB", "64 KiB".
std::string sizeText(std::size_t bytes)
{
    constexpr std::size_t kMiB = 1 << 20;
    // Only whole multiples of 1 MiB are shown in MiB. 1.5 MiB becomes "1536 KiB", and a size that
    // is not a whole number of KiB is rounded down.
    if (bytes % kMiB == 0)
        return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes / 1024) + " KiB";
}

// Rounded for reading only. Verdicts use the unrounded factor, so 1.204 prints as "1.20 ×" and
// still misses a goal of ≤ 1.2.
std::string ratio(double value) { return printed("%.2f", value) + " ×"; }

// A miss is set in bold so that it stands out in the rendered table.
std::string judged(const std::string& goal, bool met) { return goal + ": " + (met ? "met" : "**missed**"); }

// The unit is a plural noun such as "records", to which "/s" is added.
std::string rateText(const Rate& rate, const char* unit)
{
    return grouped(rate.perSecond) + " " + unit + "/s, " + printed("%.1f", rate.cpuMicrosEach) + " µs CPU each";
}

// The row's text from `describe`, or why there is no value.
template <typename Value>
std::string shown(const Outcome<Value>& outcome, const std::function<std::string(const Value&)>& describe)
{
    // describe runs only when there is a value, so it may use its argument freely. Value cannot be
    // deduced from a bare lambda, which is why callers passing one write shown<Rate> and the like.
    return outcome.value ? describe(*outcome.value) : outcome.missing;
}

// `units` in one velctl run against one unit, each reply 1 ms late.
Row delayedRow(const char* number, int units, double goal, const Settings& settings,
               const Outcome<DelayedUnits>& measured)
{
    const std::string count = std::to_string(units);
    // The text is made from the same number the verdict uses, so the two cannot drift apart. %g
    // drops trailing zeros: 1.2 stays "1.2" and 1.25 stays "1.25".
    const std::string goalText = "≤ " + printed("%g", goal) + " × one unit";
    Row row{number, "velctl, " + count + " units in one run, 1 ms reply delay, " + sizeText(settings.delayedFileBytes),
            shown<DelayedUnits>(measured,
                                [&](const DelayedUnits& d) {
                                    return count + " units " + printed("%.2f", d.allUnitsSeconds) + " s, one unit " +
                                           printed("%.2f", d.oneUnitSeconds) + " s";
                                }),
            "", goalText};
    if (measured.value) {
        // With 2.9 s for all units and 2.8 s for one, the factor is about 1.04, which meets a goal
        // of 1.2. Ideal overlap of the reply delays would give 1.
        const double factor = measured.value->allUnitsSeconds / measured.value->oneUnitSeconds;
        row.compared = ratio(factor) + " one unit";
        row.goal = judged(goalText, factor <= goal);
    }
    return row;
}

// Rows 5k, 5l, 5c and 5s: a thousand units, and the plain loop beside them.
std::vector<Row> scaleRows(const Settings& settings, const Outcome<Scale>& measured)
{
    // The limits in these goal texts are repeated as numbers in the comparisons below; change both
    // together.
    const std::string runGoal = "≤ 1.5 × one unit; peak ≤ one unit's + 32 KiB a unit";
    const std::string cpuGoal = "≤ 1.5 µs";
    // All four rows rest on one Scale, so they show the same reason when it is missing.
    Row run{"5k", "velctl, 1,000 units in one run, 1 ms reply delay, " + sizeText(settings.delayedFileBytes),
            measured.missing, "", runGoal};
    Row loop{"5l", "plain loop: a record request to every unit a round, sendmmsg/recvmmsg, no checks", measured.missing,
             "", "reference"};
    Row cpu{"5c", "velctl CPU per exchange in row 5k", measured.missing, "", cpuGoal};
    Row sim{"5s", "vel-sim CPU per exchange in row 5k", measured.missing, "", ""};
    if (const auto& s = measured.value) {
        // Without two CPUs to pin to, both programs are reported as sharing one, which makes the
        // times not comparable with a pinned run.
        const std::string cpus = s->pinned ? " (velctl on CPU 0, vel-sim on CPU 1)" : " (one CPU)";
        run.result = std::to_string(s->units) + " units " + printed("%.2f", s->allUnitsSeconds) + " s, one unit " +
                     printed("%.2f", s->oneUnitSeconds) + " s; peak " + printed("%.1f", s->allUnitsPeakMiB) +
                     " MiB, one unit " + printed("%.1f", s->oneUnitPeakMiB) + " MiB" + cpus;
        const double factor = s->allUnitsSeconds / s->oneUnitSeconds;
        // The growth in peak memory spread over all units: 40 MiB against 10 MiB with 1,000 units
        // is 30 × 1024 / 1000 = 30.72 KiB a unit, within the limit of 32.
        const double perUnitKiB = (s->allUnitsPeakMiB - s->oneUnitPeakMiB) * 1024 / s->units;
        run.compared = ratio(factor) + " one unit; " + printed("%.1f", perUnitKiB) + " KiB a unit";
        // Time and memory get separate verdicts, so one can be missed while the other is met.
        run.goal = judged("≤ 1.5 × one unit", factor <= 1.5) + "; " + judged("≤ 32 KiB a unit", perUnitKiB <= 32);
        loop.result =
            printed("%.2f", s->loopSeconds) + " s, " + printed("%.2f", s->loopCpuMicrosEach) + " µs CPU each" + cpus;
        // Below 1 means velctl finished sooner than the plain loop.
        loop.compared = "row 5k " + ratio(s->allUnitsSeconds / s->loopSeconds) + " the loop";
        cpu.result = printed("%.2f", s->velctlCpuMicrosEach) + " µs";
        cpu.compared = ratio(s->velctlCpuMicrosEach / s->loopCpuMicrosEach) + " row 5l's loop";
        cpu.goal = judged(cpuGoal, s->velctlCpuMicrosEach <= 1.5);
        sim.result = printed("%.2f", s->simCpuMicrosEach) + " µs";
        // Sets the simulator's cost under velctl beside its cost under the loop. This row has no
        // goal, so nothing is judged.
        sim.compared = printed("%.2f", s->loopSimCpuMicrosEach) + " µs beside row 5l's loop";
    }
    return {run, loop, cpu, sim};
}

// Builds the table from top to bottom. Each row checks for itself that the other rows it is
// compared with were measured, since a run may have been limited to some rows.
std::vector<Row> rows(const Settings& settings, const Measurements& m)
{
    // Rounded up to whole records: 1 MiB in 24-byte records makes 43,691.
    const auto records = Settings::records(settings.fileBytes);
    const std::string fileName = sizeText(settings.fileBytes);
    std::vector<Row> table;

    // Row 1 is the base that later rows divide by, so it has neither comparison nor goal.
    table.push_back(
        {"1", "limit, direct", shown<Rate>(m.direct, [](const Rate& r) { return rateText(r, "exchanges"); }), "", ""});
    Row handOff{"2", "limit, hand-off", shown<Rate>(m.handOff, [](const Rate& r) { return rateText(r, "exchanges"); }),
                "", ""};
    if (m.handOff.value && m.direct.value)
        handOff.compared = ratio(m.handOff.value->perSecond / m.direct.value->perSecond) + " row 1";
    table.push_back(handOff);

    Row window{"3", "window, " + fileName + " (" + grouped(static_cast<double>(records)) + " records)",
               shown<Rate>(m.window, [](const Rate& r) { return rateText(r, "records"); }), "",
               "≥ 0.8 × row 2; CPU ≤ 2 × row 2"};
    // All three values are required, although both verdicts depend on row 2 alone: without row 1
    // this row is left unjudged.
    if (m.window.value && m.direct.value && m.handOff.value) {
        const double toHandOff = m.window.value->perSecond / m.handOff.value->perSecond;
        // CPU time per record against CPU time per exchange, so lower is better: 30 µs against 20
        // µs is 1.5, within the limit of 2.
        const double cpu = m.window.value->cpuMicrosEach / m.handOff.value->cpuMicrosEach;
        window.compared = ratio(m.window.value->perSecond / m.direct.value->perSecond) + " row 1, " + ratio(toHandOff) +
                          " row 2; CPU " + ratio(cpu) + " row 2";
        window.goal = judged("≥ 0.8 × row 2", toHandOff >= 0.8) + "; " + judged("CPU ≤ 2 × row 2", cpu <= 2.0);
    }
    table.push_back(window);

    Row velctl{"4", "velctl, " + fileName, shown<Rate>(m.velctl, [](const Rate& r) { return rateText(r, "records"); }),
               "", "≥ 0.9 × row 1 alongside"};
    if (m.velctl.value && m.direct.value && m.directBesideVelctl.value) {
        // Judged against row 1's loop run alongside, under the same load.
        const double beside = m.directBesideVelctl.value->perSecond;
        // At 95,000 records/s beside 100,000 exchanges/s this is 0.95 and the goal is met. The
        // ratio to row 1 is printed too, but does not count.
        const double toBeside = m.velctl.value->perSecond / beside;
        velctl.compared = ratio(m.velctl.value->perSecond / m.direct.value->perSecond) + " row 1; " + ratio(toBeside) +
                          " row 1's loop alongside (" + grouped(beside) + " exchanges/s)";
        velctl.goal = judged("≥ 0.9 × row 1 alongside", toBeside >= 0.9);
    }
    table.push_back(velctl);

    Row traced{"4t", "velctl, " + fileName + ", --trace",
               shown<Rate>(m.velctlTraced, [](const Rate& r) { return rateText(r, "records"); }), "", "≥ 0.9 × row 4"};
    if (m.velctlTraced.value && m.velctl.value) {
        // Only the loss of speed from tracing is judged; the CPU ratio is there for information.
        const double toPlain = m.velctlTraced.value->perSecond / m.velctl.value->perSecond;
        traced.compared = ratio(toPlain) + " row 4; CPU " +
                          ratio(m.velctlTraced.value->cpuMicrosEach / m.velctl.value->cpuMicrosEach) + " row 4";
        traced.goal = judged("≥ 0.9 × row 4", toPlain >= 0.9);
    }
    table.push_back(traced);

    Row velctlMemory{"4m", "velctl peak memory, " + sizeText(settings.largeFileBytes) + " file against " + fileName,
                     shown<FileMemory>(m.velctlMemory,
                                       [&](const FileMemory& f) {
                                           return sizeText(settings.largeFileBytes) + " " +
                                                  printed("%.1f", f.largeMiB) + " MiB, " + fileName + " " +
                                                  printed("%.1f", f.smallMiB) + " MiB";
                                       }),
                     "", "≤ 1.2 × small file"};
    if (m.velctlMemory.value) {
        // Close to 1 when memory does not grow with the file. 12 MiB against 11 MiB gives about
        // 1.09, which passes.
        const double factor = m.velctlMemory.value->largeMiB / m.velctlMemory.value->smallMiB;
        velctlMemory.compared = ratio(factor) + " small file";
        velctlMemory.goal = judged("≤ 1.2 × small file", factor <= 1.2);
    }
    table.push_back(velctlMemory);

    // The counts 8 and 64 only label the rows, as DelayedUnits carries no count. They have to
    // agree with the number of units actually measured.
    table.push_back(delayedRow("5", 8, 1.2, settings, m.delayedUnits));
    table.push_back(delayedRow("5m", 64, 1.25, settings, m.manyUnits));
    // The returned vector lives until the loop ends, so its rows can be moved out.
    for (Row& row : scaleRows(settings, m.scale))
        table.push_back(std::move(row));

    Row sim{"6", "vel-sim alone, bursts of 32",
            shown<double>(m.simAlone, [](const double& rate) { return grouped(rate) + " requests/s"; }), "",
            "above row 1"};
    if (m.simAlone.value && m.direct.value) {
        // The simulator has to be strictly faster than row 1, or it could itself be what limits
        // that row.
        const double toDirect = *m.simAlone.value / m.direct.value->perSecond;
        sim.compared = ratio(toDirect) + " row 1";
        sim.goal = judged("above row 1", toDirect > 1.0);
    }
    table.push_back(sim);

    // Returns a std::function, not a bare lambda, so that shown() can deduce its type. The unit is
    // captured by copy because the parameter is gone once pair returns.
    const auto pair = [](const char* unit) {
        return std::function<std::string(const WindowAndBare&)>([unit](const WindowAndBare& p) {
            return "window " + printed("%.1f", p.window) + " " + unit + ", bare " + printed("%.1f", p.bare) + " " +
                   unit;
        });
    };
    Row startup{"7a", "start-up to window shown", shown(m.startupMs, pair("ms")), "", "≤ 1.5 × bare"};
    if (m.startupMs.value) {
        const double factor = m.startupMs.value->window / m.startupMs.value->bare;
        startup.compared = ratio(factor) + " bare";
        startup.goal = judged("≤ 1.5 × bare", factor <= 1.5);
    }
    table.push_back(startup);
    Row close{"7b", "close to process exit", shown(m.closeMs, pair("ms")), "", "≤ 100 ms"};
    // An absolute limit on the window's time alone; the bare program's time appears in the result
    // but is not compared.
    if (m.closeMs.value)
        close.goal = judged("≤ 100 ms", m.closeMs.value->window <= 100.0);
    table.push_back(close);
    Row memory{"7c", "peak memory (window after the run of row 3)", shown(m.peakMiB, pair("MiB")), "",
               "≤ bare + 15 MiB"};
    if (m.peakMiB.value) {
        // Judged as a difference, not a ratio: 40 MiB against 27 MiB is 13 MiB extra, within the
        // 15 allowed.
        const double extra = m.peakMiB.value->window - m.peakMiB.value->bare;
        memory.compared = "bare + " + printed("%.1f", extra) + " MiB";
        memory.goal = judged("≤ bare + 15 MiB", extra <= 15.0);
    }
    table.push_back(memory);

    Row log{"8", "LogLine at the 101-line cap, wrapped lines included, session record on",
            shown<LogRates>(m.logLinesPerSecond,
                            [](const LogRates& r) {
                                return grouped(r.repaintedAfterEveryBlock) +
                                       " lines/s with the event loop after every block, " + grouped(r.logLineAlone) +
                                       " lines/s LogLine alone";
                            }),
            "", "≥ 200,000 lines/s both; ≤ 30 repaints/s"};
    if (m.logLinesPerSecond.value) {
        const LogRates& r = *m.logLinesPerSecond.value;
        log.compared = printed("%.1f", r.repaintsPerSecond) + " repaints/s, " + printed("%.3f", r.layoutsPerEntry) +
                       " text layouts per line";
        // Three verdicts in one cell: both line rates must reach the floor, while repaints have a
        // ceiling. Layouts per line are shown without a goal.
        log.goal = judged("≥ 200,000 lines/s with the event loop", r.repaintedAfterEveryBlock >= 200000.0) + "; " +
                   judged("alone", r.logLineAlone >= 200000.0) + "; " +
                   judged("≤ 30 repaints/s", r.repaintsPerSecond <= 30.0);
    }
    table.push_back(log);

    Row flood{"9", "window, " + fileName + ", 10,000 stray datagrams/s on its port",
              shown<Flood>(m.flood,
                           [](const Flood& f) {
                               return "flooded " + printed("%.2f", f.floodedSeconds) + " s (" +
                                      std::to_string(f.floodedCompleted) + " of " + std::to_string(f.floodedTried) +
                                      " runs completed), quiet " + printed("%.2f", f.quietSeconds) + " s (" +
                                      grouped(f.straysPerSecond) + " strays/s sent); still completes at " +
                                      grouped(f.highestCompleting) + " strays/s (" +
                                      printed("%.2f", f.highestCompletingSeconds) + " s)";
                           }),
              "", "byte-exact, ≤ 2 × quiet"};
    if (m.flood.value) {
        const double factor = m.flood.value->floodedSeconds / m.flood.value->quietSeconds;
        flood.compared = ratio(factor) + " quiet; " + printed("%.1f", m.flood.value->cpuMicrosPerStray) +
                         " µs window CPU per stray handed to it";
        // Speed is not enough: a single flooded run that did not complete misses the goal, however
        // short the median time.
        flood.goal = judged("byte-exact, ≤ 2 × quiet",
                            factor <= 2.0 && m.flood.value->floodedCompleted == m.flood.value->floodedTried);
    }
    table.push_back(flood);

    Row latency{"10", "window, " + sizeText(settings.delayedFileBytes) + ", unit answering after 1 ms",
                shown<Latency>(m.latency,
                               [](const Latency& l) {
                                   return printed("%.2f", l.seconds) + " s, limit " +
                                          printed("%.2f", l.records / 1000.0) + " s (" + grouped(l.records) +
                                          " records × 1 ms)";
                               }),
                "", "≥ 0.97 × limit"};
    if (m.latency.value) {
        // The limit is one record per millisecond, so 2,731 records need at least 2.731 s. The
        // goal of 0.97 then allows the window about 2.815 s.
        const double toLimit = m.latency.value->records / 1000.0 / m.latency.value->seconds;
        latency.compared = ratio(toLimit) + " limit";
        // Here the loops' times are divided by the window's, so a value above 1 means that the
        // window was faster.
        latency.compared += ", " + ratio(m.latency.value->directSeconds / m.latency.value->seconds) +
                            " row 1's loop against the same unit (" + printed("%.2f", m.latency.value->directSeconds) +
                            " s), " + ratio(m.latency.value->handOffSeconds / m.latency.value->seconds) + " row 2's (" +
                            printed("%.2f", m.latency.value->handOffSeconds) + " s)";
        latency.goal = judged("≥ 0.97 × limit", toLimit >= 0.97);
    }
    table.push_back(latency);
    return table;
}

} // namespace

void printReport(std::FILE* out, const Machine& machine, const Settings& settings, const Measurements& measured)
{
    std::fprintf(out, "Machine: %u processors, %s, kernel %s; CPUs used: %s\n", machine.processors,
                 machine.cpuModel.c_str(), machine.kernel.c_str(), machine.allowedCpus.c_str());
    std::fprintf(out, "Median of %d repetition%s; every row in the same run on the same CPUs.\n", settings.repetitions,
                 settings.repetitions == 1 ? "" : "s");
    // Compared with the default file size, so quick() with its 64 KiB gets the notice, as does any
    // other reduced size. Verdicts are still printed.
    if (settings.fileBytes < Settings{}.fileBytes)
        std::fputs("Smoke run: the sizes are too small to judge the goals (process start-up weighs in).\n", out);
    std::fputs("\n", out);
    std::fprintf(out, "| # | row | median | compared | goal |\n|---|---|---|---|---|\n");
    for (const Row& row : rows(settings, measured))
        std::fprintf(out, "| %s | %s | %s | %s | %s |\n", row.number.c_str(), row.name.c_str(), row.result.c_str(),
                     row.compared.c_str(), row.goal.c_str());
}

} // namespace vel::bench
