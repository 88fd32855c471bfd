#pragma once

#include <map>
#include <optional>
#include <string>

#include "child_process.h"

namespace vel::bench {

// The "name value" lines a bench child prints, read up to its end of output.
class ChildReport {
public:
    static ChildReport readAll(ChildProcess& child);
    // The next line only, for children that wait for an answer.
    static ChildReport readOne(ChildProcess& child);

    std::optional<double> operator[](const std::string& name) const;

private:
    void add(const std::string& line);

    std::map<std::string, double> values_;
};

} // namespace vel::bench
