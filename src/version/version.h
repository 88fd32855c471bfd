#pragma once

namespace vel {

// The version of every program of this project, e.g. "0.1.0", or
// "0.1.0+git372.g2cbdaf0" when built from a git checkout; the Debian package
// of the same build carries the same text.
const char* VersionText();

} // namespace vel
