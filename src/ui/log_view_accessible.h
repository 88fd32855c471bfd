#pragma once

namespace vel {

// Lets assistive technology read the log (`LogView`) as a read-only,
// multi-line text: its entries, one a line, and the operator's selection.
// Safe to call more than once.
void installLogViewAccessibility();

} // namespace vel
