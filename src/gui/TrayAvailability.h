#pragma once
// Whether the desktop shows tray icons: a StatusNotifierItem host on the session bus (most
// Wayland and many X11 desktops) or an X11 system tray. Without one, a window hidden into the
// tray could never be reached again, so resident mode minimizes it instead.

#include <optional>

namespace velv {

bool TrayAvailable();
// For tests: answers `available` instead of asking the desktop, until given std::nullopt.
void OverrideTrayAvailable(std::optional<bool> available);

} // namespace velv
