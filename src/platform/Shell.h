#pragma once
// Showing a folder in the desktop's file manager and opening a file with its program.

#include <QString>

namespace velv {

// Opens a file manager window on `folder`: through the desktop's file manager service
// when one runs on the session bus, else through xdg-open. False when neither could be
// started.
bool ShowFolder(const QString& folder);

// Opens `target` with the program the desktop associates with it (xdg-open, the path as
// its one argument, never through a shell). When nothing could be started the user is
// told; false then.
bool ShellOpen(const QString& target);

} // namespace velv
