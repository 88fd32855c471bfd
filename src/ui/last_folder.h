#pragma once

#include <QString>

namespace vel {

// The folder of the firmware file chosen last, kept between sessions in
// "last-folder" in the state directory, beside the session records.  The
// file dialog opens there.

// The remembered folder; the user's home when none is remembered or it no
// longer exists.
QString RememberedFolder();

// Remembers the folder that holds `file`.  A state directory that cannot be
// written only means the next dialog opens in the user's home.
void RememberFolderOf(const QString& file);

} // namespace vel
