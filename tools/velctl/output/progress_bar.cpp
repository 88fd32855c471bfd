/*
 * Formats the figures of a run into one line of text and keeps such a line drawn in place on a
 * terminal. ProgressLine only builds the string; ProgressBar writes it and remembers whether one
 * is showing.
 */
#include "output/progress_bar.h"

#include <cstdio>
#include <ostream>

namespace vel::ctl {
namespace {

constexpr std::size_t kBarWidth = 20;
constexpr const char* kClearLine = "\r\x1b[K";

} // namespace

std::string ProgressLine(const ProgressFigures& figures)
{
    const double fraction = figures.total == 0 ? 1.0 : double(figures.records) / double(figures.total);
    const double seconds = std::chrono::duration<double>(figures.elapsed).count();
    const double rate = seconds > 0 ? double(figures.records) / seconds : 0.0;

    std::string bar(kBarWidth, '.');
    // The cast cuts off the fraction, so 1999 of 2000 records fill 19 cells and the bar is full
    // only at the end.
    bar.replace(0, static_cast<std::size_t>(fraction * kBarWidth), static_cast<std::size_t>(fraction * kBarWidth), '#');

    char left[32] = "--:--";
    if (rate > 0) {
        // Adding 0.5 rounds to the nearest second; 75 seconds then read 1:15.
        const auto secondsLeft = static_cast<long>(double(figures.total - figures.records) / rate + 0.5);
        std::snprintf(left, sizeof left, "%ld:%02ld", secondsLeft / 60, secondsLeft % 60);
    }
    char units[32] = "";
    if (figures.units > 1)
        std::snprintf(units, sizeof units, "%zu units  ", figures.units);
    char line[160];
    std::snprintf(line, sizeof line, "%s[%s]  %zu/%zu records  %3.0f%%  %.0f rec/s  %s left", units, bar.c_str(),
                  figures.records, figures.total, fraction * 100.0, rate, left);
    return line;
}

void ProgressBar::show(const std::string& line)
{
    terminal_ << kClearLine << line << std::flush;
    shown_ = true;
}

void ProgressBar::clear()
{
    // Writes nothing unless a line is showing, so repeated calls are harmless.
    if (shown_)
        terminal_ << kClearLine << std::flush;
    shown_ = false;
}

} // namespace vel::ctl
