#pragma once
// Showing a folder to the user in the desktop's file manager.

#include <QString>

namespace velv {

// Opens a file manager window on `folder`: through the desktop's file manager service
// when one runs on the session bus, else through xdg-open. False when neither could be
// started.
bool ShowFolder(const QString& folder);

} // namespace velv
