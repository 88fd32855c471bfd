#pragma once

namespace vel {

// Lets assistive technology read the progress strip (`RunProgress`) as a
// progress bar: its value the records acknowledged of all, its description
// and value text what the strip shows.  Safe to call more than once.
void installRunProgressAccessibility();

} // namespace vel
