/*
 * Gathers a child's output lines into a map from name to number, which operator[] then looks up.
 */
#include "child_report.h"

#include <sstream>

namespace vel::bench {

ChildReport ChildReport::readAll(ChildProcess& child)
{
    ChildReport report;
    while (const auto line = child.readLine())
        report.add(*line);
    return report;
}

ChildReport ChildReport::readOne(ChildProcess& child)
{
    ChildReport report;
    if (const auto line = child.readLine())
        report.add(*line);
    return report;
}

void ChildReport::add(const std::string& line)
{
    std::istringstream words(line);
    std::string name;
    double value = 0;
    // A line that lacks a name or a number is skipped, and a repeated name keeps its last value:
    // "x 5" and then "x 7" give 7.
    if (words >> name >> value)
        values_[name] = value;
}

std::optional<double> ChildReport::operator[](const std::string& name) const
{
    const auto found = values_.find(name);
    if (found == values_.end())
        return std::nullopt;
    return found->second;
}

} // namespace vel::bench
