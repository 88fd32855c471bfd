#pragma once

#include <optional>
#include <string>

namespace vel {

// Asks the operator for a firmware file ("*.cry").  Empty when cancelled.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    virtual std::optional<std::string> chooseFirmwareFile() = 0;
};

} // namespace vel
