#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

#include "exchange/clock.h"

namespace vel::ctl {

struct ProgressFigures {
    std::size_t units;
    std::size_t records;
    std::size_t total;
    Duration elapsed;
};

// One line: bar, records, percent, records per second and time left, e.g.
// "[#####...............]  1234/5000 records   24%   4100 rec/s   0:01 left",
// led by the number of units when there are several.
std::string ProgressLine(const ProgressFigures& figures);

// The progress line drawn over itself on a terminal.
class ProgressBar {
public:
    explicit ProgressBar(std::ostream& terminal) : terminal_(terminal) {}
    void show(const std::string& line);
    // Removes the line, so that other lines can be written.
    void clear();

private:
    std::ostream& terminal_;
    bool shown_ = false;
};

} // namespace vel::ctl
