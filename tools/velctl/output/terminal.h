#pragma once

namespace vel::ctl {

// Whether standard output is a terminal (a console on Windows), where the
// progress bar is drawn.
bool StdoutIsTerminal();

} // namespace vel::ctl
