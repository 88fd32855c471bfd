#pragma once

namespace vel {

// The application's title, which its message boxes carry.
inline constexpr char kApplicationTitle[] = "Ethernet Bootloader";

// Names the program to the desktop as its desktop entry does: the
// application name "vel-loader" is the X11 WM_CLASS that the entry's
// StartupWMClass names, the desktop file name is the Wayland app ID, and
// every window shows the packaged icon (from the icon theme, else the copy
// built into the program).
void SetDesktopIdentity();

} // namespace vel
